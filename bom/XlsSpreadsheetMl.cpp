/*
 * Turns an XML spreadsheet (SpreadsheetML) into a BIFF8 workbook stream for Excel 97-2003.
 * SpreadsheetMlToBiff parses the XML and reads each worksheet into a SheetBuild, whose options and
 * table become records, rows, cells and merged ranges. Styles are resolved when a column, row or
 * cell first asks for them, and they claim fonts, number formats and palette entries as they go,
 * so the style and palette records are written after the worksheets are read. The workbook's
 * globals then gather these tables, the sheet list and the names; each sheet's used range is
 * patched in, and WriteBiffStream makes the stream. Input that does not fit the old format ends in
 * a BrevError thrown through Bad.
 */
#include "XlsSpreadsheetMl.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

#include <pugixml.hpp>

#include "BrevError.h"
#include "XlsBiff.h"

namespace xls {

namespace {

// Excel's built-in palette, entries 8 to 63.
constexpr std::array<uint32_t, 56> kDefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
// Font colour index for "automatic". It lies outside the 8 to 63 of the palette, so no palette
// entry can be mistaken for it.
constexpr uint16_t kAutoColour = 0x7FFF;
// Row numbers from the XML count from 1, so 65536 is itself valid; stored counting from 0 it
// becomes 65535, the largest value that 16 bits hold.
constexpr int kMaxRowCount = 65536;

[[noreturn]] void Bad(const std::wstring& why) { throw BrevError(why); }

// The first call asks for the length, which includes the terminating null: "abc" gives n = 4 and a
// string of three units. Empty text gives 1 and failed conversion 0, and both end as an empty
// string. The cast relies on wchar_t being a 16-bit unit, as it is on Windows.
std::u16string U16Text(const char* utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::u16string t(n > 0 ? n - 1 : 0, u'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, reinterpret_cast<wchar_t*>(t.data()), n);
    return t;
}
// Copies unit by unit, which keeps surrogate pairs intact because a Windows wchar_t is a UTF-16
// unit too.
std::wstring WText(const char* utf8) {
    std::u16string t = U16Text(utf8);
    return std::wstring(t.begin(), t.end());
}

// "ss:Name" gives "Name", and a name without a prefix comes back whole. The result points into the
// argument and lives no longer than it.
const char* LocalName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}
// The type test keeps text and comments out, and a null node fails it as well, so callers may pass
// the result of a failed lookup.
bool Is(const pugi::xml_node& n, const char* local) { return n.type() == pugi::node_element && !std::strcmp(LocalName(n.name()), local); }
// Gives the first match among the direct children, not deeper ones. Without a match the result is
// a null node, on which pugixml allows further lookups, so calls can be chained without checks.
pugi::xml_node Child(const pugi::xml_node& n, const char* local) {
    for (pugi::xml_node c : n.children())
        if (Is(c, local)) return c;
    return {};
}
// Attributes are looked up by their local name: the prefix differs between writers.
pugi::xml_attribute Attr(const pugi::xml_node& n, const char* local) {
    for (pugi::xml_attribute a : n.attributes())
        if (!std::strcmp(LocalName(a.name()), local)) return a;
    // The empty attribute reads as "" and tests false. Callers that must tell an absent attribute
    // from an empty one test the attribute, not its value.
    return {};
}
// The whole text must be a number: " +12.5 " gives 12.5, while "12pt" and "" give nothing. Blanks
// and the plus sign are skipped by hand because from_chars accepts neither; it is used since it
// ignores the locale, so the decimal point stays a point. Infinity and NaN are refused too.
std::optional<double> Number(const char* s) {
    if (!s) return std::nullopt;
    while (*s == ' ' || *s == '\t' || *s == '+') ++s;
    const char* last = s + std::strlen(s);
    while (last > s && (last[-1] == ' ' || last[-1] == '\t')) --last;
    double v = 0;
    auto [end, ec] = std::from_chars(s, last, v);
    if (s == last || ec != std::errc() || end != last || !std::isfinite(v)) return std::nullopt;
    return v;
}
std::optional<double> NumAttr(const pugi::xml_node& n, const char* local) { return Number(Attr(n, local).value()); }
// True for a nonzero number; an absent attribute or text that is no number gives false. Where an
// inherited value must survive, the caller has to test Attr first.
bool BoolAttr(const pugi::xml_node& n, const char* local) {
    auto v = NumAttr(n, local);
    return v && *v != 0;
}

// Joins the text in document order through nested elements, so rich text such as <B>ab</B>c gives
// "abc" and loses the formatting of its parts.
void AllText(const pugi::xml_node& n, std::string& out) {
    for (pugi::xml_node c : n.children()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
        else if (c.type() == pugi::node_element) AllText(c, out);
    }
}

// Style 0 means no line, and colour 64 is the automatic line colour, just past the palette's last
// entry.
struct Border {
    uint8_t style = 0;
    uint16_t colour = 64;
};

struct FontProps {
    std::u16string name = u"Arial";
    double size = 10;
    bool bold = false, italic = false, strike = false;
    // These three hold the FONT record's own codes: accounting underlines are 0x21 and 0x22, for
    // example, and not a separate flag.
    uint8_t underline = 0, family = 0, charset = 0;
    uint16_t script = 0;
    uint16_t colour = kAutoColour;
    // Orders fonts as keys of StyleTable's font map. A new field must go into both ties, or two
    // fonts that differ in it alone would share one record.
    bool operator<(const FontProps& o) const {
        return std::tie(name, size, bold, italic, strike, underline, family, charset, script, colour) <
               std::tie(o.name, o.size, o.bold, o.italic, o.strike, o.underline, o.family, o.charset, o.script, o.colour);
    }
};

// A style with its inheritance worked out, held in the codes that XfRecord packs into bits. The
// initial values apply when neither the style nor its ancestors say otherwise; vAlign 2 is bottom,
// and an empty format means General.
struct StyleProps {
    FontProps font;
    std::u16string format;
    uint8_t hAlign = 0, vAlign = 2, rotation = 0, indent = 0;
    bool wrap = false, shrink = false, locked = true, hideFormula = false;
    Border borders[4]; // left, right, top, bottom
    uint8_t pattern = 0;
    uint16_t fillColour = 64, patternColour = 64;
};

// Maps RGB colours to palette indices for one workbook. Entries are claimed in the order that
// styles are resolved, and a claimed entry keeps its colour, because records already made refer to
// it by index.
class Palette {
public:
    Palette() : colours_(kDefaultPalette.begin(), kDefaultPalette.end()) {}
    // The palette entry (8 to 63) of a "#RRGGBB" colour; a colour that the palette lacks
    // replaces an entry that nothing uses, keeping entry 47, the export's fill.
    uint16_t Index(const char* text) {
        // Zero stands for "no palette colour", as for the text "Automatic". Borders and fills turn
        // it into 64.
        if (!text || text[0] != '#' || std::strlen(text) != 7) return 0;
        uint32_t rgb = std::strtoul(text + 1, nullptr, 16);
        // The default palette holds some colours twice; the lowest slot wins. Blue, 0x0000FF,
        // stands in slots 4 and 31, so "#0000FF" gives 4 + 8 = 12.
        for (size_t i = 0; i < colours_.size(); ++i)
            if (colours_[i] == rgb) return Use(i);
        // Runs from slot 55 down to 16, as the test comes before the decrement. The first new
        // colour thus takes index 63 if that is free, and indices 8 to 23 keep their standard
        // colours.
        for (size_t i = colours_.size(); i-- > 16;) {
            if (used_[i] || i + 8 == 47) continue;
            colours_[i] = rgb;
            changed_ = true;
            return Use(i);
        }
        // With no entry left to replace, the nearest colour by squared RGB distance serves
        // instead: 0xFF0000 and 0xFE0100 are 1 + 1 = 2 apart. On a tie the lower slot stays.
        size_t best = 0;
        long bestDistance = LONG_MAX;
        for (size_t i = 0; i < colours_.size(); ++i) {
            long dr = long(colours_[i] >> 16) - long(rgb >> 16), dg = long(colours_[i] >> 8 & 0xFF) - long(rgb >> 8 & 0xFF),
                 db = long(colours_[i] & 0xFF) - long(rgb & 0xFF);
            long d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) bestDistance = d, best = i;
        }
        return Use(best);
    }
    bool Changed() const { return changed_; }
    // Body of the PALETTE record: the count, then four bytes per colour with red lowest. The
    // shifts therefore swap red and blue, so 0x993366 is put as 0x00663399.
    std::string Record() const {
        std::string d;
        PutU16(d, 56);
        for (uint32_t c : colours_) PutU32(d, (c >> 16) | (c & 0xFF00) | (c & 0xFF) << 16);
        return d;
    }

private:
    // Marks the slot as taken, so that Index will not replace it later, and turns it into a BIFF
    // colour index. Slot 0 is index 8, since 0 to 7 lie before the changeable palette.
    uint16_t Use(size_t i) {
        used_[i] = true;
        return static_cast<uint16_t>(i + 8);
    }
    std::vector<uint32_t> colours_;
    std::array<bool, 56> used_{};
    bool changed_ = false;
};

// Gives the BIFF line code. For "Continuous" the weight chooses hair (7), thin (1), medium (2) or
// thick (5); a missing weight arrives as 0 and so gives a hairline. "None", an empty name and
// unknown names give 0, no line.
uint8_t LineStyle(const char* style, int weight) {
    std::string s = style;
    if (s == "Continuous") return weight <= 0 ? 7 : weight == 1 ? 1 : weight == 2 ? 2 : 5;
    if (s == "Dash") return weight >= 2 ? 8 : 3;
    if (s == "Dot") return 4;
    if (s == "DashDot") return weight >= 2 ? 10 : 9;
    if (s == "DashDotDot") return weight >= 2 ? 12 : 11;
    if (s == "SlantDashDot") return 13;
    if (s == "Double") return 6;
    return 0;
}

// The position in the table is the BIFF pattern code, so the order must stay: "Solid" is 1 and
// "Gray125" is 17. An unknown name counts as no pattern.
uint8_t PatternCode(const char* p) {
    static const char* const kNames[] = {"None", "Solid", "Gray50", "Gray75", "Gray25", "HorzStripe", "VertStripe",
                                         "ReverseDiagStripe", "DiagStripe", "DiagCross", "ThickDiagCross",
                                         "ThinHorzStripe", "ThinVertStripe", "ThinReverseDiagStripe", "ThinDiagStripe",
                                         "ThinHorzCross", "ThinDiagCross", "Gray125", "Gray0625"};
    for (uint8_t i = 0; i < std::size(kNames); ++i)
        if (!std::strcmp(p, kNames[i])) return i;
    return 0;
}

// Lays what one Style element states over p, which already holds the values of its parent.
// Attributes that are absent must leave p alone, which is why they are tested before they are
// read.
void ApplyStyle(const pugi::xml_node& style, StyleProps& p, Palette& palette) {
    for (pugi::xml_node e : style.children()) {
        if (Is(e, "Font")) {
            FontProps& f = p.font;
            if (auto a = Attr(e, "FontName")) f.name = U16Text(a.value());
            if (auto v = NumAttr(e, "Size")) f.size = *v;
            // Testing the attribute first lets Bold="0" switch off an inherited bold, while a Font
            // element without Bold keeps it.
            if (Attr(e, "Bold")) f.bold = BoolAttr(e, "Bold");
            if (Attr(e, "Italic")) f.italic = BoolAttr(e, "Italic");
            if (Attr(e, "StrikeThrough")) f.strike = BoolAttr(e, "StrikeThrough");
            if (auto a = Attr(e, "Underline")) {
                std::string u = a.value();
                f.underline = u == "Single" ? 1 : u == "Double" ? 2 : u == "SingleAccounting" ? 0x21 : u == "DoubleAccounting" ? 0x22 : 0;
            }
            if (auto a = Attr(e, "VerticalAlign")) {
                std::string v = a.value();
                f.script = v == "Superscript" ? 1 : v == "Subscript" ? 2 : 0;
            }
            if (auto a = Attr(e, "Color")) f.colour = std::strcmp(a.value(), "Automatic") ? palette.Index(a.value()) : kAutoColour;
            if (auto v = NumAttr(e, "CharSet")) f.charset = static_cast<uint8_t>(*v);
            if (auto a = Attr(e, "Family")) {
                std::string v = a.value();
                f.family = v == "Roman" ? 1 : v == "Swiss" ? 2 : v == "Modern" ? 3 : v == "Script" ? 4 : v == "Decorative" ? 5 : 0;
            }
        } else if (Is(e, "Alignment")) {
            if (auto a = Attr(e, "Horizontal")) {
                std::string h = a.value();
                p.hAlign = h == "Left" ? 1 : h == "Center" ? 2 : h == "Right" ? 3 : h == "Fill" ? 4 : h == "Justify" ? 5
                         : h == "CenterAcrossSelection" ? 6 : h == "Distributed" ? 7 : 0;
            }
            if (auto a = Attr(e, "Vertical")) {
                std::string v = a.value();
                p.vAlign = v == "Top" ? 0 : v == "Center" ? 1 : v == "Justify" ? 3 : v == "Distributed" ? 4 : 2;
            }
            if (Attr(e, "WrapText")) p.wrap = BoolAttr(e, "WrapText");
            if (Attr(e, "ShrinkToFit")) p.shrink = BoolAttr(e, "ShrinkToFit");
            // The indent shares its byte with the shrink flag, 0x10, so it must stay within four
            // bits.
            if (auto v = NumAttr(e, "Indent")) p.indent = static_cast<uint8_t>(std::clamp(*v, 0.0, 15.0));
            if (auto v = NumAttr(e, "Rotate")) {
                // BIFF keeps upward angles as 0 to 90 and downward ones as 91 to 180: 45 stays 45,
                // and -30 becomes 90 + 30 = 120.
                int r = static_cast<int>(std::lround(std::clamp(*v, -90.0, 90.0)));
                p.rotation = static_cast<uint8_t>(r >= 0 ? r : 90 - r);
            }
            // 255 is the code for stacked letters. It is set after Rotate and so wins when a style
            // has both.
            if (auto a = Attr(e, "VerticalText"); a && BoolAttr(e, "VerticalText")) p.rotation = 255;
        } else if (Is(e, "Borders")) {
            for (pugi::xml_node b : e.children()) {
                if (!Is(b, "Border")) continue;
                std::string pos = Attr(b, "Position").value();
                int side = pos == "Left" ? 0 : pos == "Right" ? 1 : pos == "Top" ? 2 : pos == "Bottom" ? 3 : -1;
                // Diagonal positions end here, since StyleProps keeps just the four sides.
                if (side < 0) continue;
                Border& br = p.borders[side];
                // A Border element without LineStyle gives style 0 and so takes away a line
                // inherited for that side.
                br.style = LineStyle(Attr(b, "LineStyle").value(), static_cast<int>(NumAttr(b, "Weight").value_or(0)));
                if (auto a = Attr(b, "Color")) br.colour = palette.Index(a.value());
                if (!br.colour) br.colour = 64;
            }
        } else if (Is(e, "Interior")) {
            if (auto a = Attr(e, "Color")) p.fillColour = palette.Index(a.value());
            if (auto a = Attr(e, "PatternColor")) p.patternColour = palette.Index(a.value());
            if (auto a = Attr(e, "Pattern")) p.pattern = PatternCode(a.value());
            // Index gave 0 for "Automatic" or text that is no colour; 64 is the automatic colour
            // that XfRecord expects in its place.
            if (!p.fillColour) p.fillColour = 64;
            if (!p.patternColour) p.patternColour = 64;
        } else if (Is(e, "NumberFormat")) {
            if (auto a = Attr(e, "Format")) p.format = U16Text(a.value());
        } else if (Is(e, "Protection")) {
            if (Attr(e, "Protected")) p.locked = BoolAttr(e, "Protected");
            if (Attr(e, "HideFormula")) p.hideFormula = BoolAttr(e, "HideFormula");
        }
    }
}

// Built-in number formats of Excel and the named formats of the XML spreadsheet.
std::optional<uint16_t> BuiltinFormat(const std::u16string& f) {
    static const std::pair<const char16_t*, uint16_t> kFormats[] = {
        {u"", 0}, {u"General", 0}, {u"General Number", 0}, {u"0", 1}, {u"0.00", 2}, {u"Fixed", 2}, {u"#,##0", 3},
        {u"#,##0.00", 4}, {u"Standard", 4}, {u"0%", 9}, {u"0.00%", 10}, {u"Percent", 10}, {u"0.00E+00", 11},
        {u"Scientific", 11}, {u"# ?/?", 12}, {u"# ?\?/?\?", 13}, {u"Short Date", 14}, {u"d-mmm-yy", 15},
        {u"Medium Date", 15}, {u"d-mmm", 16}, {u"mmm-yy", 17}, {u"h:mm AM/PM", 18}, {u"Medium Time", 18},
        {u"h:mm:ss AM/PM", 19}, {u"h:mm", 20}, {u"Short Time", 20}, {u"h:mm:ss", 21}, {u"Long Time", 21},
        {u"@", 49}};
    for (const auto& [text, index] : kFormats)
        if (f == text) return index;
    return std::nullopt;
}

// Spells out named formats that have no built-in index; other text is taken to be a format code
// already. The sections stand for positive, negative and zero, so under "Yes/No" both 5 and -1
// show Yes and 0 shows No.
std::u16string NamedFormat(const std::u16string& f) {
    if (f == u"Currency") return u"\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)";
    if (f == u"Euro Currency") return u"[$\u20AC-2]\\ #,##0.00";
    if (f == u"Long Date") return u"dddd, mmmm dd, yyyy";
    if (f == u"Yes/No") return u"\"Yes\";\"Yes\";\"No\"";
    if (f == u"True/False") return u"\"True\";\"True\";\"False\"";
    if (f == u"On/Off") return u"\"On\";\"On\";\"Off\"";
    return f;
}

// Writes the length in characters, in one byte or two, then the flag 1 for 16-bit characters, then
// the text. With shortLength, "Arial" takes 1 + 1 + 10 = 12 bytes. Some records want one form and
// some the other, so the caller must choose.
void PutUnicodeString(std::string& d, const std::u16string& s, bool shortLength = false) {
    if (shortLength) d.push_back(static_cast<char>(s.size()));
    else PutU16(d, static_cast<uint16_t>(s.size()));
    d.push_back(1);
    for (char16_t c : s) PutU16(d, c);
}

// Copies the bytes as they lie in memory; on Windows that is the little-endian IEEE order that
// BIFF uses.
void PutDouble(std::string& d, double v) {
    char b[8];
    std::memcpy(b, &v, 8);
    d.append(b, 8);
}

// Two digits make one byte, so "0800" gives 08 00. stoi throws on text that does not start with a
// hex digit; the calls here pass literals.
std::string Hex(const char* hex) {
    std::string d;
    for (; hex[0] && hex[1]; hex += 2) d.push_back(static_cast<char>(std::stoi(std::string(hex, 2), nullptr, 16)));
    return d;
}

// Formats, fonts and extended formats of the workbook, made as cells use the styles.
class StyleTable {
public:
    // Indexes the Style elements by ID and resolves just "Default", which ReadTable needs for its
    // column widths. The nodes are handles into the parsed document, which must outlive the table.
    // Without a Styles element the map stays empty and the built-in defaults apply.
    StyleTable(const pugi::xml_node& styles, Palette& palette) : palette_(palette) {
        for (pugi::xml_node s : styles.children())
            if (Is(s, "Style")) nodes_[Attr(s, "ID").value()] = s;
        defaults_ = Resolve("Default", 0);
    }
    const StyleProps& Defaults() const { return defaults_; }

