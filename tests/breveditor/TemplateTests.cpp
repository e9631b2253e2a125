/*
 * Runs small VBScript functions behind the two templates stored in breveditor.dll and compares the
 * text they return. RunAfter joins a template with the test's code and calls F through RunScript,
 * so each script has to define F and give it a value with a text form. The checks cover JSON
 * output and escaping, the jsCore container, reading a recordset, and the classes found in just
 * one of the templates. A script that fails returns RunScript's error text, which then shows up in
 * the failed comparison.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "ScriptTestSupport.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

// Runs `code` after the template and returns the value of the function F.
std::wstring RunAfter(const wchar_t* templateName, const std::wstring& code) {
    // The template goes first because the code uses its functions and because VBSCode opens with
    // Option Explicit, which VBScript accepts only ahead of other statements. That also obliges
    // the test code to declare its variables. The last arguments mean: no message box, call F as a
    // procedure, and no lines to subtract from error positions.
    return RunScript(TemplateText(templateName) + code, L"VbScript", L"F", false, true, 0);
}

} // namespace

// The second script covers arrays with two dimensions. Dim m(1, 2) gives upper bounds, so there
// are 2 rows of 3 values, and i * 10 + j makes each place recognisable: m(1, 2) is 12, the last
// number of the second row. An empty Array() has to come out as [].
TEST(ScriptTemplate, ToJsonOfNestedValues) {
    EXPECT_EQ(RunAfter(L"VBSTemp", NestedValuesScript()),
              kNestedValuesJson);
    EXPECT_EQ(RunAfter(L"VBSTemp", Lines({L"Function F()", L"    Dim m(1, 2), i, j", L"    For i = 0 To 1",
                                     L"        For j = 0 To 2", L"            m(i, j) = i * 10 + j", L"        Next",
                                     L"    Next", L"    F = toJSON(m) & toJSON(Array())", L"End Function"})),
              L"[[0,1,2],[10,11,12]][]");
}

TEST(ScriptTemplate, TextHelpersAndConstants) {
    EXPECT_EQ(RunAfter(L"VBSTemp", Lines({L"Function F()", L"    Dim o", L"    Set o = jsObject()",
                                     L"    o(\"a\") = \"say \"\"hi\"\"\"",
                                     L"    F = toJSON(o) & \"|\" & toStr(o) & \"|\" & CompConfig(\"Long\") & \"|\" & Pi",
                                     L"End Function"})),
              // Texts inside JSON are escaped as JSON requires; toStr is that JSON inside a JSON string.
              L"{\"a\":\"say \\\"hi\\\"\"}|{\\\"a\\\":\\\"say \\\\\\\"hi\\\\\\\"\\\"}|<CompConfig>Long</CompConfig>|3.1415926");
    // Read the end of the expected text as two constants joined: JSON_OBJECT is 0 and JSON_ARRAY
    // is 1.
    EXPECT_EQ(RunAfter(L"VBSTemp", Lines({L"Function F()", L"    F = Suppress & Unsuppress & JSON_OBJECT & JSON_ARRAY",
                                     L"End Function"})),
              L"<Suppress>True</Suppress><Suppress>False</Suppress>01");
    // Round with digits is not everywhere: compare scaled integers.
    EXPECT_EQ(RunAfter(L"VBSTemp", Lines({L"Function F()",
                                     L"    F = CLng(Cotan(Pi / 4) * 1000) & \",\" & CLng(Arcsin(0.5) * 10000) & \",\" & "
                                     L"CLng(Arccos(0.5) * 10000)",
                                     L"End Function"})),
              L"1000,5236,10472");
    EXPECT_EQ(RunAfter(L"VBSTemp", Lines({L"Function F()", L"    Dim o", L"    Set o = jsObject()",
                                     L"    F = o.jsEncode(\"a\"\"/\\\" & vbTab & vbCrLf & Chr(1) & \"z\")",
                                     L"End Function"})),
              L"a\\\"\\/\\\\\\t\\r\\n\\u0001z");
}

// Every quote, backslash and control character of a text is escaped, in values and in keys,
// by both templates; texts without them and characters beyond ASCII pass as they are.
TEST(ScriptTemplate, JsonTextEscapesWhatJsonRequires) {
    // `text` is quoted twice, once for C++ and once for VBScript: the script sees "say ""hi""",
    // whose value is say "hi". `json` is the escaped text alone, without the quotes that toJSON
    // puts around it.
    struct Case {
        const wchar_t* text; // a VBScript expression
        const wchar_t* json;
    };
    const Case cases[] = {
        {L"\"Frame 250\"", L"Frame 250"},
        {L"\"\"", L""},
        {L"Null", L""},
        {L"12.5", L"12.5"},
        {L"\"钢板 Q235\"", L"钢板 Q235"},
        {L"\"say \"\"hi\"\"\"", L"say \\\"hi\\\""},
        {L"\"C:\\m\\a.sldprt\"", L"C:\\\\m\\\\a.sldprt"},
        {L"\"\\\"\"\"", L"\\\\\\\""},
        {L"\"a\" & vbCrLf & \"b\" & vbLf & vbCr", L"a\\r\\nb\\n\\r"},
        {L"vbTab & Chr(8) & Chr(12)", L"\\t\\b\\f"},
        {L"Chr(0) & Chr(1) & Chr(27) & Chr(31)", L"\\u0000\\u0001\\u001B\\u001F"},
        {L"\"x\" & Chr(127) & \"/\"", L"x\x7f/"},
        {L"\"\"\"\" & Chr(11) & \"\\\" & vbLf & \"ok\"", L"\\\"\\u000B\\\\\\nok"},
    };
    // The same cases run behind each template, so a change to JsonText in one of them has to be
    // made in the other; the trace names the template and the expression that failed.
    for (const wchar_t* name : {L"VBSTemp", L"VBSCode"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::wstring(name) + L": " + c.text);
            EXPECT_EQ(RunAfter(name, Lines({L"Function F()"}) + L"    F = JsonText(" + c.text + L")\r\n" +
                                         Lines({L"End Function"})),
                      c.json);
        }
        // Keys and values inside toJSON, and toStr's JSON inside a JSON string.
        EXPECT_EQ(RunAfter(name, Lines({L"Function F()", L"    Dim o", L"    Set o = jsObject()",
                                         L"    o(\"a\"\"b\" & vbLf) = \"c:\\d\" & vbTab", L"    o(\"plain\") = \"text\"",
                                         L"    F = toJSON(o) & \"|\" & toStr(o)", L"End Function"})),
                  L"{\"a\\\"b\\n\":\"c:\\\\d\\t\",\"plain\":\"text\"}|"
                  L"{\\\"a\\\\\\\"b\\\\n\\\":\\\"c:\\\\\\\\d\\\\t\\\",\\\"plain\\\":\\\"text\\\"}");
    }
}

// In the first script the automatic keys are 0 for 10, 1 for 20 and 2 for `o`. `a` holds `o`
// itself and shows the later k = 2, while the clone made before that keeps k = 1 and the removed
// 10. Count stays 3 although Remove leaves two entries, so it must not be taken for the number of
// entries present. In the second script the refused Set raises error 13, VBScript's type mismatch,
// and adds nothing to the collection.
TEST(ScriptTemplate, JsCoreEntriesAndErrors) {
    // Null keys append; reading a Null key gives the last automatic entry; Clone is deep.
    EXPECT_EQ(RunAfter(L"VBSTemp", Lines({L"Function F()", L"    Dim a, o, c", L"    Set a = jsArray()", L"    a(Null) = 10",
                                     L"    a(Null) = 20", L"    Set o = jsObject()", L"    o(\"k\") = 1",
                                     L"    Set a(Null) = o", L"    Set c = a.Clone", L"    o(\"k\") = 2",
                                     L"    a.Remove 0", L"    F = a(Null)(\"k\") & \"|\" & a.jsString & \"|\" & "
                                     L"c.jsString & \"|\" & a.Count",
                                     L"End Function"})),
              L"2|[20,{\"k\":2}]|[10,20,{\"k\":1}]|3");
    // Only jsCore objects go in by Set.
    EXPECT_EQ(RunAfter(L"VBSTemp", Lines({L"Function F()", L"    Dim o", L"    Set o = jsObject()", L"    On Error Resume Next",
                                     L"    Set o(\"d\") = CreateObject(\"Scripting.Dictionary\")",
                                     L"    F = Err.Number & \"|\" & Err.Source & \"|\" & Left(Err.Description, 8) & "
                                     L"\"|\" & o.Collection.Count",
                                     L"End Function"})),
              L"13|class: class|Error: '|0");
    // Clean drops `k` and `j` but not the QuotedVars setting: `m`, added afterwards, is still
    // written without quotes around its key.
    EXPECT_EQ(RunAfter(L"VBSTemp", Lines({L"Function F()", L"    Dim o", L"    Set o = jsObject()", L"    o.QuotedVars = False",
                                     L"    o(\"k\") = 1", L"    o(\"j\") = 2", L"    o.Clean",
                                     L"    o(\"m\") = \"v\"", L"    F = o.jsString", L"End Function"})),
              L"{m:\"v\"}");
}

TEST(ScriptTemplate, QueryToJsonReadsEveryRow) {
    // Stand-ins with the members of an ADO connection, recordset and field.
    const std::wstring fakes = Lines({
        L"Class FakeField", L"    Public Name", L"    Public Value", L"End Class",
        L"Function NewField(n, v)", L"    Set NewField = New FakeField", L"    NewField.Name = n",
        L"    NewField.Value = v", L"End Function",
        L"Class FakeRs", L"    Public Rows", L"    Public Index", L"    Public BOF",
        L"    Public Property Get EOF", L"        EOF = Index > UBound(Rows)", L"    End Property",
        L"    Public Property Get Fields", L"        Fields = Rows(Index)", L"    End Property",
        L"    Public Sub MoveNext", L"        Index = Index + 1", L"    End Sub", L"End Class",
        L"Class FakeConn", L"    Public LastSql", L"    Public Function Execute(sql)", L"        LastSql = sql",
        L"        Set Execute = New FakeRs", L"        Execute.BOF = False", L"        Execute.Index = 0",
        L"        Execute.Rows = Array(Array(NewField(\"id\", 1), NewField(\"name\", \"a\")), "
        L"Array(NewField(\"id\", 2), NewField(\"name\", Null)))",
        L"    End Function", L"End Class",
    });
    // A Null field must appear as null and not be left out, and LastSql shows that the query text
    // reached the connection unchanged.
    EXPECT_EQ(RunAfter(L"VBSTemp", fakes + Lines({L"Function F()", L"    Dim c", L"    Set c = New FakeConn",
                                             L"    F = toJSON(QueryToJSON(c, \"SELECT id, name FROM t\")) & \"|\" & "
                                             L"c.LastSql",
                                             L"End Function"})),
              L"[{\"id\":1,\"name\":\"a\"},{\"id\":2,\"name\":null}]|SELECT id, name FROM t");
}

// `multi` is still False before anything has been added. Values keep their type, so the number 2
// is written bare and the text "1" in quotes. After clear the object is empty and can be filled
// again.
TEST(ScriptTemplate, ConfigsObjectCollectsPerConfigurationValues) {
    EXPECT_EQ(RunAfter(L"VBSTemp", Lines({L"Function F()", L"    Dim c", L"    Set c = New ConfigsObject",
                                     L"    F = c.JSON", L"    If c.multi = False Then F = F & \"|single\"", L"    c.add \"Default\", \"A\"",
                                     L"    c.add \"Long\", 2", L"    F = F & \"|\" & c.JSON", L"    c.clear",
                                     L"    F = F & \"|\" & c.JSON", L"    c.add \"X\", \"1\"",
                                     L"    F = F & \"|\" & c.JSON", L"End Function"})),
              L"{}|single|{\"Default\":\"A\",\"Long\":2}|{}|{\"X\":\"1\"}");
}

// HtmlObject writes different members depending on `input`. As INPUT, its default, it leaves out
// `text`, which reads bvxdef until set. As SELECT it adds `text` and `list`, where the list is
// JSON stored as a string and therefore has its quotes escaped. clear empties the list, the value
// and the text but keeps `disabled`. True and "None" come out as the lower-case texts "true" and
// "none".
TEST(ScriptTemplate, PreludeForControlScripts) {
    std::wstring code = TemplateText(L"VBSCode");
    // With a start position of 0, rfind can match only at the beginning, which makes this a test
    // for a prefix.
    ASSERT_EQ(code.rfind(L"Option Explicit\r\nDim conn\r\nConst JSON_OBJECT = 0\r\n", 0), 0u);
    // The two templates must stay apart: the suppress and configuration helpers are absent from
    // VBSCode, and HtmlObject is absent from VBSTemp.
    EXPECT_EQ(code.find(L"Suppress"), std::wstring::npos);
    EXPECT_EQ(code.find(L"CompConfig"), std::wstring::npos);
    EXPECT_EQ(code.find(L"ConfigsObject"), std::wstring::npos);
    EXPECT_EQ(TemplateText(L"VBSTemp").find(L"HtmlObject"), std::wstring::npos);

    // A text box: only what the script set.
    EXPECT_EQ(RunAfter(L"VBSCode", Lines({L"Function F()", L"    Dim o", L"    Set o = New HtmlObject",
                                     L"    F = o.JSON & \"|\" & o.input & \"|\" & o.value & \"|\" & o.text",
                                     L"    o.value = \"12\"", L"    o.disabled = True", L"    o.display = \"None\"",
                                     L"    o.text = \"ignored for a text box\"", L"    F = F & \"|\" & o.JSON",
                                     L"End Function"})),
              L"{}|INPUT||bvxdef|{\"value\":\"12\",\"disabled\":\"true\",\"display\":\"none\"}");
    // A select: value, text and the option list as a string.
    EXPECT_EQ(RunAfter(L"VBSCode", Lines({L"Function F()", L"    Dim o", L"    Set o = New HtmlObject",
                                     L"    o.input = \"SELECT\"", L"    o.add \"A\", \"1\"", L"    o.add \"B\", \"2\"",
                                     L"    o.value = \"2\"", L"    o.text = \"B\"", L"    o.disabled = False",
                                     L"    F = o.JSON", L"    o.clear", L"    o.add \"C\", \"3\"",
                                     L"    F = F & \"|\" & o.value & \"|\" & o.JSON", L"End Function"})),
              L"{\"value\":\"2\",\"text\":\"B\",\"list\":\"{\\\"A\\\":\\\"1\\\",\\\"B\\\":\\\"2\\\"}\",\"disabled\":"
              L"\"false\"}||{\"value\":\"\",\"text\":\"\",\"list\":\"{\\\"C\\\":\\\"3\\\"}\",\"disabled\":\"false\"}");
}
