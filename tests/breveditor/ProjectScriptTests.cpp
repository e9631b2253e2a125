/*
 * Checks the VBScript program assembled from a project file, both as exact text and by running it
 * in the script engine. The expected text follows the order of assembly: template, page variables,
 * the project's own program, a Dim for each dimension field, then one function per usable rule.
 * Rows for files and rules are inserted directly with SQL, so a test controls the ids that end up
 * in the function names. One prepared set of rules serves the tests of order, of leaving a rule
 * out and of running the result.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "ScriptTestSupport.h"
#include "TestProject.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

// Each line gets a CR LF, the last one too. An empty entry therefore gives a lone line break,
// which is what a project with an empty program adds.
std::wstring Lines(std::initializer_list<std::wstring> lines) {
    std::wstring s;
    for (const auto& l : lines) s += l + L"\r\n";
    return s;
}

struct Project : TestProject {
    Project() : TestProject(L"demo") {}
    // Marks a file as chosen; rules for files not in this table get no function.
    void AddFile(const std::wstring& assembly) {
        auto c = Open();
        c.Execute(L"INSERT INTO AssemblyType (AssemblyType) VALUES (?)", assembly);
    }
    void AddRule(int id, const std::wstring& type, const std::wstring& formula, const std::wstring& assembly,
                 const std::wstring& field = L"") {
        auto c = Open();
        c.Execute(L"INSERT INTO OutputData (OutputRuleId, Type, Formula, AssemblyName, FieldName) VALUES (?, ?, ?, ?, ?)",
                  id, type, formula, assembly, field);
    }
};

// A project with one rule of every kind, plus rules that get no function.
struct RuleProject : Project {
    // The program sets k to 1, and the formulas below use it: rule 6 gives "A-1" and rule 7 gives
    // 2.5.
    RuleProject() {
        brev::SetProjectProgram(L"Dim k\r\nk = 1", path);
        AddFile(L"top.SLDASM");
        AddRule(5, L"Custom Property", L"Result = 5", L"top.SLDASM");
        AddRule(6, L"File Name", L"Result = \"A-\" & k", L"top.SLDASM");
        AddRule(7, L"Dimension", L"Result = 2.5 * k", L"top.SLDASM", L"L1");
        AddRule(8, L"Configuration", L"Result = \"Long\"", L"TOP.sldasm"); // the file names match without case
        AddRule(9, L"Mystery", L"Result = 1", L"top.SLDASM");
        AddRule(10, L"Dimension", L"Result = 3", L"other.SLDPRT", L"L2"); // file not chosen
        AddRule(11, L"dimension", L"Result = 4", L"top.SLDASM", L"L3");  // types compare exactly
    }
};

// This type returns a JSON object instead of a bare value. Configs.JSON goes in without quotes
// because it is already an object; the other parts are escaped texts. VBScript ignores case, so
// config and delconfig are the variables declared as Config and DelConfig.
const std::wstring kCustomProperty5 = Lines({
    L"Function Formula_5()",
    L"Dim Result,Config,Configs,DelConfig",
    L"Config = \"\"",
    L"Set Configs = new ConfigsObject",
    L"DelConfig = \"\"",
    L"Result = 5",
    L"Formula_5= \"{\"\"config\"\":\"\"\" & JsonText(config) & \"\"\",\"\"configs\"\":\" & Configs.JSON & "
    L"\",\"\"delconfig\"\":\"\"\" & JsonText(delconfig) & \"\"\",\"\"FieldValue\"\":\"\"\" & JsonText(Result) & \"\"\"}\"",
    L"Set Configs = nothing",
    L"End Function",
});
const std::wstring kFileName6 =
    Lines({L"Function Formula_6()", L"Dim Result,Config,Configs", L"Result = \"A-\" & k", L"Formula_6 = Result",
           L"End Function"});
// A dimension rule also gets an assignment after its function. It runs when the script is loaded
// and puts the result into the field's variable, which is declared further up.
const std::wstring kDimension7 = Lines({L"Function Formula_7()", L"Dim Result,Config,Configs", L"Result = 2.5 * k",
                                        L"Formula_7 = Result", L"End Function", L"L1= Formula_7"});
const std::wstring kConfiguration8 =
    Lines({L"Function Formula_8()", L"Dim Result,Config,Configs", L"Result = \"Long\"", L"Formula_8 = Result",
           L"End Function"});

// Texts with quotes, backslashes and line breaks (inch marks, Windows paths) reach the run
// whole: every text of a Custom Property rule's JSON is escaped as JSON requires.
TEST(ProjectScript, CustomPropertyTextsArriveWholeAsJson) {
    Project p;
    p.AddFile(L"top.SLDASM");
    p.AddRule(5, L"Custom Property",
              L"Result = \"PIPE 1/2\"\"\" & vbCrLf & \"D:\\std\\bolt\" & vbTab & \"/end\"\r\n"
              L"Config = \"Cfg \"\"A\"\"\"\r\n"
              L"DelConfig = \"C:\\old\"",
              L"top.SLDASM");
    // The second value is a number, to show that it stays 25 in the JSON and does not become "25".
    // Result is never set here, so FieldValue comes out as an empty text.
    p.AddRule(6, L"Custom Property",
              L"Configs.add \"Long \"\"L\"\"\", \"3/4\"\" \\ x\"\r\nConfigs.add \"Default\", 25", L"top.SLDASM");
    std::wstring script = brev::BuildProjectScript(L"{}", p.path).script;

    auto parsed = [&](const wchar_t* function) {
        std::string text = WideToUtf8(RunScript(script, L"VBScript", function, false, true, 0));
        // The last argument turns exceptions off: text that does not parse gives a value that is
        // not an object, and the check below then prints the text. The ordered type keeps the
        // members in the order they were added.
        nlohmann::ordered_json j = nlohmann::ordered_json::parse(text, nullptr, false);
        EXPECT_TRUE(j.is_object()) << text;
        return j;
    };
    nlohmann::ordered_json five = parsed(L"Formula_5");
    EXPECT_EQ(five["FieldValue"], "PIPE 1/2\"\r\nD:\\std\\bolt\t/end");
    EXPECT_EQ(five["config"], "Cfg \"A\"");
    EXPECT_EQ(five["delconfig"], "C:\\old");
    nlohmann::ordered_json six = parsed(L"Formula_6");
    EXPECT_EQ(six["configs"].dump(), "{\"Long \\\"L\\\"\":\"3/4\\\" \\\\ x\",\"Default\":25}");
    EXPECT_EQ(six["FieldValue"], "");
}

} // namespace

TEST(ProjectScript, TemplateIsAnsiTextWithCrLfStoredAsLevel9Zlib) {
    std::string raw;
    std::wstring tpl = TemplateText(L"VBSTemp", &raw);
    // The second parameter receives the bytes as stored, which begin with the zlib header for the
    // highest level.
    EXPECT_EQ(raw.substr(0, 2), "\x78\xDA");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It also means the text does not begin with a line feed, so reading the character at i - 1 in
    // the loop stays in range.
    ASSERT_EQ(tpl.rfind(L"Option Explicit\r\nConst Suppress = \"<Suppress>True</Suppress>\"\r\n", 0), 0u);
    EXPECT_EQ(tpl.substr(tpl.size() - 2), L"\r\n");
    for (size_t i = 0; i < tpl.size(); ++i) {
        if (tpl[i] == L'\n') {
            ASSERT_EQ(tpl[i - 1], L'\r') << "bare line feed at " << i;
        }
        ASSERT_LT(tpl[i], 128) << "not ASCII at " << i;
    }
}

TEST(ProjectScript, EmptyProjectIsTheTemplateAndOneEmptyLine) {
    Project p;
    auto s = brev::BuildProjectScript(L"{}", p.path);
    // The empty program still contributes its line ending.
    EXPECT_EQ(s.script, TemplateText(L"VBSTemp") + L"\r\n");
    EXPECT_TRUE(s.hasProjInfo);
    EXPECT_EQ(s.mainFile, L"C:\\models\\top.SLDASM");
    EXPECT_EQ(s.relativePath, L"");
}

TEST(ProjectScript, PageVariablesBecomeDeclaredAssignments) {
    Project p;
    // The type is compared exactly, so "Num" is treated as text and 3 comes out quoted. An empty
    // number becomes 0, a quote inside a text is doubled, and blanks survive in a text but not in
    // a number. Additional members such as edttype have no effect.
    const std::wstring vars =
        L"{\"c1\":{\"varname\":\"x\",\"varvalue\":\"2.5\",\"vartype\":\"num\",\"edttype\":\"text\"},"
        L"\"c2\":{\"varname\":\"y\",\"varvalue\":\"\",\"vartype\":\"num\"},"
        L"\"c3\":{\"varname\":\"s\",\"varvalue\":\"a\\\"b\",\"vartype\":\"text\",\"varelement\":\"x\"},"
        L"\"c4\":{\"varname\":\"n\",\"varvalue\":\"3\",\"vartype\":\"Num\"},"
        L"\"c5\":{\"varname\":\"e\",\"varvalue\":\"\",\"vartype\":\"text\"},"
        L"\"c6\":{\"varname\":\"b\",\"varvalue\":\" \\t \",\"vartype\":\"num\"},"
        L"\"c7\":{\"varname\":\"p\",\"varvalue\":\"5.\",\"vartype\":\"num\"},"
        L"\"c8\":{\"varname\":\"t\",\"varvalue\":\"  \",\"vartype\":\"text\"}}";
    auto s = brev::BuildProjectScript(vars, p.path);
    // A number of blanks only is empty, 0; "5." is the program's own 5.
    EXPECT_EQ(s.script, TemplateText(L"VBSTemp") + Lines({L"Dim x", L"x=2.5", L"Dim y", L"y=0", L"Dim s",
                                                          L"s=\"a\"\"b\"", L"Dim n", L"n=\"3\"", L"Dim e", L"e=\"\"",
                                                          L"Dim b", L"b=0", L"Dim p", L"p=5.", L"Dim t", L"t=\"  \"",
                                                          L""}));
}

TEST(ProjectScript, UnusableVariableListsAreSkipped) {
    Project p;
    // The same result as an empty variable list: unusable input adds no line and raises no error.
    const std::wstring empty = TemplateText(L"VBSTemp") + L"\r\n";
    // Names must be plain identifiers because they are written into the program as code. A colon
    // separates statements in VBScript, so "x=1:y" would otherwise add one.
    for (const wchar_t* vars : {
             L"", L"not json", L"[1,2]", L"\"text\"", L"{\"c1\":5}",
             L"{\"c1\":{\"varvalue\":\"1\",\"vartype\":\"num\"}}",                   // no varname
             L"{\"c1\":{\"varname\":\"x\",\"vartype\":\"num\"}}",                    // no varvalue
             L"{\"c1\":{\"varname\":\"x\",\"varvalue\":\"1\"}}",                     // no vartype
             L"{\"c1\":{\"varname\":\"x\",\"varvalue\":null,\"vartype\":\"num\"}}",  // not a text
             L"{\"c1\":{\"varname\":\"x=1:y\",\"varvalue\":\"1\",\"vartype\":\"num\"}}", // not a name
             L"{\"c1\":{\"varname\":\"1x\",\"varvalue\":\"1\",\"vartype\":\"num\"}}",
         })
        EXPECT_EQ(brev::BuildProjectScript(vars, p.path).script, empty) << WideToUtf8(vars);

    // The usable members of a mixed list stay; a number counts as its text.
    auto s = brev::BuildProjectScript(
        L"{\"a\":{\"varname\":\"ok\",\"varvalue\":7,\"vartype\":\"num\"},\"b\":{\"varname\":\"bad name\","
        L"\"varvalue\":\"1\",\"vartype\":\"num\"}}",
        p.path);
    // The JSON number 7 is written like the text "7". The other member is dropped because its name
    // contains a space.
    EXPECT_EQ(s.script, TemplateText(L"VBSTemp") + Lines({L"Dim ok", L"ok=7", L""}));
}

TEST(ProjectScript, RuleFunctionsByType) {
    RuleProject p;
    // L2 is declared although its rule belongs to a file that is not chosen and gets no function.
    // L3 is not, because its type is written in lower case.
    std::wstring expected = TemplateText(L"VBSTemp") + Lines({L"Dim k", L"k = 1", L"Dim L1", L"Dim L2"}) +
                            kCustomProperty5 + kFileName6 + kDimension7 + kConfiguration8;
    EXPECT_EQ(brev::BuildProjectScript(L"{}", p.path).script, expected);
}

TEST(ProjectScript, FormulaTestLeavesOutExactlyOneRuleAndUsesStoredVariables) {
    RuleProject p;
    // The formula test takes no variable list as an argument, so it reads the one saved in the
    // project.
    brev::SetProjectUIVars(L"{\"w\":{\"varname\":\"W\",\"varvalue\":\"12\",\"vartype\":\"num\"}}", p.path);
    std::wstring head = TemplateText(L"VBSTemp") + Lines({L"Dim W", L"W=12", L"Dim k", L"k = 1", L"Dim L1", L"Dim L2"});
    // Leaving out rule 7 also drops its assignment to L1, but the declaration stays, so other
    // formulas can still name the variable under Option Explicit.
    EXPECT_EQ(brev::BuildFormulaTestScript(7, p.path), head + kCustomProperty5 + kFileName6 + kConfiguration8);
    EXPECT_EQ(brev::BuildFormulaTestScript(5, p.path), head + kFileName6 + kDimension7 + kConfiguration8);
    // No rule has id 999, so nothing is left out.
    EXPECT_EQ(brev::BuildFormulaTestScript(999, p.path),
              head + kCustomProperty5 + kFileName6 + kDimension7 + kConfiguration8);
}

TEST(ProjectScript, WithoutProjectRowNoCodeAndTheOutTextsStayUnset) {
    Project p;
    brev::SetProjectUIVars(L"{\"w\":{\"varname\":\"W\",\"varvalue\":\"12\",\"vartype\":\"num\"}}", p.path);
    // The saved variables are stored in this row and go with it. That is why the last check finds
    // the bare template, while the first call still declares x from the list passed in.
    p.Open().Exec(L"DELETE FROM ProjInfo");
    VARIANT script;
    VariantInit(&script);
    // A recognisable starting value shows that the call leaves both pointers alone when there is
    // no row to read them from.
    const wchar_t* mainFile = L"caller's";
    const wchar_t* relativePath = L"caller's";
    VARIANT vars;
    VariantInit(&vars);
    vars.vt = VT_BSTR;
    vars.bstrVal = SysAllocString(L"{\"c\":{\"varname\":\"x\",\"varvalue\":\"1\",\"vartype\":\"num\"}}");
    ASSERT_EQ(BuildProjectScript(&vars, p.path.c_str(), &script, &mainFile, &relativePath), S_OK);
    // No line break follows the variables: without a project row there is no program text, not
    // even an empty one.
    EXPECT_EQ(std::wstring(script.bstrVal), TemplateText(L"VBSTemp") + Lines({L"Dim x", L"x=1"}));
    EXPECT_STREQ(mainFile, L"caller's");
    EXPECT_STREQ(relativePath, L"caller's");
    VariantClear(&script);
    VariantClear(&vars);
    EXPECT_EQ(brev::BuildFormulaTestScript(1, p.path), TemplateText(L"VBSTemp"));
}

TEST(ProjectScript, FailsWhenTheProjectCannotBeRead) {
    TempDir dir;
    WriteFileBytes(dir.File(L"bad.bvx"), std::string(4096, 'x'));
    // An unreadable file must raise an error, unlike a missing row, which still gives a script.
    EXPECT_THROW(brev::BuildProjectScript(L"{}", dir.File(L"bad.bvx")), BrevError);
    EXPECT_THROW(brev::BuildFormulaTestScript(1, dir.File(L"bad.bvx")), BrevError);
}

TEST(ProjectScript, AssembledProgramRunsInTheScriptControl) {
    RuleProject p;
    std::wstring script =
        brev::BuildProjectScript(L"{\"c\":{\"varname\":\"t\",\"varvalue\":\"x\",\"vartype\":\"text\"}}", p.path).script;
    // The formula's number 5 arrives as the text "5", and a rule that adds no configurations gives
    // an empty object.
    EXPECT_EQ(RunScript(script, L"VBScript", L"Formula_5", false, true, 0),
              L"{\"config\":\"\",\"configs\":{},\"delconfig\":\"\",\"FieldValue\":\"5\"}");
    EXPECT_EQ(RunScript(script, L"VBScript", L"Formula_6", false, true, 0), L"A-1");
    EXPECT_EQ(RunScript(script, L"VBScript", L"Formula_8", false, true, 0), L"Long");
    // Loading runs the top-level statements: the dimension's field holds its rule's value.
    EXPECT_EQ(RunScript(script, L"VBScript", L"L1 & \"|\" & t", false, false, 0), L"2.5|x");
    // Rule 9 has an unknown type and so no function; calling it returns this marker text instead
    // of throwing.
    EXPECT_EQ(RunScript(script, L"VBScript", L"Formula_9", false, true, 0), L"BvxRunError");
}
