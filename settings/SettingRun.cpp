/*
 * Does the work behind the settings pages that needs no controls: general options, SolidWorks'
 * folder list in the registry, text files, the property table and the unit tables. The database
 * functions use the caller's connection and begin or commit nothing, so the caller decides what
 * belongs to one transaction. Registry and file functions report failure through an empty string,
 * false or nullopt. Several lists are stored by position, so their order is part of the stored
 * data.
 */
#include "SettingRun.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "ConfigDbSchema.h"
#include "Database.h"
#include "ReadOptionUnit.h"
#include "commonfunction.h"

// ---------------------------------------------------------------- general options

const std::vector<std::wstring>& SldVersionNames() {
    // sldVersion stores the position: 0 means not set, and 4 stands for 2012. ExtReferencesKey
    // puts the name itself into the registry path, so the spelling matters as well.
    static const std::vector<std::wstring> names = {L"请设置...", L"2009", L"2010", L"2011", L"2012", L"2013"};
    return names;
}

const std::vector<std::wstring>& LanguageWords() {
    static const std::vector<std::wstring> words = {L"chinese-simplified", L"chinese", L"english"};
    return words;
}

GeneralOptions ReadGeneralOptions(db::Connection& db) {
    // The two tables every program reads; a configuration database from an old seed may lack them.
    db.Exec(ConfigDbSchema()[0]);
    db.Exec(ConfigDbSchema()[1]);
    GeneralOptions o;
    o.sldVersion = static_cast<int>(GetOptionInt(db, L"sldVersion", 0));
    o.propertyFile = GetOptionText(db, L"PropertyFile", L"");
    o.bakFileCount = static_cast<int>(GetOptionInt(db, L"BakFileCount", 5));
    o.fckEdtorShowType = static_cast<int>(GetOptionInt(db, L"FckEdtorShowType", 0));
    o.language = static_cast<int>(GetOptionInt(db, L"BVT_Language", 0));
    return o;
}

void WriteGeneralOptions(db::Connection& db, const GeneralOptions& o) {
    SetOptionInt(db, L"sldVersion", o.sldVersion);
    SetOptionInt(db, L"BrevVersion", 7);
    SetOptionText(db, L"PropertyFile", o.propertyFile);
    SetOptionInt(db, L"BakFileCount", o.bakFileCount);
    SetOptionInt(db, L"FckEdtorShowType", o.fckEdtorShowType);
    const auto& words = LanguageWords();
    // The language is stored both as a word and as a number, and ReadGeneralOptions reads the
    // number back. A number outside the list, such as -1 or 3, is kept but gets an empty word.
    std::wstring word = o.language >= 0 && o.language < int(words.size()) ? words[o.language] : L"";
    SetOption(db, L"BVT_Language", word, o.language, false);
}

int ClampBakFileCount(const std::wstring& text) {
    std::wstring t = Trim(text);
    // Text with a sign, a point or a letter is not clamped but replaced by the default, so -3
    // gives kBakFileCountDefault and not the minimum.
    if (t.empty() || !std::all_of(t.begin(), t.end(), iswdigit)) return kBakFileCountDefault;
    // At most six characters go on to std::stoi, so its result stays within int.
    if (t.size() > 6) return kBakFileCountMax; // digits only, so a long text is a large number
    return std::clamp(std::stoi(t), kBakFileCountMin, kBakFileCountMax);
}

// ---------------------------------------------------------------- SolidWorks' settings

std::wstring ExtReferencesKey(int sldVersion) {
    // Entry 0 is the request to choose a version, so it has no key, just like a number outside the
    // list. Callers take the empty string as no key. Version 3 gives the path with SolidWorks
    // 2011.
    if (sldVersion <= 0 || sldVersion >= int(SldVersionNames().size())) return L"";
    return L"Software\\SolidWorks\\SolidWorks " + SldVersionNames()[sldVersion] + L"\\ExtReferences";
}

