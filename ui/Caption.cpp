/*
 * Copies the caption character by character and decides at each "&" whether it stays.
 */
#include "Caption.h"

namespace ui {

std::wstring ShownCaption(std::wstring_view c) {
    std::wstring out;
    out.reserve(c.size());
    for (size_t i = 0; i < c.size(); ++i) {
        if (c[i] != L'&') {
            out += c[i];
            continue;
        }
        if (i + 1 < c.size() && c[i + 1] == L'&') {
            out += L"&&";
            ++i;
            continue;
        }
        if (i + 1 == c.size()) {
            while (!out.empty() && out.back() == L' ') out.pop_back();
            continue;
        }
        // Only the stray mark goes; "(&X)" is copied by the next rounds, so "A&(&X)" becomes
        // "A(&X)".
        if (c.substr(i + 1, 2) == L"(&") continue;
        out += L'&';
    }
    return out;
}

} // namespace ui
