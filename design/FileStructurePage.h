#pragma once
// The file-structure page's texts and pictures, apart from the window: the tree's captions and
// entries of AsmFiles rows, and the items of the rule page's file filter.
#include <string>
#include <vector>

// Pictures of the data module's ImageList1 that the tree and the file filter use.
inline constexpr int kImagePart = 0;
inline constexpr int kImageAssembly = 1;
inline constexpr int kImagePartSelected = 10;
inline constexpr int kImageAssemblySelected = 11;

// A node of an AsmFiles row: fileType 0 a sub-assembly, 1 a part; nothing for other types.
struct TreeNodeText {
    std::wstring caption; // name without extension and the configuration tag
    std::wstring entry;   // full path and the configuration tag
    int image = -1, selectedImage = -1;
};
bool TreeNodeOf(int fileType, const std::wstring& fullPath, const std::wstring& configName, TreeNodeText& out);

// An entry's (or caption's) file without its configuration tag, and the configuration, both
// trimmed. A row without a configuration gives the empty tag "<>", which the tag pattern
// "<.+?>$" leaves in place: here it is the file with an empty configuration.
std::wstring EntryFile(const std::wstring& entry);
std::wstring EntryConfig(const std::wstring& entry);

struct FilterItem {
    std::wstring text;
    int image = -1, overlay = -1, selectedImage = -1;
};
// "全部文件" and one item per chosen file, in the order given, pictured by its extension.
std::vector<FilterItem> FileFilterItems(const std::vector<std::wstring>& assemblyTypes);

// The popup item's caption for a tree entry: 从SolidWorks打开"file name".
std::wstring OpenAtSolidWorksCaption(const std::wstring& entryWithoutTag);