std::wstring ReadExtReference(int sldVersion, const std::wstring& valueName) {
    std::wstring key = ExtReferencesKey(sldVersion);
    if (key.empty()) return L"";
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return L"";
    std::wstring value;
    DWORD type = 0, bytes = 0;
    // The first query fetches the type and the size in bytes, and the second fetches the data.
    // Values that are not strings, or are too short for one character, leave the result empty.
    if (RegQueryValueExW(h, valueName.c_str(), nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && bytes >= sizeof(wchar_t)) {
        // The registry does not guarantee a terminating zero, so the buffer has one character more
        // than the data: 20 bytes give 11 characters. Assigning from c_str() then drops the
        // padding.
        std::wstring buf(bytes / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(h, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &bytes) ==
            ERROR_SUCCESS)
            value.assign(buf.c_str());
    }
    RegCloseKey(h);
    return value;
}

namespace {

std::wstring FolderKey(const std::wstring& folder) {
    std::wstring f = LowerCase(Trim(folder));
    while (f.size() > 1 && f.back() == L'\\') f.pop_back();
    return f;
}

} // namespace

std::wstring AddFolderToList(const std::wstring& list, const std::wstring& folder) {
    // A folder that is already listed in another spelling leaves the list exactly as it was, so
    // adding it twice changes nothing.
    for (const std::wstring& entry : SplitString(list, L";"))
        if (FolderKey(entry) == FolderKey(folder)) return list;
    if (Trim(list).empty()) return folder;
    // A list that ends in a semicolon gets no second one: A; and B become A;B. The check above
    // guarantees that the list is not empty, which back() requires.
    return list.back() == L';' ? list + folder : list + L";" + folder;
}

bool AddCustomPropertyFolder(int sldVersion, const std::wstring& folder) {
    std::wstring key = ExtReferencesKey(sldVersion);
    if (key.empty()) return false;
    HKEY h = nullptr;
    // Opened, never created: a SolidWorks that is not installed gets no settings.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_WRITE, &h) != ERROR_SUCCESS) return false;
    // KEY_WRITE does not include the right to query values, so the old list is read through the
    // separate handle that ReadExtReference opens.
    std::wstring list = AddFolderToList(ReadExtReference(sldVersion, L"Custom Property Folders"), folder);
    // The size is in bytes and has to include the terminating zero: a list of 10 characters is
    // written as 22 bytes.
    LSTATUS rc = RegSetValueExW(h, L"Custom Property Folders", 0, REG_SZ, reinterpret_cast<const BYTE*>(list.c_str()),
                                static_cast<DWORD>((list.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

// Trimming serves only to skip blank entries; the entry found is returned with its blanks.
std::wstring FirstListEntry(const std::wstring& list) {
    for (const std::wstring& entry : SplitString(list, L";"))
        if (!Trim(entry).empty()) return entry;
    return L"";
}

// The folders are tried in list order and the first one that holds the file wins. An empty result
// means that none does.
std::wstring FindPropertiesFile(const std::wstring& folders) {
    for (const std::wstring& entry : SplitString(folders, L";")) {
        std::wstring folder = Trim(entry);
        if (folder.empty()) continue;
        std::wstring file = IncludeTrailingBackslash(folder) + L"Properties.txt";
        if (FileExists(file)) return file;
    }
    return L"";
}

// ---------------------------------------------------------------- text files

namespace {

// The mark at the start decides the encoding, and bytes without a mark are read in the ANSI code
// page, UTF-8 included. The encoding is passed out so that a caller can save the file in the form
// it had.
std::wstring DecodeText(const std::string& bytes, TextEncoding& encoding) {
    auto starts = [&](std::string_view mark) { return bytes.compare(0, mark.size(), mark) == 0; };
    if (starts("\xEF\xBB\xBF")) {
        encoding = TextEncoding::Utf8Bom;
        return Utf8ToWide(std::string_view(bytes).substr(3));
    }
    if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
        const bool big = bytes[0] == '\xFE';
        encoding = big ? TextEncoding::Utf16BeBom : TextEncoding::Utf16LeBom;
        std::wstring text;
        // Reading starts behind the two mark bytes and takes pairs, so an odd last byte is
        // dropped. In little-endian order the bytes 2D 4E become 0x4E2D.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            // As signed chars, bytes from 0x80 up would be extended with ones and spoil the other
            // half of the character.
            unsigned char a = bytes[i], b = bytes[i + 1];
            text.push_back(static_cast<wchar_t>(big ? (a << 8 | b) : (b << 8 | a)));
        }
        return text;
    }
    encoding = TextEncoding::Ansi;
    return AnsiToWide(bytes);
}

// The counterpart of DecodeText: it puts the mark back in front, so a saved file is recognised as
// the same encoding when it is loaded again.
std::string EncodeText(const std::wstring& text, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + WideToUtf8(text);
    case TextEncoding::Utf16LeBom:
    case TextEncoding::Utf16BeBom: {
        const bool big = encoding == TextEncoding::Utf16BeBom;
        std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
        for (wchar_t c : text) {
            char hi = static_cast<char>((c >> 8) & 0xFF), lo = static_cast<char>(c & 0xFF);
            out.push_back(big ? hi : lo);
            out.push_back(big ? lo : hi);
        }
        return out;
    }
    case TextEncoding::Ansi:
        break;
    }
    return WideToAnsi(text);
}

} // namespace

std::optional<TextLines> LoadTextLines(const std::wstring& path) {
    // Binary mode keeps the bytes as they are; text mode would translate line ends and could
    // damage UTF-16. A file that cannot be opened gives nullopt, while an empty one gives a result
    // without lines.
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    TextLines result;
    std::wstring text = DecodeText(bytes.str(), result.encoding);
    // Lines end at CR LF, LF or CR; a break at the very end starts no further line.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(L"\r\n", start);
        if (end == std::wstring::npos) {
            result.lines.push_back(text.substr(start));
            break;
        }
        // Two breaks in a row give an empty line, so blank lines are kept and positions match the
        // file.
        result.lines.push_back(text.substr(start, end - start));
        // CR LF counts as one break: in a, CR, LF, b the break is at 1 and the next line starts at
        // 3. The bounds check covers a CR that is the last character.
        start = end + (text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n' ? 2 : 1);
    }
    return result;
}

bool SaveTextLines(const std::wstring& path, const std::vector<std::wstring>& lines, TextEncoding encoding) {
    std::wstring text;
    // Every line ends in CR LF, the last one too, whichever breaks the file had before.
    for (const std::wstring& line : lines) text += line + L"\r\n";
    // The text is encoded before the file is opened, because opening it already discards the old
    // content.
    std::string bytes = EncodeText(text, encoding);
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write error that shows only then, such as a full disk,
    // still makes the result false.
    out.close();
    return !out.fail();
}

// ---------------------------------------------------------------- property names

std::vector<PropNameRow> ReadPropNames(db::Connection& db) {
    std::vector<PropNameRow> rows;
    // The id settles the order of rows with equal OrderID. OrderID is read as text because the
    // column can hold text that is no number.
    db::Statement st = db.Prepare(L"SELECT id, OrderID, KeyName, CustomName, IsDefault FROM CustomPropNames ORDER BY OrderID, id");
    while (st.Step()) rows.push_back({st.Int(0), st.Text(1), st.Text(2), st.Text(3), st.Int(4)});
    return rows;
}

namespace {

// OrderID as typed; a text that is no number is stored as text, as the column's affinity keeps it.
void BindOrder(db::Statement& st, int index, const std::wstring& order) {
    // A blank order becomes 0 and 12 is bound as an integer. Text with a $ or an x, such as $1F,
    // stays text, because std::stoll reads decimal here.
    std::wstring t = Trim(order);
    if (t.empty())
        st.Bind(index, int64_t{0});
    else if (IsIntegerText(t) && t.find_first_of(L"$xX") == std::wstring::npos)
        st.Bind(index, static_cast<int64_t>(std::stoll(t)));
    else
        st.Bind(index, t);
}

} // namespace

// Brings the table from the loaded state to the edited one: missing ids are deleted, changed rows
// updated and rows with id 0 inserted. With 1, 2 and 3 loaded, and 1, a changed 3 and a new row
// edited, it deletes 2, skips 1, updates 3 and inserts id 4. The loaded rows must be those read
// before editing, since they decide what counts as deleted or changed.
void SavePropNames(db::Connection& db, const std::vector<PropNameRow>& loaded, const std::vector<PropNameRow>& edited) {
    std::map<int64_t, const PropNameRow*> before;
    for (const PropNameRow& r : loaded) before[r.id] = &r;
    std::set<int64_t> kept;
    for (const PropNameRow& r : edited)
        if (r.id != 0) kept.insert(r.id);
    for (const PropNameRow& r : loaded)
        if (!kept.count(r.id)) db.Execute(L"DELETE FROM CustomPropNames WHERE id = ?", r.id);
    // Taken after the deletions, so the id of a deleted last row can be given out again: when 3 of
    // 1, 2, 3 is deleted, the next new row gets 3. An empty table starts at 1.
    int64_t nextId = db.QueryInt(L"SELECT IFNULL(MAX(id), 0) FROM CustomPropNames").value_or(0) + 1;
    for (const PropNameRow& r : edited) {
        if (r.id != 0) {
            auto it = before.find(r.id);
            if (it != before.end() && *it->second == r) continue;
            db::Statement st =
                db.Prepare(L"UPDATE CustomPropNames SET OrderID = ?, KeyName = ?, CustomName = ?, IsDefault = ? WHERE id = ?");
            BindOrder(st, 1, r.orderId);
            // The statement names just these columns, so the Diffed mark of an updated row
            // survives.
            st.Bind(2, r.keyName).Bind(3, r.customName).Bind(4, r.isDefault).Bind(5, r.id);
            // Stepping is what runs the statement; it returns no rows, so the body is empty.
            while (st.Step()) {
            }
            continue;
        }
        db::Statement st = db.Prepare(
            L"INSERT INTO CustomPropNames (id, OrderID, KeyName, CustomName, IsDefault) VALUES (?, ?, ?, ?, ?)");
        st.Bind(1, nextId++);
        BindOrder(st, 2, r.orderId);
        st.Bind(3, r.keyName).Bind(4, r.customName).Bind(5, r.isDefault);
        while (st.Step()) {
        }
    }
}

void MarkDiffedColumn(db::Connection& db, const std::wstring& keyName) {
    // All marks are cleared first, so the former column loses its mark. With an empty name no
    // column is marked afterwards.
    db.Exec(L"UPDATE CustomPropNames SET Diffed = 0");
    // KeyName's NOCASE collation makes the comparison ignore case.
    if (!keyName.empty()) db.Execute(L"UPDATE CustomPropNames SET Diffed = 1 WHERE KeyName = ?", keyName);
}

// ---------------------------------------------------------------- units

namespace {

// Both length categories share this list. BuildCustomUnits stores positions in it, 0 for 毫米 and 3
// for 英寸, so a new unit belongs at the end.
const std::vector<std::wstring> kLengths = {L"毫米", L"厘米", L"米",  L"英寸", L"英尺",    L"英尺和英寸",
                                            L"埃",   L"纳米", L"微米", L"密耳", L"千分英寸"};

} // namespace

const std::vector<UnitCategory>& UnitCategories1() {
    // Each entry holds the name, the units, the unit shown at loading and, for 单位体积, the read-only
    // flag. The user cannot choose that unit; it changes when a preset is applied.
    static const std::vector<UnitCategory> c = {
        {L"长度", kLengths, L"毫米"},
        {L"双尺寸长度", kLengths, L"毫米"},
        {L"角度", {L"度", L"度/分", L"度/分秒", L"弧度"}, L"度"},
        {L"质量", {L"毫克", L"克", L"千克", L"磅"}, L"克"},
        {L"单位体积",
         {L"埃^3", L"纳米^3", L"微米^3", L"毫米^3", L"厘米^3", L"米^3", L"千分英寸^3", L"密耳^3", L"英寸^3", L"英尺^3"},
         L"毫米^3",
         true},
    };
    return c;
}

const std::vector<UnitCategory>& UnitCategories2() {
    static const std::vector<UnitCategory> c = {
        {L"时间", {L"秒", L"毫秒", L"分", L"时"}, L"秒"},
        {L"力", {L"达因", L"毫牛顿", L"牛顿", L"千牛顿", L"兆牛顿", L"磅-力", L"千克-力", L"盎司-力"}, L"牛顿"},
        {L"功率", {L"瓦", L"马力", L"千瓦"}, L"瓦"},
        {L"能量", {L"焦耳", L"尔格", L"BTU", L"千瓦-小时"}, L"焦耳"},
    };
    return c;
}

const std::vector<std::wstring>& UnitsSystemNames() {
    // UnitsSystem stores the position. Entry 3 is the custom system, which is why UnitsPreset has
    // no case for it.
    static const std::vector<std::wstring> names = {L"CGS(厘米、克、秒)", L"MKS(米、千克、秒)", L"IPS(英寸、磅、秒)",
                                                    L"自定义",            L"MMGS(毫米、克、秒)", L"MMKS(毫米、千克、秒)"};
    return names;
}

// Each preset lists nine units in the order of UnitCategories1 followed by UnitCategories2. The
// spelling has to match the categories' lists exactly, or BuildCustomUnits would store position -1
// for that unit. Any other number gives nullopt, which leaves the rows unchanged.
std::optional<std::vector<std::wstring>> UnitsPreset(int system) {
    switch (system) {
    case 0:
        return std::vector<std::wstring>{L"厘米", L"毫米", L"度", L"克", L"厘米^3", L"秒", L"达因", L"马力", L"尔格"};
    case 1:
        return std::vector<std::wstring>{L"米", L"毫米", L"度", L"千克", L"米^3", L"秒", L"牛顿", L"瓦", L"焦耳"};
    case 2:
        return std::vector<std::wstring>{L"英寸", L"毫米", L"度", L"磅", L"英寸^3", L"秒", L"磅-力", L"瓦", L"BTU"};
    case 4:
        return std::vector<std::wstring>{L"毫米", L"毫米", L"度", L"克", L"毫米^3", L"秒", L"牛顿", L"瓦", L"焦耳"};
    case 5:
        return std::vector<std::wstring>{L"毫米", L"毫米", L"度", L"千克", L"毫米^3", L"秒", L"牛顿", L"瓦", L"焦耳"};
    default:
        return std::nullopt;
    }
}

std::wstring BuildCustomUnits(const std::vector<UnitValue>& rows) {
    // The ordered type keeps the categories in row order; the plain json type would sort them by
    // key.
    nlohmann::ordered_json units = nlohmann::ordered_json::object();
    for (const UnitValue& r : rows) {
        // A category without a unit is left out, so rows that are all blank give {}.
        if (Trim(r.unit).empty()) continue;
        auto it = std::find(r.pickList.begin(), r.pickList.end(), r.unit);
        int position = it == r.pickList.end() ? -1 : static_cast<int>(it - r.pickList.begin());
        // Two plain strings in braces become a JSON array, and the position is text as well: 长度
        // with 厘米 gives {"长度":["厘米","1"]}. A typed unit that is not in the list gets "-1".
        units[WideToUtf8(r.category)] = {WideToUtf8(r.unit), std::to_string(position)};
    }
    return Utf8ToWide(units.dump());
}