    // The extended format of a style ID; 15 (the default cell format) for none.
    uint16_t Xf(const std::string& id) {
        // "Default" needs no record of its own, because Write puts the default cell format at
        // index 15. An ID that no Style defines falls back to 15 as well.
        if (id.empty() || id == "Default") return 15;
        auto found = xfs_.find(id);
        if (found != xfs_.end()) return found->second;
        if (!nodes_.count(id)) return 15;
        // Write puts sixteen formats ahead of these, so the first style used gets 16 and the next
        // 17. The index is taken before the push, and cellXfs_ must keep its order.
        uint16_t index = static_cast<uint16_t>(16 + cellXfs_.size());
        cellXfs_.push_back(XfRecord(Resolve(id, 0), false));
        xfs_[id] = index;
        return index;
    }

    // FONT, FORMAT, XF and STYLE records.
    void Write(std::vector<Record>& out) {
        // Both default records are built before the font list, since XfRecord registers the
        // default font and format. In a workbook whose cells use no style, fonts[0] would not
        // exist otherwise.
        std::string normal = XfRecord(defaults_, true);
        std::string cell = XfRecord(defaults_, false);
        std::vector<Record> fonts;
        // fontOrder_ keeps the order in which indices were given; the map itself is sorted by font
        // properties.
        for (const FontProps* f : fontOrder_) fonts.push_back({0x0031, FontRecord(*f)});
        // Font 4 does not exist in the format: the first four fonts are followed by the fifth.
        out.push_back(fonts[0]);
        // The copies fill places 1 to 3. fonts[1] is then the fifth record, which the format
        // numbers 5, matching the index that FontIndex gave it.
        for (int i = 1; i < 4; ++i) out.push_back(fonts[0]);
        for (size_t i = 1; i < fonts.size(); ++i) out.push_back(fonts[i]);
        // The map runs in order of text, not of index, but this does not matter as each record
        // carries its index.
        for (auto& [text, index] : formats_) {
            std::string d;
            PutU16(d, index);
            PutUnicodeString(d, text);
            out.push_back({0x041E, d});
        }
        out.push_back({rt::kXf, normal});
        // Formats 1 to 14 are the row and column outline styles, which must hold their places so
        // that cell formats start at 15. Byte 9 holds the attribute flags; in a style format a set
        // bit means "not applied", so 0xF4 leaves just the font in force.
        for (int i = 1; i < 15; ++i) {
            std::string outline = normal;
            outline[9] = static_cast<char>(0xF4);
            out.push_back({rt::kXf, outline});
        }
        out.push_back({rt::kXf, cell});
        for (const std::string& x : cellXfs_) out.push_back({rt::kXf, x});
        out.push_back({0x0293, Hex("008000ff")});
    }

private:
    // Starts from the resolved parent, or from "Default" if none is named, and lays the style's
    // own values on top. An undefined parent also leads to "Default". The depth limit ends a chain
    // of parents that runs in a circle: at depth 16 plain initial values come back.
    StyleProps Resolve(const std::string& id, int depth) {
        StyleProps p;
        auto node = nodes_.find(id);
        if (depth < 16 && node != nodes_.end()) {
            std::string parent = Attr(node->second, "Parent").value();
            if (!parent.empty()) p = Resolve(parent, depth + 1);
            else if (id != "Default") p = Resolve("Default", depth + 1);
            ApplyStyle(node->second, p, palette_);
        } else if (id != "Default" && depth < 16) {
            p = Resolve("Default", depth + 1);
        }
        return p;
    }

