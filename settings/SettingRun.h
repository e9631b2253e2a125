#pragma once
// What the options dialog reads and writes, without its window: the general options, the
// property-name rows, SolidWorks' property file and its registry folders, the unit presets
// and CustomUnits. The dialog gathers its controls' values and saves them in one short
// transaction on OK, so no connection stays open while the user edits.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace db {
class Connection;
}

// ---------------------------------------------------------------- general options

inline constexpr int kBakFileCountMin = 1;
inline constexpr int kBakFileCountMax = 20;
inline constexpr int kBakFileCountDefault = 5;

// The SolidWorks versions the dialog offers; index 0 is "not set".
const std::vector<std::wstring>& SldVersionNames();
// The language words stored with BVT_Language, by the language list's index.
const std::vector<std::wstring>& LanguageWords();

struct GeneralOptions {
    int sldVersion = 0;
    std::wstring propertyFile;
    int bakFileCount = 5;
    int fckEdtorShowType = 0;
    int language = 0;
};

// Creates BrevOptions and CustomPropNames when missing, then reads the options.
GeneralOptions ReadGeneralOptions(db::Connection& db);
// Writes every option of the general and custom-property pages, and BrevVersion 7.
void WriteGeneralOptions(db::Connection& db, const GeneralOptions& o);
// A typed backup count kept within 1 to 20; an empty text is the default count.
int ClampBakFileCount(const std::wstring& text);

// ---------------------------------------------------------------- SolidWorks' settings

// HKCU\Software\SolidWorks\SolidWorks <year>\ExtReferences of a version index; empty for
// "not set", which names no SolidWorks.
std::wstring ExtReferencesKey(int sldVersion);
// A text value of that key; empty when the key or the value is missing. The key is never created.
std::wstring ReadExtReference(int sldVersion, const std::wstring& valueName);
// "Custom Property Folders" with `folder` added (kept once, compared without case and
// trailing backslash); false when the key does not exist or cannot be written.
bool AddCustomPropertyFolder(int sldVersion, const std::wstring& folder);
// The ";"-separated list with `folder` added at its end unless it is there already; the
// other entries are kept as they are.
std::wstring AddFolderToList(const std::wstring& list, const std::wstring& folder);
// The first entry of a ";"-separated list whose text is not blank; empty without one.
std::wstring FirstListEntry(const std::wstring& list);
// The Properties.txt of the first listed folder that holds one; empty when none does.
std::wstring FindPropertiesFile(const std::wstring& folders);

// ---------------------------------------------------------------- text files

// How a text file was read, so that it is written back the same way.
enum class TextEncoding { Ansi, Utf8Bom, Utf16LeBom, Utf16BeBom };

struct TextLines {
    TextEncoding encoding = TextEncoding::Ansi;
    std::vector<std::wstring> lines;
};

// The lines of a text file (UTF-8 or UTF-16 by their byte-order mark, else the ANSI code
// page); nothing when the file cannot be read.
std::optional<TextLines> LoadTextLines(const std::wstring& path);
// Each line ended by CR LF, in `encoding` with its mark; false when the file cannot be written.
bool SaveTextLines(const std::wstring& path, const std::vector<std::wstring>& lines, TextEncoding encoding);

// ---------------------------------------------------------------- property names

struct PropNameRow {
    int64_t id = 0; // 0: a row the user inserted
    std::wstring orderId;
    std::wstring keyName;
    std::wstring customName;
    int64_t isDefault = 0;
    bool operator==(const PropNameRow&) const = default;
};

// The rows of CustomPropNames by OrderID.
std::vector<PropNameRow> ReadPropNames(db::Connection& db);
// Writes only what changed between `loaded` and `edited`: rows gone are deleted, changed
// rows updated by id, new rows inserted with ids after the largest. Rows another program
// changed meanwhile and the user did not touch stay as that program left them.
void SavePropNames(db::Connection& db, const std::vector<PropNameRow>& loaded, const std::vector<PropNameRow>& edited);
// Diffed 0 everywhere, then 1 on the rows whose KeyName equals `keyName` without regard to
// case; no row is marked for an empty name.
void MarkDiffedColumn(db::Connection& db, const std::wstring& keyName);

// ---------------------------------------------------------------- units

struct UnitCategory {
    std::wstring name;
    std::vector<std::wstring> units;
    std::wstring loaded; // the value when the page opens
    bool readOnly = false;
};
// The categories of the first editor, then of the second.
const std::vector<UnitCategory>& UnitCategories1();
const std::vector<UnitCategory>& UnitCategories2();
const std::vector<std::wstring>& UnitsSystemNames();
inline constexpr int kCustomUnitsSystem = 3;
// The values of both editors' rows for a system other than 3 (nine units), nothing for 3.
std::optional<std::vector<std::wstring>> UnitsPreset(int system);

struct UnitValue {
    std::wstring category;
    std::wstring unit;
    std::vector<std::wstring> pickList;
};
// {"<category>":["<unit>","<position>"],...} for each row with a non-blank unit, in row
// order; the position is the unit's place in its pick list, -1 when it is not in it.
std::wstring BuildCustomUnits(const std::vector<UnitValue>& rows);
