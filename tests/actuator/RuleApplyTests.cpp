// Rule application against a recording document: which SolidWorks calls each rule
// form becomes, and the lines it writes to output.log.
#include <gtest/gtest.h>

#include <map>

#include "RuleApply.h"
#include "RunLog.h"
#include "SwModelDoc.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

// Each override appends one line ending in \n to a single string, so one comparison checks which
// calls were made, their arguments and their order. An extra, missing or swapped call changes the
// string.
class RecordingDoc : public SwModelDoc {
public:
    std::wstring calls;
    // Full names that SetDimensionValue accepts, compared exactly and with letter case, including
    // the file name and extension. While the list is empty, every dimension is reported as
    // NoDimension.
    std::vector<std::wstring> knownDimensions;

    void ClearSelection2() override { calls += L"ClearSelection2\n"; }
    void SelectByID2(const std::wstring& name, const std::wstring& type) override {
        calls += L"SelectByID2 " + name + L" " + type + L"\n";
    }
    void EditSuppress2() override { calls += L"EditSuppress2\n"; }
    void EditUnsuppress2() override { calls += L"EditUnsuppress2\n"; }
    void CompConfigProperties4(const std::wstring& config) override {
        calls += L"CompConfigProperties4 " + config + L"\n";
    }
    // The name is checked before the value, so "abc" gives ValueRefused only for a known
    // dimension. Only a successful change is recorded, which is why the failing dimension cases
    // expect no calls and show their result in the log alone.
    DimensionSet SetDimensionValue(const std::wstring& fullName, const std::wstring& value) override {
        for (const auto& known : knownDimensions)
            if (known == fullName) {
                if (value == L"abc") return DimensionSet::ValueRefused;
                calls += L"Value " + fullName + L"=" + value + L"\n";
                return DimensionSet::Done;
            }
        return DimensionSet::NoDimension;
    }
    // The brackets keep an empty configuration visible: a document-level property appears as "[]",
    // one of configuration Long as "[Long]".
    void DeleteCustomInfo2(const std::wstring& config, const std::wstring& field) override {
        calls += L"DeleteCustomInfo2 [" + config + L"] " + field + L"\n";
    }
    void AddCustomInfo3(const std::wstring& config, const std::wstring& field, const std::wstring& value) override {
        // The 30 is fixed text written here, not an argument received from the caller, so every
        // expected AddCustomInfo3 line has to contain it.
        calls += L"AddCustomInfo3 [" + config + L"] " + field + L" 30 " + value + L"\n";
    }
    void SetCustomInfo2(const std::wstring& config, const std::wstring& field, const std::wstring& value) override {
        calls += L"CustomInfo2 [" + config + L"] " + field + L"=" + value + L"\n";
    }
    void ShowConfiguration2(const std::wstring& config) override { calls += L"ShowConfiguration2 " + config + L"\n"; }
};

// The tests call this while their RunLog is still alive, so the lines must have reached the file
// by the time ApplyRules returns. The path prefix must match the one given to RunLog, including
// the trailing backslash.
std::wstring LogText(const TempDir& dir) {
    return AnsiToWide(ReadFileBytes(RunLog::FileName(dir.Path() + L"\\")));
}

struct Case {
    const wchar_t* what;
    // For a Dimension row the last text is the target: the "F" before it turns up in neither the
    // expected calls nor the log.
    RuleRow row;
    std::wstring value;
    // The complete expected text, not a part of it. An empty string in this field or the next
    // asserts that nothing was recorded or logged.
    std::wstring calls;
    std::wstring log;
};