    // Equal fonts share one index. The first gets 0, the second 1 + 4 = 5, the third 6, so the
    // missing number 4 is not given out. fontOrder_ may point at the map's keys because a std::map
    // does not move its nodes.
    uint16_t FontIndex(const FontProps& f) {
        auto found = fonts_.find(f);
        if (found != fonts_.end()) return found->second;
        size_t n = fonts_.size();
        uint16_t index = static_cast<uint16_t>(n == 0 ? 0 : n + 4); // after font 0 and its copies 1 to 3
        auto it = fonts_.emplace(f, index).first;
        fontOrder_.push_back(&it->first);
        return index;
    }

    // Tries the built-in formats, then the spelled-out named ones, then those already registered.
    // A new custom format gets the next index from 164, where the custom range of BIFF begins.
    uint16_t FormatIndex(const std::u16string& f) {
        if (auto b = BuiltinFormat(f)) return *b;
        std::u16string text = NamedFormat(f);
        if (auto b = BuiltinFormat(text)) return *b;
        auto found = formats_.find(text);
        if (found != formats_.end()) return found->second;
        uint16_t index = static_cast<uint16_t>(164 + formats_.size());
        formats_.emplace(text, index);
        return index;
    }

    std::string FontRecord(const FontProps& f) {
        std::string d;
        // The height is in twentieths of a point: size 10 gives 200, and 10.5 gives 210.
        PutU16(d, static_cast<uint16_t>(std::lround(f.size * 20)));
        PutU16(d, static_cast<uint16_t>((f.bold ? 0x01 : 0) | (f.italic ? 0x02 : 0) | (f.strike ? 0x08 : 0)));
        PutU16(d, f.colour);
        PutU16(d, f.bold ? 700 : 400);
        PutU16(d, f.script);
        d.push_back(static_cast<char>(f.underline));
        d.push_back(static_cast<char>(f.family));
        d.push_back(static_cast<char>(f.charset));
        d.push_back(0);
        PutUnicodeString(d, f.name, true);
        return d;
    }

