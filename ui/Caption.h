#pragma once
// The VCL's caption rule for native menus and buttons: "&" marks the key, "&&" is an "&".
#include <string>
#include <string_view>

namespace ui {

// The text a native menu item or button is given for a caption: a lone "&" at the end marks
// no key and is dropped with the blanks before it ("保存&", "文件 &"); in "&(&X)", the key
// added after a caption that had none, the key is X, not "(".
std::wstring ShownCaption(std::wstring_view caption);

} // namespace ui