TEST(RuleApply, EachRuleFormBecomesItsCallsAndLogLines) {
    // The token counts wherever it stands in the value, as the case with "x" before and "y" after
    // it shows. Its letter case matters: the all-lowercase form still selects the feature and
    // clears the selection, but triggers neither suppress call.
    const std::wstring kSuppress = L"<Suppress>True</Suppress>";
    const std::wstring kUnsuppress = L"<Suppress>False</Suppress>";
    // Two details of order are pinned here. A property's delconfig entry is deleted before the new
    // value is written, and the entries of configs are handled as the JSON lists them: Long comes
    // before Default, so an implementation that sorted the names would fail.
    const Case cases[] = {
        {L"feature suppressed", {L"Dimension", 1, L"F", L"Boss-Extrude2"}, kSuppress,
         L"SelectByID2 Boss-Extrude2 BODYFEATURE\nEditSuppress2\nClearSelection2\n", L"┝━Boss-Extrude2\r\n"},
        {L"feature unsuppressed", {L"Dimension", 1, L"F", L"Cut1"}, L"x" + kUnsuppress + L"y",
         L"SelectByID2 Cut1 BODYFEATURE\nEditUnsuppress2\nClearSelection2\n", L"┝━Cut1\r\n"},
        {L"state in other letter case changes nothing", {L"Dimension", 1, L"F", L"Cut1"},
         L"<suppress>true</suppress>", L"SelectByID2 Cut1 BODYFEATURE\nClearSelection2\n", L"┝━Cut1\r\n"},
        {L"component pattern", {L"Dimension", 1, L"F", L"LocalPattern1<A>"}, kSuppress,
         L"ClearSelection2\nSelectByID2 LocalPattern1 COMPPATTERN\nEditSuppress2\nClearSelection2\n",
         L"┝━LocalPattern1<A>\r\n"},
        {L"feature folder", {L"Dimension", 1, L"F", L"Holes<f>"}, kUnsuppress,
         L"ClearSelection2\nSelectByID2 Holes FTRFOLDER\nEditUnsuppress2\nClearSelection2\n", L"┝━Holes<f>\r\n"},
        {L"pattern without a token", {L"Dimension", 1, L"F", L"LocalPattern1<a>"}, L"12", L"",
         L"┝━LocalPattern1<a>\r\n"},
        {L"renamed component instance", {L"Dimension", 1, L"F", L"Part1<2>"}, kSuppress,
         L"SelectByID2 P9-2@Asm9 COMPONENT\nEditSuppress2\nClearSelection2\n", L"┝━Part1<2>\r\n"},
        {L"component without its own rule", {L"Dimension", 1, L"F", L"Bolt<1>"}, kUnsuppress,
         L"SelectByID2 Bolt-1@Asm9 COMPONENT\nEditUnsuppress2\nClearSelection2\n", L"┝━Bolt<1>\r\n"},
        {L"component whose file got the fallback name", {L"Dimension", 1, L"F", L"Nut<3>"}, kSuppress,
         L"SelectByID2 Rename Nut-3@Asm9 COMPONENT\nEditSuppress2\nClearSelection2\n", L"┝━Nut<3>\r\n"},
        {L"component configuration", {L"Dimension", 1, L"F", L"part1<2>"}, L"<CompConfig>Long</CompConfig>",
         L"SelectByID2 P9-2@Asm9 COMPONENT\nCompConfigProperties4 Long\nClearSelection2\n", L"┝━part1<2>\r\n"},
        {L"component with a plain value", {L"Dimension", 1, L"F", L"Part1<2>"}, L"12", L"", L"┝━Part1<2>\r\n"},
        {L"dimension", {L"Dimension", 1, L"F", L"D1@Sketch1"}, L"200",
         L"Value D1@Sketch1@Asm9.sldasm=200\n",
         L"┝━D1@Sketch1\r\n┝━改变尺寸：D1@Sketch1@Asm9.sldasm\r\n┝━改变为：200\r\n"},
        {L"dimension without @", {L"Dimension", 1, L"F", L"D1"}, L"200", L"",
         L"┝━D1\r\n┝■尺寸名称无效：D1\r\n"},
        {L"unknown dimension", {L"Dimension", 1, L"F", L"D9@Sketch1"}, L"200", L"",
         L"┝━D9@Sketch1\r\n┝■找不到尺寸：D9@Sketch1@Asm9.sldasm\r\n"},
        {L"value the dimension refuses", {L"Dimension", 1, L"F", L"D1@Sketch1"}, L"abc", L"",
         L"┝━D1@Sketch1\r\n┝■无法改变尺寸：D1@Sketch1@Asm9.sldasm=abc\r\n"},
        {L"document property", {L"Custom Property", 1, L"材料", L"材料"},
         L"{\"config\":\"\",\"configs\":{},\"delconfig\":\"\",\"FieldValue\":\"钢\"}",
         L"DeleteCustomInfo2 [] 材料\nAddCustomInfo3 [] 材料 30 钢\nCustomInfo2 [] 材料=钢\n",
         L"┝━改变属性：材料\r\n┝━改变为：{\"config\":\"\",\"configs\":{},\"delconfig\":\"\",\"FieldValue\":\"钢\"}\r\n"},
        {L"property moved between configurations", {L"Custom Property", 1, L"Code", L"Code"},
         L"{\"config\":\"Long\",\"configs\":{},\"delconfig\":\"Default\",\"FieldValue\":\"L-1\"}",
         L"DeleteCustomInfo2 [Default] Code\nDeleteCustomInfo2 [Long] Code\nAddCustomInfo3 [Long] Code 30 L-1\n"
         L"CustomInfo2 [Long] Code=L-1\n",
         L"┝━改变属性：Code\r\n┝━改变为：{\"config\":\"Long\",\"configs\":{},\"delconfig\":\"Default\",\"FieldValue\":\"L-1\"}\r\n"},
        {L"values per configuration", {L"Custom Property", 1, L"Code", L"Code"},
         L"{\"config\":\"\",\"configs\":{\"Long\":\"L-2\",\"Default\":\"D-2\"},\"delconfig\":\"\",\"FieldValue\":\"\"}",
         L"DeleteCustomInfo2 [Long] Code\nAddCustomInfo3 [Long] Code 30 L-2\nCustomInfo2 [Long] Code=L-2\n"
         L"DeleteCustomInfo2 [Default] Code\nAddCustomInfo3 [Default] Code 30 D-2\nCustomInfo2 [Default] Code=D-2\n",
         L"┝━改变属性：Code\r\n┝━改变为：{\"config\":\"\",\"configs\":{\"Long\":\"L-2\",\"Default\":\"D-2\"},"
         L"\"delconfig\":\"\",\"FieldValue\":\"\"}\r\n"},
        {L"property value with an inch mark, a path and a line break", {L"Custom Property", 1, L"Code", L"Code"},
         L"{\"config\":\"\",\"configs\":{},\"delconfig\":\"\",\"FieldValue\":\"PIPE 1/2\\\" D:\\\\std\\nbolt\"}",
         L"DeleteCustomInfo2 [] Code\nAddCustomInfo3 [] Code 30 PIPE 1/2\" D:\\std\nbolt\n"
         L"CustomInfo2 [] Code=PIPE 1/2\" D:\\std\nbolt\n",
         L"┝━改变属性：Code\r\n┝━改变为：{\"config\":\"\",\"configs\":{},\"delconfig\":\"\",\"FieldValue\":"
         L"\"PIPE 1/2\\\" D:\\\\std\\nbolt\"}\r\n"},
        {L"property value that is no JSON object", {L"Custom Property", 1, L"Code", L"Code"}, L"Steel", L"",
         L"┝■属性值无效：Code=Steel\r\n"},
        {L"configuration", {L"Configuration", 1, L"Configuration", L"Configuration"}, L"Long",
         L"ShowConfiguration2 Long\n", L"┝━切换配置为：Long\r\n"},
        {L"blank configuration", {L"Configuration", 1, L"Configuration", L"Configuration"}, L" ", L"",
         L"┝━切换配置为： \r\n"},
        {L"other rule types", {L"File Name", 1, L"", L""}, L"x", L"", L""},
    };
    // Every case gets its own folder, log and document, so no line or call from one case can leak
    // into the next.
    for (const Case& c : cases) {
        TempDir dir;
        RunLog log(dir.Path() + L"\\", nullptr);
        RecordingDoc doc;
        // This is D1@Sketch1 completed with "@", newName and extension. D9@Sketch1 therefore ends
        // as NoDimension, while D1@Sketch1 with "abc" gets as far as ValueRefused.
        doc.knownDimensions = {L"D1@Sketch1@Asm9.sldasm"};
        RuleContext ctx;
        ctx.newName = L"Asm9";
        ctx.extension = L".sldasm";
        ctx.ruleValue = [&](int64_t) { return c.value; };
        // Covers the three outcomes for a component's file name. Part1<2> asks for the stem
        // "Part1", gets " P9 ", and is selected as P9-2@Asm9, so the result is trimmed. Nut gets
        // only a blank, which leads to the fallback "Rename Nut". Any other stem has no rule and
        // keeps its own name, as Bolt-1 does. The stem is lowercased for the comparison because
        // one row writes part1.
        ctx.evalFileNameRule = [](const std::wstring& stem) -> std::optional<std::wstring> {
            if (LowerCase(stem) == L"part1") return L" P9 ";
            if (stem == L"Nut") return L" ";
            return std::nullopt;
        };
        ApplyRules({c.row}, doc, ctx, log);
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch; the case's
        // description tells which one failed.
        EXPECT_EQ(doc.calls, c.calls) << c.what;
        EXPECT_EQ(LogText(dir), c.log) << c.what;
    }
}

