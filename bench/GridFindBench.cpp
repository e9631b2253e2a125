// Times a find through all columns of a grid of 10,000 rows whose only match is in the last
// row's last column, as the find dialog's first search does (from the first cell, any part of
// a cell, without case).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Form.h"
#include "Grid.h"

int wmain() {
    const int rows = 10000, columns = 12;
    ui::Form form;
    form.Create({.caption = L"grid", .clientSize = {800, 600}});
    ui::Grid grid;
    std::vector<ui::Grid::Column> cols(columns);
    for (int c = 0; c < columns; ++c) cols[c].title = L"列" + std::to_wstring(c);
    grid.Create(form, {.columns = cols, .align = ui::Align::Client});
    std::vector<std::vector<std::wstring>> data(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) data[r].push_back(L"Part-" + std::to_wstring(r) + L"-Деталь-" + std::to_wstring(c));
    data[rows - 1][columns - 1] = L"底座 NEEDLE";
    grid.SetRows(std::move(data));
    grid.SetRow(0);
    grid.SetCol(0);
    ui::Grid::LocateTextOptions o;
    o.caseInsensitive = true;
    o.allFields = true;
    auto t = std::chrono::steady_clock::now();
    bool found = grid.LocateText(0, L"needle", o);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    std::printf("find through all %d columns of %d rows, match in the last row (%s, row %d): %.3f s\n", columns, rows,
                found ? "found" : "not found", grid.Row() + 1, s);
    return 0;
}