    // Makes the 20-byte body of an XF record, either for a style or for a cell. It registers the
    // font and format on the way, so the FONT and FORMAT records may be written only after the
    // last call.
    std::string XfRecord(const StyleProps& p, bool styleXf) {
        // The default font is font 0 whatever the order of use.
        if (fonts_.empty()) FontIndex(defaults_.font);
        std::string d;
        PutU16(d, FontIndex(p.font));
        PutU16(d, FormatIndex(p.format));
        uint16_t flags = (p.locked ? 0x01 : 0) | (p.hideFormula ? 0x02 : 0);
        // 0xFFF4 marks a style format and sets the parent field, the upper twelve bits, to "no
        // parent". In a cell format these bits stay zero, which makes format 0, the Normal style,
        // its parent.
        PutU16(d, styleXf ? static_cast<uint16_t>(flags | 0xFFF4) : flags);
        // Horizontal alignment takes the low three bits, wrap the next, and vertical alignment
        // starts at bit 4. Centred, wrapped and at the bottom gives 2 | 8 | 0x20 = 0x2A.
        d.push_back(static_cast<char>(p.hAlign | (p.wrap ? 0x08 : 0) | p.vAlign << 4));
        d.push_back(static_cast<char>(p.rotation));
        d.push_back(static_cast<char>(p.indent | (p.shrink ? 0x10 : 0)));
        // In a cell format a set bit means that the cell's own value overrides its parent style,
        // and 0xFC sets all six.
        d.push_back(static_cast<char>(styleXf ? 0x00 : 0xFC));
        // Four bits per side: a thin left line (1) with a medium bottom line (2) gives 0x2001.
        PutU16(d, static_cast<uint16_t>(p.borders[0].style | p.borders[1].style << 4 | p.borders[2].style << 8 |
                                        p.borders[3].style << 12));
        // Seven bits per colour are enough, as border colours run from 8 to 64.
        PutU16(d, static_cast<uint16_t>((p.borders[0].colour & 0x7F) | (p.borders[1].colour & 0x7F) << 7));
        PutU32(d, (p.borders[2].colour & 0x7Fu) | (p.borders[3].colour & 0x7Fu) << 7 | uint32_t(p.pattern) << 26);
        // A solid fill is drawn in the pattern's foreground, so the fill colour goes there and the
        // background is 65, automatic. In other patterns PatternColor draws the lines over the
        // fill. Solid yellow, index 13, gives 13 | 65 << 7 = 0x208D.
        uint16_t fore = p.pattern == 1 ? p.fillColour : p.pattern ? p.patternColour : 64;
        uint16_t back = p.pattern == 1 ? 65 : p.pattern ? p.fillColour : 65;
        PutU16(d, static_cast<uint16_t>((fore & 0x7F) | (back & 0x7F) << 7));
        return d;
    }