// Uses three rule types in one run to show that calls follow the rows and that each row's id picks
// its value. The callback given to RunLog collects the debug copies of the log lines.
TEST(RuleApply, RulesRunInRowOrderWithDebugTwins) {
    TempDir dir;
    std::vector<std::wstring> twins;
    RunLog log(dir.Path() + L"\\", [&](const std::wstring& t) { twins.push_back(t); });
    RecordingDoc doc;
    doc.knownDimensions = {L"D1@Sketch1@Plate200.sldprt"};
    std::map<int64_t, std::wstring> values = {
        {7, L"Long"},
        {8, L"{\"config\":\"\",\"configs\":{},\"delconfig\":\"\",\"FieldValue\":\"A\"}"},
        {9, L"200"}};
    RuleContext ctx;
    ctx.newName = L"Plate200";
    ctx.extension = L".sldprt";
    // operator[] adds an empty text for an id that is not in the map, so a wrong id would show up
    // as a wrong recorded call, not as an exception.
    ctx.ruleValue = [&](int64_t id) { return values[id]; };
    ctx.evalFileNameRule = [](const std::wstring&) { return std::nullopt; };
    int pumped = 0;
    ctx.processMessages = [&] { ++pumped; };
    ApplyRules({{L"Configuration", 7, L"Configuration", L"Configuration"},
                {L"Custom Property", 8, L"Code", L"Code"},
                {L"Dimension", 9, L"L1", L"D1@Sketch1"}},
               doc, ctx, log);
    EXPECT_EQ(doc.calls, L"ShowConfiguration2 Long\nDeleteCustomInfo2 [] Code\nAddCustomInfo3 [] Code 30 A\n"
                         L"CustomInfo2 [] Code=A\nValue D1@Sketch1@Plate200.sldprt=200\n");
    // One callback per row, not per document call: the property row alone makes three calls, yet
    // the total stays at three.
    EXPECT_EQ(pumped, 3);
    // A twin starts with [提示] where the log line has its ┝━ mark. The bare target line that a
    // dimension also writes to the log (┝━D1@Sketch1) has no twin, so the dimension contributes
    // two entries here, not three.
    const std::vector<std::wstring> expectedTwins = {
        L"[提示]切换配置为：Long",
        L"[提示]改变属性：Code",
        L"[提示]改变为：" + values[8],
        L"[提示]改变尺寸：D1@Sketch1@Plate200.sldprt",
        L"[提示]改变为：200",
    };
    EXPECT_EQ(twins, expectedTwins);
}

// The text between the angle brackets is joined to the stem with a hyphen, and blanks around
// either part are dropped: "Part1 < 2 >" gives Part1-2. A name with no brackets, or with nothing
// between them, comes back unchanged.
TEST(RuleApply, ComposeTaggedName) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"Part1<2>", L"Part1-2"},
        {L"Part1 < 2 >", L"Part1-2"},
        {L"支架<1>", L"支架-1"},
        {L"Part1", L"Part1"},
        {L"Part1<>", L"Part1<>"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ComposeTaggedName(in), out) << in;
}

} // namespace
