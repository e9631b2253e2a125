// Times drawout's export of 50 drawings (PDF and DXF) through the SolidWorks stand-in, and how
// soon its window answers the messages another thread sends it every 10 ms meanwhile.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "BenchSupport.h"
#include "BrevError.h"
#include "ConstUnit.h"
#include "DbKey.h"
#include "ExportDrawRun.h"
#include "ExportDrawUnit.h"
#include "MessageBox.h"
#include "commonfunction.h"

namespace {

constexpr int kDrawings = 50;

// Drawings of two sheets each, made by the stand-in from their models.
std::vector<std::wstring> MakeDrawings(const std::wstring& models, const std::wstring& drawings) {
    CreateDirectoryW(models.c_str(), nullptr);
    nlohmann::json sheets = nlohmann::json::array();
    int n = 0;
    // The counter names the sheets as they are added: paper size 8 becomes Sheet1 and size 6
    // Sheet2.
    for (long size : {8, 6})
        sheets.push_back({{"name", "Sheet" + std::to_string(++n)}, {"paperSize", size}, {"templateIn", 12},
                          {"scale1", 1}, {"scale2", 2}, {"firstAngle", true}, {"width", 0.42}, {"height", 0.297},
                          {"format", "old.slddrt"}});
    // One model text serves for all the drawings; only their file names differ, D01 to D50.
    const std::string model = nlohmann::json{{"type", "drawing"}, {"sheets", sheets}, {"draftingStandard", ""}}.dump();
    std::vector<std::wstring> names;
    for (int i = 1; i <= kDrawings; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"D%02d.slddrw", i);
        names.push_back(drawings + L"\\" + name);
        WriteText(models + L"\\" + name + L".json", model);
    }
    std::wstring stub = HostPath(BREV_SWSTUB);
    std::wstring cmd = L"\"" + stub + L"\" make \"" + models + L"\" \"" + drawings + L"\"";
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(stub.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        throw BrevError(L"swstub make failed");
    WaitForSingleObject(pi.hProcess, 120000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return names;
}

} // namespace

// The main thread owns the form and keeps its messages moving while the export runs, and a second
// thread measures how quickly the window answers. The results are read only after both have ended.
int wmain() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const std::wstring dir = std::wstring(tmp) + L"brevdrawoutbench";
    CreateDirectoryW(dir.c_str(), nullptr);
    ConfigDbPassword = DbKeyText();
    ConfigDbPath = dir + L"\\brevanto.cfg";
    // The seed configuration beside the programs (the bench runs from the bin folder).
    if (!CopyFileW(L"brevanto.cfg", ConfigDbPath.c_str(), FALSE)) {
        std::fprintf(stderr, "drawoutbench: run it in the programs' folder (brevanto.cfg)\n");
        return 1;
    }
    // Any dialog the export raises is answered with OK, since a waiting one would stall the run.
    ui::SetDialogHook([](const ui::DialogRecord&) { return IDOK; });
    try {
        std::vector<std::wstring> names = MakeDrawings(dir + L"\\models", dir + L"\\drawings");
        // Lives inside the try block, so it is destroyed before CoUninitialize is called.
        TExportDrawFrm form;
        std::wstring text;
        for (const auto& n : names) text += n + L"\r\n";
        form.AddToList(text);
        form.Show();

        const auto started = std::chrono::steady_clock::now();
        form.StartExport({.pdf = true, .dxf = true});
        // Declared after the form and so destroyed before it: if something throws, the asking
        // thread is joined while the window still exists.
        WindowAnswers answering(form.Handle(), 10);
        // PeekMessageW also delivers messages sent from other threads, and that is how the WM_NULL
        // of the asking thread gets its answer, though it never shows up as a message to dispatch.
        auto pump = [] {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        };
        while (form.Exporting()) {
            // Wakes for a message or after 20 ms, so the end of the export is noticed even when no
            // message arrives.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            pump();
        }
        // Read before Stop, so that waiting for the last answer doesn't count as export time.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::vector<double> answers = answering.Stop();
        // An empty list is taken to mean that every drawing was exported.
        const bool done = form.ListBox1.Count() == 0;
        // Keeps the indexing below valid when nothing was measured.
        if (answers.empty()) answers.push_back(0);
        // The times are sorted, so a position gives the percentile: of 200 answers, index 100 is
        // the median, 198 the 99th percentile and the last the slowest.
        std::printf("drawout: %d drawings, PDF and DXF, in %.2f s%s; window: %zu messages answered, median %.2f ms, "
                    "99th %.2f ms, slowest %.2f ms\n",
                    kDrawings, seconds, done ? "" : " (not all done)", answers.size(), answers[answers.size() / 2],
                    answers[answers.size() * 99 / 100], answers.back());
    } catch (const BrevError& e) {
        std::fprintf(stderr, "drawoutbench: %s\n", WideToUtf8(e.Text()).c_str());
        return 1;
    }
    // SHFileOperationW reads a list of paths that ends with two nulls: one is added here, the
    // other is the terminator from c_str.
    std::wstring from = dir + L'\0';
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
    CoUninitialize();
    return 0;
}