    Palette& palette_;
    std::map<std::string, pugi::xml_node> nodes_;
    StyleProps defaults_;
    std::map<std::string, uint16_t> xfs_;
    std::vector<std::string> cellXfs_;
    std::map<FontProps, uint16_t> fonts_;
    std::vector<const FontProps*> fontOrder_;
    std::map<std::u16string, uint16_t> formats_;
};

// "Sheet1!R3C2", "'My sheet'!R3C2:R4C5": the sheet's name and the first and last cell.
struct Reference {
    std::u16string sheet;
    // Counted from 1, as in the text, with the last row and column included.
    int row1, col1, row2, col2;
};
// Takes absolute R1C1 references alone. Relative ones such as "R[1]C", whole rows and formulas
// give nothing, and the caller then leaves the name out. The split is at the last "!" because a
// quoted sheet name may contain one too.
std::optional<Reference> ParseReference(std::u16string f) {
    if (!f.empty() && f[0] == u'=') f.erase(0, 1);
    size_t bang = f.rfind(u'!');
    if (bang == std::u16string::npos) return std::nullopt;
    Reference r;
    r.sheet = f.substr(0, bang);
    // Takes off the outer quotes and halves the doubled ones inside, so 'It''s' becomes It's.
    // Stepping p past the quote that is kept stops it from pairing with the next.
    if (r.sheet.size() >= 2 && r.sheet.front() == u'\'' && r.sheet.back() == u'\'') {
        r.sheet = r.sheet.substr(1, r.sheet.size() - 2);
        for (size_t p = 0; (p = r.sheet.find(u"''", p)) != std::u16string::npos; ++p) r.sheet.erase(p, 1);
    }
    std::u16string cells = f.substr(bang + 1);
    // Reads "R3C2" as row 3, column 2. The limits are checked after each digit, so a long run of
    // digits is refused before the int can overflow; the final test refuses row or column 0.
    auto cell = [](const std::u16string& t, int& row, int& col) {
        size_t c = t.find(u'C');
        if (t.size() < 4 || t[0] != u'R' || c == std::u16string::npos || c < 2 || c + 1 >= t.size()) return false;
        row = col = 0;
        for (size_t i = 1; i < c; ++i) {
            if (t[i] < u'0' || t[i] > u'9') return false;
            row = row * 10 + (t[i] - u'0');
            if (row > kMaxRowCount) return false;
        }
        for (size_t i = c + 1; i < t.size(); ++i) {
            if (t[i] < u'0' || t[i] > u'9') return false;
            col = col * 10 + (t[i] - u'0');
            if (col > 256) return false;
        }
        return row >= 1 && col >= 1;
    };
    size_t colon = cells.find(u':');
    if (!cell(cells.substr(0, colon), r.row1, r.col1)) return std::nullopt;
    // A single cell is a range whose first and last cells are the same; the caller compares them
    // to choose the shorter formula.
    if (colon == std::u16string::npos) {
        r.row2 = r.row1;
        r.col2 = r.col1;
    } else if (!cell(cells.substr(colon + 1), r.row2, r.col2)) {
        return std::nullopt;
    }
    return r;
}

// Days since 1899-12-30, Excel's date serial, of "yyyy-mm-ddThh:mm:ss(.fff)".
std::optional<double> DateSerial(const char* s) {
    int y, mo, d, h = 0, mi = 0;
    double sec = 0;
    // Three fields are enough, so a date without a time counts as midnight. Fewer make the text no
    // date, and the cell stays blank.
    if (std::sscanf(s, "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &sec) < 3) return std::nullopt;
    // Days from the civil calendar (proleptic Gregorian).
    auto days = [](int y, int m, int d) {
        // Lets the year begin in March, so that the leap day comes last and does not shift the
        // months. January and February belong to the year before.
        y -= m <= 2;
        int era = (y >= 0 ? y : y - 399) / 400;
        int yoe = y - era * 400;
        // The product gives the days before a month counted from March: for April, month 1, (153 +
        // 2) / 5 = 31.
        int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe;
    };
    // 1 March 1900 gives 61 and stays so; 28 February gives 60 and the correction makes it 59. A
    // time alone, written as 1899-12-31T12:00:00, comes to 1 - 1 + 0.5 = 0.5.
    double serial = days(y, mo, d) - days(1899, 12, 30);
    // Excel counts 29 February 1900, which never was.
    if (serial < 61) serial -= 1;
    return serial + (h * 3600 + mi * 60 + sec) / 86400.0;
}

// A worksheet while it is being read. Merges hold first row, last row, first column and last
// column, counted from 0, until their records can follow the cells; hidden waits for the sheet's
// BOUNDSHEET record.
struct SheetBuild {
    std::u16string name;
    Sheet sheet;
    std::vector<std::array<uint16_t, 4>> merges;
    bool hidden = false;
};

// The state shared by the sheets of one workbook. styles keeps a reference to palette, so palette
// is declared first and a Builder must not be copied or moved once styles is set; ReadTable needs
// styles to be set.
struct Builder {
    Book book;
    Palette palette;
    std::optional<StyleTable> styles;

    // Takes row and col counted from 1 and throws beyond the sheet's limits. Each row's cells stay
    // sorted by column without duplicates, which the used range later relies on. A cell put where
    // one exists replaces it, so content read after a merge takes the place of the blank put
    // there.
    void SetCell(SheetBuild& sb, int row, int col, CellEntry e) {
        if (row > kMaxRowCount || col > 256)
            Bad(L"worksheet \"" + std::wstring(sb.name.begin(), sb.name.end()) + L"\" has a cell at row " +
                std::to_wstring(row) + L", column " + std::to_wstring(col) +
                L", beyond an Excel 97-2003 worksheet (65536 rows, 256 columns)");
        Sheet& sh = sb.sheet;
        if (sh.rows.size() < size_t(row)) sh.rows.resize(size_t(row));
        auto& cells = sh.rows[row - 1].cells;
        e.first = e.last = static_cast<uint16_t>(col - 1);
        auto it = std::lower_bound(cells.begin(), cells.end(), e.first,
                                   [](const CellEntry& c, uint16_t v) { return c.first < v; });
        if (it != cells.end() && it->first == e.first) *it = std::move(e);
        else cells.insert(it, std::move(e));
    }

    // stringRefs counts uses and strings holds distinct texts: the same text in three cells adds 3
    // to the one and a single entry to the other. The map's copy is made before the text is moved
    // away.
    uint32_t AddString(std::u16string text) {
        ++book.stringRefs;
        auto found = book.plainStrings.find(text);
        if (found != book.plainStrings.end()) return found->second;
        uint32_t index = static_cast<uint32_t>(book.strings.size());
        book.plainStrings.emplace(text, index);
        book.strings.push_back({std::move(text)});
        return index;
    }

    // Reads columns before rows, because a cell without a style of its own may take its column's.
    // Column, row and cell numbers run on from the one before unless an Index sets them.
    void ReadTable(const pugi::xml_node& table, SheetBuild& sb) {
        Sheet& sh = sb.sheet;
        const StyleProps& def = styles->Defaults();
        // Estimates the pixel width of a digit in the default font, the unit of column widths: ten
        // points give 20 / 3, rounded to 7.
        int digit = std::max(5, static_cast<int>(std::lround(def.font.size * 2 / 3)));
        // Points become pixels at 96 dpi, then digits, then 1/256 of a digit. With a digit of 7,
        // 48 points are 64 pixels and give 2340, the same as the fallback below.
        auto width256 = [&](double points) { return static_cast<uint16_t>(std::clamp(points * 4 / 3 / digit * 256, 0.0, 65535.0)); };
        auto defaultWidth = NumAttr(table, "DefaultColumnWidth");
        uint16_t columnWidth = defaultWidth ? width256(*defaultWidth) : 2340;
        std::vector<Record> colInfos;
        std::map<int, uint16_t> columnXf;
        int col = 0;
        for (pugi::xml_node c : table.children()) {
            if (!Is(c, "Column")) continue;
            // A Column at 1 with Span 2 covers 1 to 3; col is left at 3, so the next without Index
            // is 4.
            col = static_cast<int>(NumAttr(c, "Index").value_or(col + 1));
            int last = col + static_cast<int>(NumAttr(c, "Span").value_or(0));
            if (col < 1 || last > 256) Bad(L"a column lies beyond column 256");
            uint16_t xf = styles->Xf(Attr(c, "StyleID").value());
            std::string d;
            PutU16(d, static_cast<uint16_t>(col - 1));
            PutU16(d, static_cast<uint16_t>(last - 1));
            auto w = NumAttr(c, "Width");
            PutU16(d, w ? width256(*w) : columnWidth);
            PutU16(d, xf);
            // Bit 0 hides the column, and bit 1 says that its width was set by hand.
            PutU16(d, static_cast<uint16_t>((BoolAttr(c, "Hidden") ? 1 : 0) | (w ? 2 : 0)));
            PutU16(d, 0);
            colInfos.push_back({rt::kColInfo, d});
            sh.columns.push_back({static_cast<uint16_t>(col - 1), static_cast<uint16_t>(last - 1), xf});
            for (int i = col; i <= last; ++i) columnXf[i] = xf;
            col = last;
        }
        if (defaultWidth) {
            std::string d;
            // This record counts whole characters, unlike the 1/256 units of COLINFO: 48 points
            // give 64 / 7, rounded to 9.
            PutU16(d, static_cast<uint16_t>(std::lround(*defaultWidth * 4 / 3 / digit)));
            sh.records.push_back({rt::kDefColWidth, d});
        } else {
            sh.records.push_back({rt::kDefColWidth, Hex("0800")});
        }
        // The COLINFO records were held back because they must follow DEFCOLWIDTH in the stream.
        for (Record& r : colInfos) sh.records.push_back(std::move(r));

        int row = 0;
        for (pugi::xml_node r : table.children()) {
            if (!Is(r, "Row")) continue;
            row = static_cast<int>(NumAttr(r, "Index").value_or(row + 1));
            int lastRow = row + static_cast<int>(NumAttr(r, "Span").value_or(0));
            // Must come before the rows are resized and their numbers cut to 16 bits.
            if (row < 1 || lastRow > kMaxRowCount)
                Bad(L"worksheet \"" + std::wstring(sb.name.begin(), sb.name.end()) + L"\" has a row beyond row 65536");
            std::string rowStyle = Attr(r, "StyleID").value();
            auto height = NumAttr(r, "Height");
            bool hidden = BoolAttr(r, "Hidden");
            if (height || hidden || !rowStyle.empty()) {
                // Span repeats the height, visibility and style for the rows that follow; the
                // cells go into the first row alone.
                for (int i = row; i <= lastRow; ++i) {
                    if (sh.rows.size() < size_t(i)) sh.rows.resize(size_t(i));
                    RowEntry& re = sh.rows[i - 1];
                    re.hasRecord = true;
                    re.record.clear();
                    PutU16(re.record, static_cast<uint16_t>(i - 1));
                    // First and last column, left at zero until SpreadsheetMlToBiff knows the
                    // row's cells and fills in offsets 2 and 4.
                    PutU32(re.record, 0);
                    PutU16(re.record, height ? static_cast<uint16_t>(std::lround(*height * 20)) : sh.defaultRowHeight);
                    PutU32(re.record, 0);
                    // 0x40 marks a height set by hand, 0x20 a hidden row, and 0x80 says that the
                    // format index in the next word applies.
                    PutU16(re.record, static_cast<uint16_t>(0x0100 | (height ? 0x40 : 0) | (hidden ? 0x20 : 0) |
                                                            (rowStyle.empty() ? 0 : 0x80)));
                    PutU16(re.record, rowStyle.empty() ? 15 : styles->Xf(rowStyle));
                }
            }
            int c = 0;
            for (pugi::xml_node cell : r.children()) {
                if (!Is(cell, "Cell")) continue;
                c = static_cast<int>(NumAttr(cell, "Index").value_or(c + 1));
                if (c < 1) Bad(L"a cell has no valid index");
                std::string styleId = Attr(cell, "StyleID").value();
                // The closest style wins: the cell's own, then the row's, then the column's, then
                // the default format 15.
                uint16_t xf = !styleId.empty() ? styles->Xf(styleId)
                            : !rowStyle.empty() ? styles->Xf(rowStyle)
                            : columnXf.count(c) ? columnXf[c] : 15;
                CellEntry e;
                e.xf = xf;
                // Stays blank without a Data element, or when its number or date cannot be read;
                // the cell still carries its format.
                e.kind = CellEntry::kBlank;
                if (pugi::xml_node data = Child(cell, "Data")) {
                    std::string type = Attr(data, "Type").value();
                    std::string text;
                    AllText(data, text);
                    if (type == "Number") {
                        auto v = Number(text.c_str());
                        if (v) e.kind = CellEntry::kNumber, e.number = *v;
                    } else if (type == "DateTime") {
                        auto v = DateSerial(text.c_str());
                        if (v) e.kind = CellEntry::kNumber, e.number = *v;
                    } else if (type == "Boolean" || type == "Error") {
                        static const std::pair<const char*, uint8_t> kErrors[] = {
                            {"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F}, {"#REF!", 0x17},
                            {"#NAME?", 0x1D}, {"#NUM!", 0x24}, {"#N/A", 0x2A}};
                        uint8_t value = 0, isError = type == "Error";
                        if (isError) {
                            // An error text that the table lacks becomes #N/A.
                            value = 0x2A;
                            for (auto& [name, code] : kErrors)
                                if (text == name) value = code;
                        } else {
                            value = Number(text.c_str()).value_or(0) != 0;
                        }
                        std::string d;
                        PutU16(d, static_cast<uint16_t>(row - 1));
                        PutU16(d, static_cast<uint16_t>(c - 1));
                        PutU16(d, xf);
                        d.push_back(static_cast<char>(value));
                        d.push_back(static_cast<char>(isError));
                        e.kind = CellEntry::kRaw;
                        // The row and column in d were cut to 16 bits, so the record is made just
                        // for a cell within the sheet. One beyond it still reaches SetCell, which
                        // throws.
                        if (row <= kMaxRowCount && c <= 256) PutRecord(e.raw, rt::kBoolErr, d);
                    } else {
                        std::u16string t = U16Text(text.c_str());
                        // Excel's limit for the text of a cell, counted in UTF-16 units; the rest
                        // is dropped.
                        if (t.size() > 32767) t.resize(32767);
                        e.kind = CellEntry::kText;
                        e.sst = AddString(std::move(t));
                    }
                }
                // These count the cells added to the first one: MergeAcross="2" in column 3 covers
                // columns 3 to 5.
                int across = static_cast<int>(NumAttr(cell, "MergeAcross").value_or(0));
                int down = static_cast<int>(NumAttr(cell, "MergeDown").value_or(0));
                SetCell(sb, row, c, std::move(e));
                if (across > 0 || down > 0) {
                    if (row + down > kMaxRowCount || c + across > 256) Bad(L"a merged range lies beyond the worksheet");
                    sb.merges.push_back({static_cast<uint16_t>(row - 1), static_cast<uint16_t>(row - 1 + down),
                                         static_cast<uint16_t>(c - 1), static_cast<uint16_t>(c - 1 + across)});
                    // The covered cells carry the format, so borders and fills go round the whole range.
                    for (int rr = row; rr <= row + down; ++rr)
                        for (int cc = c; cc <= c + across; ++cc) {
                            if (rr == row && cc == c) continue;
                            CellEntry covered;
                            covered.kind = CellEntry::kBlank;
                            covered.xf = xf;
                            SetCell(sb, rr, cc, std::move(covered));
                        }
                }
                // The next cell without Index comes after the merged range, so c moves past the
                // covered columns.
                c += across;
            }
            row = lastRow;
        }
    }

    // Works without a WorksheetOptions element too: lookups on the null node come back empty and
    // the defaults below apply. Every sheet thus gets a complete set of settings.
    void ReadOptions(const pugi::xml_node& options, SheetBuild& sb, bool first) {
        Sheet& sh = sb.sheet;
        pugi::xml_node setup = Child(options, "PageSetup");
        pugi::xml_node print = Child(options, "Print");
        pugi::xml_node layout = Child(setup, "Layout"), margins = Child(setup, "PageMargins");
        pugi::xml_node header = Child(setup, "Header"), footer = Child(setup, "Footer");
        bool fitToPage = static_cast<bool>(Child(options, "FitToPage"));
        // A sheet without Visible is shown; any value but "SheetVisible" hides it, so
        // "SheetVeryHidden" becomes plainly hidden.
        sb.hidden = Child(options, "Visible") && std::strcmp(Child(options, "Visible").child_value(), "SheetVisible") != 0;
        auto rec = [&](uint16_t type, std::string d) { sh.records.push_back({type, std::move(d)}); };
        auto word = [](int v) { std::string d; PutU16(d, static_cast<uint16_t>(v)); return d; };
        auto dbl = [](double v) { std::string d; PutDouble(d, v); return d; };
        rec(0x000D, word(1));     // CALCMODE
        rec(0x000C, word(100));   // CALCCOUNT
        rec(0x000F, word(1));     // REFMODE
        rec(0x0011, word(0));     // ITERATION
        rec(0x0010, dbl(0.001));  // DELTA
        rec(0x005F, word(1));     // SAVERECALC
        rec(0x002A, word(0));     // PRINTHEADERS
        rec(0x002B, word(0));     // PRINTGRIDLINES
        rec(0x0082, word(1));     // GRIDSET
        rec(rt::kGuts, std::string(8, '\0'));
        rec(rt::kDefaultRowHeight, word(0) + word(sh.defaultRowHeight));
        rec(rt::kWsBool, word(0x04C1 | (fitToPage ? 0x100 : 0)));
        auto headerText = [&](const pugi::xml_node& n) {
            std::string d;
            std::u16string t = U16Text(Attr(n, "Data").value());
            // Without a header or footer the record is still written, but with an empty body
            // rather than a string of length 0.
            if (!t.empty()) PutUnicodeString(d, t);
            return d;
        };
        rec(0x0014, headerText(header));
        rec(0x0015, headerText(footer));
        rec(0x0083, word(BoolAttr(layout, "CenterHorizontal")));
        rec(0x0084, word(BoolAttr(layout, "CenterVertical")));
        rec(0x0026, dbl(NumAttr(margins, "Left").value_or(0.75)));
        rec(0x0027, dbl(NumAttr(margins, "Right").value_or(0.75)));
        rec(0x0028, dbl(NumAttr(margins, "Top").value_or(1.0)));
        rec(0x0029, dbl(NumAttr(margins, "Bottom").value_or(1.0)));
        std::string s;
        // atoi gives 0 for a missing element or for text that is no number, and this leads to
        // paper 9 (A4) and a scale of 100 percent.
        int paper = std::atoi(Child(print, "PaperSizeIndex").child_value());
        int scale = std::atoi(Child(print, "Scale").child_value());
        PutU16(s, static_cast<uint16_t>(paper > 0 ? paper : 9));
        PutU16(s, static_cast<uint16_t>(scale > 0 ? scale : 100));
        PutU16(s, 1);
        // Presence is tested here, not the value, because 0 has a meaning of its own: as many
        // pages as needed.
        PutU16(s, static_cast<uint16_t>(Child(print, "FitWidth") ? std::atoi(Child(print, "FitWidth").child_value()) : 1));
        PutU16(s, static_cast<uint16_t>(Child(print, "FitHeight") ? std::atoi(Child(print, "FitHeight").child_value()) : 1));
        bool landscape = !std::strcmp(Attr(layout, "Orientation").value(), "Landscape");
        // Bit 1 stands for portrait, so landscape is the absence of a flag.
        PutU16(s, landscape ? 0 : 2);
        PutU16(s, 600);
        PutU16(s, 600);
        PutDouble(s, NumAttr(header, "Margin").value_or(0.5));
        PutDouble(s, NumAttr(footer, "Margin").value_or(0.5));
        PutU16(s, 1);
        rec(0x00A1, s);
        // Put in the tail so that it comes before the MERGEDCELLS and EOF records, which are
        // appended there later.
        sh.tail.push_back({rt::kWindow2, Hex(first ? "b60600000000400000000000000000000000" : "b60000000000400000000000000000000000")});
    }
};

} // namespace

// Takes the whole XML text, whose encoding pugixml detects, and returns the workbook stream.
// Throws BrevError for malformed XML, a root that is not a Workbook with a Worksheet, or content
// beyond the limits of the old format. doc must live to the end, since the style table reads from
// its nodes.
std::string SpreadsheetMlToBiff(const std::string& xml) {
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed)
        Bad(L"the XML is not well-formed (" + WText(parsed.description()) + L" at byte " + std::to_wstring(parsed.offset) + L")");
    pugi::xml_node root = doc.document_element();
    if (!Is(root, "Workbook") || !Child(root, "Worksheet")) Bad(L"it is not an XML spreadsheet (no Workbook with a Worksheet)");

    Builder b;
    b.styles.emplace(Child(root, "Styles"), b.palette);
    std::vector<SheetBuild> sheets;
    for (pugi::xml_node ws : root.children()) {
        if (!Is(ws, "Worksheet")) continue;
        SheetBuild sb;
        sb.name = U16Text(Attr(ws, "Name").value());
        // Excel's limit for sheet names; it also keeps the length within the single byte that
        // BOUNDSHEET has for it.
        if (sb.name.empty() || sb.name.size() > 31) Bad(L"a worksheet has no name or a name longer than 31 characters");
        sb.sheet.worksheet = true;
        sb.sheet.records.push_back({rt::kBof, Hex("00061000bb0dcc074100000006000000")});
        // The options come first in the stream, the table's records after them.
        if (auto h = NumAttr(Child(ws, "Table"), "DefaultRowHeight")) sb.sheet.defaultRowHeight = static_cast<uint16_t>(std::lround(*h * 20));
        // The default row height must be set by now, as ReadOptions writes it and ReadTable gives
        // it to rows without a Height. sheets is empty for the first worksheet alone, because a
        // sheet is added at the end of its round.
        b.ReadOptions(Child(ws, "WorksheetOptions"), sb, sheets.empty());
        if (pugi::xml_node table = Child(ws, "Table")) b.ReadTable(table, sb);
        else sb.sheet.records.push_back({rt::kDefColWidth, Hex("0800")});
        // Must stay the last of these records: the used range is written into it through
        // records.back() once the cells are known.
        sb.sheet.records.push_back({rt::kDimensions, std::string(14, '\0')});
        sheets.push_back(std::move(sb));
    }

    Book& book = b.book;
    auto add = [&](uint16_t type, std::string d) { book.globals.push_back({type, std::move(d)}); };
    add(rt::kBof, Hex("00060500bb0dcc074100000006000000"));
    add(0x0042, Hex("b004"));                                 // CODEPAGE: UTF-16
    add(0x003D, Hex("000000005c35ed3038000000000001005802")); // WINDOW1
    add(0x008D, Hex("0000"));                                 // HIDEOBJ
    add(0x0022, Hex("0000"));                                 // DATE1904
    b.styles->Write(book.globals);
    // Without a replaced entry the colours are Excel's own, and no PALETTE record is needed.
    if (b.palette.Changed()) add(0x0092, b.palette.Record());
    for (size_t i = 0; i < sheets.size(); ++i) {
        std::string d;
        // Room for the sheet's position in the stream, which is not known yet. The two lists below
        // note which record belongs to which sheet.
        PutU32(d, 0);
        d.push_back(sheets[i].hidden ? 1 : 0);
        d.push_back(0);
        PutUnicodeString(d, sheets[i].name, true);
        book.boundSheets.push_back(book.globals.size());
        book.boundSheetTarget.push_back(i);
        add(rt::kBoundSheet, d);
    }
    // Workbook-level names of cells; they refer through one EXTERNSHEET entry per sheet.
    std::vector<std::string> names;
    for (pugi::xml_node n : Child(root, "Names").children()) {
        if (!Is(n, "NamedRange")) continue;
        std::u16string name = U16Text(Attr(n, "Name").value());
        auto ref = ParseReference(U16Text(Attr(n, "RefersTo").value()));
        // A name that is empty, too long or not a plain cell reference is left out without an
        // error, as is one for an unknown sheet. 255 is the most that the one-byte length can
        // hold.
        if (name.empty() || name.size() > 255 || !ref) continue;
        auto sheet = std::find_if(sheets.begin(), sheets.end(), [&](const SheetBuild& s) { return s.name == ref->sheet; });
        if (sheet == sheets.end()) continue;
        // The sheet's position serves as the EXTERNSHEET index, because that record lists the
        // sheets one by one in the same order.
        uint16_t ixti = static_cast<uint16_t>(sheet - sheets.begin());
        std::string f;
        bool single = ref->row1 == ref->row2 && ref->col1 == ref->col2;
        // 0x3A refers to one cell and 0x3B to an area, both on a given sheet. An area has rows
        // first, then columns, counted from 0: Sheet1!R3C2:R4C5 gives rows 2 and 3, columns 1 and
        // 4.
        f.push_back(static_cast<char>(single ? 0x3A : 0x3B));
        PutU16(f, ixti);
        PutU16(f, static_cast<uint16_t>(ref->row1 - 1));
        if (!single) PutU16(f, static_cast<uint16_t>(ref->row2 - 1));
        PutU16(f, static_cast<uint16_t>(ref->col1 - 1));
        if (!single) PutU16(f, static_cast<uint16_t>(ref->col2 - 1));
        std::string d;
        PutU16(d, 0);
        d.push_back(0);
        d.push_back(static_cast<char>(name.size()));
        // The formula's length in bytes: 7 for a cell and 11 for an area. The name's length before
        // it is in characters.
        PutU16(d, static_cast<uint16_t>(f.size()));
        PutU16(d, 0);
        PutU16(d, 0);
        PutU32(d, 0);
        // The flag for 16-bit characters. PutUnicodeString does not fit here, as this record has
        // the length apart from the text.
        d.push_back(1);
        for (char16_t c : name) PutU16(d, c);
        names.push_back(d + f);
    }
    if (!names.empty()) {
        std::string supbook, externSheet;
        PutU16(supbook, static_cast<uint16_t>(sheets.size()));
        // Marks the SUPBOOK record as standing for this workbook and not for an external one.
        PutU16(supbook, 0x0401);
        add(0x01AE, supbook);
        PutU16(externSheet, static_cast<uint16_t>(sheets.size()));
        for (size_t i = 0; i < sheets.size(); ++i) {
            // Each entry has the SUPBOOK index, here 0, then the first and last sheet, which are
            // the same.
            PutU16(externSheet, 0);
            PutU16(externSheet, static_cast<uint16_t>(i));
            PutU16(externSheet, static_cast<uint16_t>(i));
        }
        add(rt::kExternSheet, externSheet);
        for (std::string& n : names) add(rt::kName, std::move(n));
    }
    // Notes the place of the SST record, which is added with an empty body; the strings themselves
    // are in book.strings.
    book.sstAt = book.globals.size();
    add(rt::kSst, {});
    add(rt::kEof, {});

    for (SheetBuild& sb : sheets) {
        Sheet& sh = sb.sheet;
        // DIMENSIONS of the cells read.
        uint32_t rowFirst = UINT32_MAX, rowLast = 0;
        uint16_t colFirst = UINT16_MAX, colLast = 0;
        for (uint32_t r = 0; r < sh.rows.size(); ++r) {
            RowEntry& row = sh.rows[r];
            // Rows that have a height or style but no cells do not widen the used range.
            if (row.cells.empty()) continue;
            rowFirst = std::min(rowFirst, r);
            rowLast = r;
            colFirst = std::min(colFirst, row.cells.front().first);
            colLast = std::max(colLast, row.cells.back().last);
            if (row.hasRecord) {
                // First column, then one past the last, counted from 0: a row with cells in B to D
                // gets 1 and 4.
                SetU16(row.record, 2, row.cells.front().first);
                SetU16(row.record, 4, static_cast<uint16_t>(row.cells.back().last + 1));
            }
        }
        // A sheet without cells keeps the zeros. Cells in B2:D5 give rows 1 and 5 and columns 1
        // and 4, where the second number of each pair is one past the last.
        if (rowFirst != UINT32_MAX) {
            std::string& dim = sh.records.back().data;
            SetU32(dim, 0, rowFirst);
            SetU32(dim, 4, rowLast + 1);
            SetU16(dim, 8, colFirst);
            SetU16(dim, 10, static_cast<uint16_t>(colLast + 1));
        }
        // Splits the ranges so that a record stays within BIFF8's 8224 bytes: 1026 ranges take 2 +
        // 1026 * 8 = 8210. 2000 merges make two records, of 1026 and 974.
        for (size_t i = 0; i < sb.merges.size(); i += 1026) {
            std::string d;
            size_t n = std::min<size_t>(1026, sb.merges.size() - i);
            PutU16(d, static_cast<uint16_t>(n));
            for (size_t k = i; k < i + n; ++k)
                for (uint16_t v : sb.merges[k]) PutU16(d, v);
            sh.tail.push_back({rt::kMergedCells, d});
        }
        sh.tail.push_back({rt::kEof, {}});
        // Sheets are added in the order of their BOUNDSHEET records, so the positions in
        // boundSheetTarget fit. sb.sheet is moved from and must not be used afterwards.
        book.sheets.push_back(std::move(sh));
    }
    return WriteBiffStream(book);
}

} // namespace xls
