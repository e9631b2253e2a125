#include <gtest/gtest.h>

#include "MessageBox.h"
#include "RunScriptEngine.h"

namespace {

const wchar_t* kProgram =
    L"Function Formula_1()\r\n"
    L"  Formula_1 = \"新名称\" & 12\r\n"
    L"End Function\r\n"
    L"Function Formula_2()\r\n"
    L"  Formula_2 = 1 / 0\r\n"
    L"End Function\r\n"
    L"Function Formula_3()\r\n"
    L"  Formula_3 = 2.5 * 3\r\n"
    L"End Function\r\n"
    L"Function Formula_4()\r\n"
    L"  Formula_4 = (1 < 2)\r\n"
    L"End Function\r\n";

std::vector<std::wstring> Lines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0, at;
    while ((at = text.find(L"\r\n", start)) != std::wstring::npos) {
        lines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    lines.push_back(text.substr(start));
    return lines;
}

void ExpectTwoLineBox(const ui::DialogRecord& r) {
    EXPECT_EQ(r.caption, L"错误");
    EXPECT_EQ(r.flags, UINT(MB_OK | MB_ICONERROR));
    auto lines = Lines(r.text);
    ASSERT_EQ(lines.size(), 2u) << "two lines, the last without a line end";
    EXPECT_EQ(lines[0].substr(0, 3), L"描述:");
    EXPECT_EQ(lines[1].substr(0, 3), L"代码:");
}

} // namespace

TEST(RunScriptEngine, RulesGiveTheirValuesAsTextAndAFailingRuleGivesEmptyText) {
    ui::ScopedDialogRecorder rec;
    RunScriptEngine engine;
    EXPECT_TRUE(engine.CreateScriptEngine(kProgram));
    ASSERT_TRUE(engine.Assigned());
    EXPECT_TRUE(rec.Records().empty());

    EXPECT_EQ(engine.RunScriptFunction(L"Formula_1"), L"新名称12");
    EXPECT_EQ(engine.RunScriptFunction(L"Formula_2"), L"");
    // The run goes on after a failing rule.
    EXPECT_EQ(engine.RunScriptFunction(L"Formula_3"), L"7.5");
    EXPECT_EQ(engine.RunScriptFunction(L"Formula_4"), L"True");
    EXPECT_EQ(engine.RunScriptFunction(L"Formula_99"), L"");

    ASSERT_EQ(rec.Records().size(), 2u);
    ExpectTwoLineBox(rec.Records()[0]);
    ExpectTwoLineBox(rec.Records()[1]);

    engine.ReleaseScriptEngine();
    EXPECT_FALSE(engine.Assigned());
}

TEST(RunScriptEngine, AProgramThatFailsToLoadShowsTheFiveLineBoxOnceThenTwoLinesPerRule) {
    ui::ScopedDialogRecorder rec;
    RunScriptEngine engine;
    EXPECT_FALSE(engine.CreateScriptEngine(L"Function Formula_1()\r\n  Formula_1 = (\r\nEnd Function\r\n"
                                           L"Function Formula_2()\r\n  Formula_2 = 1\r\nEnd Function\r\n"));
    ASSERT_EQ(rec.Records().size(), 1u);
    const auto& box = rec.Records()[0];
    EXPECT_EQ(box.caption, L"错误");
    EXPECT_EQ(box.flags, UINT(MB_OK | MB_ICONERROR));
    auto lines = Lines(box.text);
    ASSERT_EQ(lines.size(), 6u) << "five lines, each ended by CR LF";
    EXPECT_EQ(lines[0].substr(0, 4), L"错误号:");
    EXPECT_EQ(lines[1].substr(0, 2), L"源:");
    EXPECT_EQ(lines[2].substr(0, 3), L"描述:");
    EXPECT_EQ(lines[3].substr(0, 5), L"行:2,列") << "the error is on the program's second line";
    EXPECT_EQ(lines[4].substr(0, 3), L"代码:");
    EXPECT_EQ(lines[5], L"");
    EXPECT_NE(lines[0], L"错误号:") << "the error number is shown";

    // The engine stays; every rule now fails on its own.
    EXPECT_TRUE(engine.Assigned());
    EXPECT_EQ(engine.RunScriptFunction(L"Formula_1"), L"");
    EXPECT_EQ(engine.RunScriptFunction(L"Formula_2"), L"");
    ASSERT_EQ(rec.Records().size(), 3u);
    ExpectTwoLineBox(rec.Records()[1]);
    ExpectTwoLineBox(rec.Records()[2]);
}
