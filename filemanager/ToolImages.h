#pragma once
// The tools program's pictures, drawn when the window is made: the tool-bar buttons (and their
// greyed forms), the file-type and drawing columns of the grid, and the program's picture.
#include <windows.h>

#include <string>
#include <vector>

namespace ui {
class ImageList;
}

struct Glyph {
    std::wstring text; // one or two characters on a coloured tile; empty: a blank picture
    COLORREF color;
};

// Adds one picture per glyph to the list, at the list's own size; greyed when asked.
void AddGlyphs(ui::ImageList& list, const std::vector<Glyph>& glyphs, bool greyed = false);
// A picture of `size` pixels for the about box (the caller deletes it).
HBITMAP ProgramPicture(int size);
