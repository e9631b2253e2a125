// Times the workbook module as the BOM export uses it: 10,000 rows of 20 columns of text and
// numbers written into a template and saved. The same cells go into an .xlsx through
// libxlsxwriter in XlsxWriterBench.c; scripts/bench sets the two side by side.
// Usage: workbookbench <template.xls> <output.xls>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "BrevError.h"
#include "XlsWorkbook.h"

namespace {
constexpr int kRows = 10000, kColumns = 20;
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: workbookbench <template.xls> <output.xls>\n");
        return 2;
    }
    try {
        auto start = std::chrono::steady_clock::now();
        xls::TXLSWorkbook book;
        book.Open(argv[1]);
        xls::TXLSWorksheet sheet = book.Worksheets(1);
        // As the export hands them over: texts with an apostrophe, numbers as text, integers.
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                int row = r + 2, column = c + 1;
                if (c % 4 == 3) sheet.SetValue(row, column, static_cast<long long>(r * kColumns + c));
                else if (c % 4 == 2) sheet.SetValue(row, column, std::to_wstring(r) + L".25");
                else sheet.SetValue(row, column, L"'Part " + std::to_wstring(r) + L"-" + std::to_wstring(c));
            }
        }
        book.SaveAs(argv[2]);
        book.Close();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("workbook module: %d cells into an .xls in %.3f s: %.0f cells/s\n", kRows * kColumns, s,
                    kRows * kColumns / s);
        std::printf("rate %.0f\n", kRows * kColumns / s);
    } catch (const BrevError& e) {
        std::fwprintf(stderr, L"%ls\n", e.Text().c_str());
        return 1;
    }
    return 0;
}
