/* The same cells as WorkbookBench.cpp written into an .xlsx by libxlsxwriter, natively on
 * Linux; built and run by scripts/bench. Usage: xlsxwriterbench <output.xlsx> */
#include <stdio.h>
#include <time.h>
#include <xlsxwriter.h>

/* Both numbers must equal those in WorkbookBench.cpp, or the two cell rates would not compare. */
enum { kRows = 10000, kColumns = 20 };

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: xlsxwriterbench <output.xlsx>\n");
        return 2;
    }
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    lxw_workbook *book = workbook_new(argv[1]);
    lxw_worksheet *sheet = workbook_add_worksheet(book, NULL);
    /* The longest text, Part 9999-17, needs 13 bytes with its terminator. */
    char text[64];
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            /* libxlsxwriter counts rows from 0, so the first record lands in the sheet's second
               row, as r + 2 does in the other bench. */
            int row = r + 1;
            if (c % 4 == 3) {
                worksheet_write_number(sheet, row, c, r * kColumns + c, NULL);
            } else if (c % 4 == 2) {
                worksheet_write_number(sheet, row, c, r + 0.25, NULL);
            } else {
                snprintf(text, sizeof text, "Part %d-%d", r, c);
                worksheet_write_string(sheet, row, c, text, NULL);
            }
        }
    }
    /* Closing assembles and writes the file, so it belongs inside the timing and is where an
       unwritable path shows. */
    if (workbook_close(book) != LXW_NO_ERROR) {
        fprintf(stderr, "libxlsxwriter could not write %s\n", argv[1]);
        return 1;
    }
    clock_gettime(CLOCK_MONOTONIC, &t1);
    /* The nanosecond part may be negative: from 5.9 s to 7.1 s it is 2 - 0.8 = 1.2. */
    double s = (t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
    printf("libxlsxwriter:   %d cells into an .xlsx in %.3f s: %.0f cells/s\n", kRows * kColumns, s, kRows * kColumns / s);
    printf("rate %.0f\n", kRows * kColumns / s);
    return 0;
}
