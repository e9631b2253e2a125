/*
 * Checks script running, text and number parsing, path handling and a few Windows services,
 * largely through tables of inputs and expected results. For scripts, Lines and Prelude build the
 * source, RunScript runs it, and a ScopedDialogRecorder keeps the message boxes as records the
 * test can read. File tests work in a temporary folder, and failing calls are checked for the
 * error they throw as well as for its text.
 */
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <climits>
#include <optional>

#include "BrevError.h"
#include "MessageBox.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

// The last line gets its CR LF too, so the result can follow Prelude or be followed by more code
// without a separator.
std::wstring Lines(std::initializer_list<const wchar_t*> lines) {
    std::wstring s;
    for (auto l : lines) s += std::wstring(l) + L"\r\n";
    return s;
}

// Comment lines do nothing when run; they only push the code behind them down by a known number of
// lines.
std::wstring Prelude(int lines) {
    std::wstring s;
    for (int i = 0; i < lines; ++i) s += L"' prelude line\r\n";
    return s;
}

} // namespace

// The fifth argument chooses the way to the result: true calls the named procedure, false runs the
// code and then evaluates the name as an expression, here the variable `s`. Message boxes are
// allowed in these calls, so an empty record list shows that success is silent.
TEST(RunScript, RunsAProcedureOrEvaluatesAnExpression) {
    ui::ScopedDialogRecorder rec;
    EXPECT_EQ(RunScript(Lines({L"Function F()", L"  F = 2 + 3", L"End Function"}), L"VbScript", L"F", true, true, 0),
              L"5");
    EXPECT_EQ(RunScript(L"Dim s\r\ns = \"a\" & \"中\"\r\n", L"VbScript", L"s", true, false, 0), L"a中");
    EXPECT_EQ(RunScript(Lines({L"Function F()", L"  F = 1 < 2", L"End Function"}), L"VbScript", L"F", true, true, 0),
              L"True");
    EXPECT_TRUE(rec.Records().empty());
}

TEST(RunScript, ReportsTheLineOfTheUsersPart) {
    ui::ScopedDialogRecorder rec;
    // Line 3 of the user's part is line 13 of the script.
    std::wstring code = Prelude(10) + Lines({L"Function TestFormulaFunction()", L"  Dim x", L"  x = (1 + ",
                                             L"  TestFormulaFunction = x", L"End Function"});
    EXPECT_EQ(RunScript(code, L"VbScript", L"TestFormulaFunction", true, true, 10), L"BvxRunError");
    ASSERT_EQ(rec.Records().size(), 1u);
    const auto& r = rec.Records()[0];
    EXPECT_EQ(r.caption, L"错误");
    EXPECT_EQ(r.flags, UINT(MB_OK | MB_ICONERROR));
    std::wstring text = r.text;
    ASSERT_EQ(text.rfind(L"错误:", 0), 0u) << WideToUtf8(text);
    // The message has a fixed order. The source text is searched from `line` onwards, so it has to
    // come after the position.
    size_t line = text.find(L"\r\n行:3,    列:");
    ASSERT_NE(line, std::wstring::npos) << WideToUtf8(text);
    EXPECT_NE(text.find(L"\r\n代码:", line), std::wstring::npos) << WideToUtf8(text);
    EXPECT_EQ(text.substr(text.size() - 2), L"\r\n");

    // An error inside the prelude has no line of the user's part to show.
    EXPECT_EQ(RunScript(L"x = (\r\n" + Prelude(12), L"VbScript", L"F", true, true, 10), L"BvxRunError");
    // The recorder keeps collecting, so the second failure is record 1.
    ASSERT_EQ(rec.Records().size(), 2u);
    EXPECT_EQ(rec.Records()[1].text.find(L"行:"), std::wstring::npos) << WideToUtf8(rec.Records()[1].text);
}

// Syntax errors, run-time errors, missing procedures and Null results share one return text, so a
// caller cannot tell them apart by it.
TEST(RunScript, FailsQuietlyWithoutShowError) {
    ui::ScopedDialogRecorder rec;
    std::wstring code = Prelude(10) + Lines({L"Function TestFormulaFunction()", L"  Dim x", L"  x = (1 + ",
                                             L"End Function"});
    EXPECT_EQ(RunScript(code, L"VbScript", L"TestFormulaFunction", false, true, 10), L"BvxRunError");
    // A run-time error, a missing procedure and a value without text form fail the same way.
    EXPECT_EQ(RunScript(Lines({L"Function F()", L"  F = 1 / 0", L"End Function"}), L"VbScript", L"F", false, true, 0),
              L"BvxRunError");
    EXPECT_EQ(RunScript(L"Dim a\r\n", L"VbScript", L"Missing", false, true, 0), L"BvxRunError");
    EXPECT_EQ(RunScript(Lines({L"Function F()", L"  F = Null", L"End Function"}), L"VbScript", L"F", false, true, 0),
              L"BvxRunError");
    EXPECT_TRUE(rec.Records().empty());
}

TEST(TextHelpers, RightPosStripAndFileNames) {
    EXPECT_EQ(RightPos(L".", L"a.b.c"), 4);
    EXPECT_EQ(RightPos(L".", L"abc."), 4);
    EXPECT_EQ(RightPos(L".", L"abc"), 0);
    EXPECT_EQ(RightPos(L"ab", L"xxab"), 3);
    EXPECT_EQ(RightPos(L"", L"abc"), 0);

    EXPECT_EQ(StripFileExt(L"1.4.7.0"), L"1.4.7");
    EXPECT_EQ(StripFileExt(L"1"), L"");

    EXPECT_EQ(GetFileNameNoExt(L"C:\\models\\v1.2\\part.sldprt"), L"part");
    EXPECT_EQ(GetFileNameNoExt(L"C:\\models\\my.part.SLDPRT"), L"my.part");
    EXPECT_EQ(GetFileNameNoExt(L"C:\\models.d\\README"), L"");
    EXPECT_EQ(GetFileNameNoExt(L"part.sldprt"), L"part");

    EXPECT_EQ(FileAttrFlag(true), 16u);
    EXPECT_EQ(FileAttrFlag(false), 128u);
    EXPECT_EQ(TextOrDefault(L"", L"d"), L"d");
    EXPECT_EQ(TextOrDefault(L"t", L"d"), L"t");
}

// A text with n separators gives n + 1 pieces, so ";" gives two empty ones. The empty text is the
// exception and gives no piece at all.
TEST(TextHelpers, SplitStringKeepsEmptyPieces) {
    using V = std::vector<std::wstring>;
    EXPECT_EQ(SplitString(L"a;b", L";"), (V{L"a", L"b"}));
    EXPECT_EQ(SplitString(L"a;;b", L";"), (V{L"a", L"", L"b"}));
    EXPECT_EQ(SplitString(L";", L";"), (V{L"", L""}));
    EXPECT_EQ(SplitString(L"a;", L";"), (V{L"a", L""}));
    EXPECT_EQ(SplitString(L"", L";"), V{});
    EXPECT_EQ(SplitString(L"abc", L";"), V{L"abc"});
}

// Integer texts may start with blanks and a sign but must not end with a blank. Hexadecimal is
// marked by $ or 0x and may fill 32 bits, so $FFFFFFFF passes while $100000000 does not; decimal
// has to fit a signed 32-bit int.
TEST(TextHelpers, NumberTexts) {
    struct Case {
        const wchar_t* text;
        bool isInt;
    } ints[] = {
        {L" 12", true},       {L"-7", true},         {L"+7", true},          {L"$1F", true},
        {L"0x1f", true},      {L"2147483647", true}, {L"-2147483648", true}, {L"$FFFFFFFF", true},
        {L"12a", false},      {L"1.5", false},       {L"", false},           {L" ", false},
        {L"-", false},        {L"12 ", false},       {L"2147483648", false},  {L"$100000000", false},
        {L"0x", false},
    };
    for (const auto& c : ints) EXPECT_EQ(IsIntegerText(c.text), c.isInt) << WideToUtf8(c.text);

    // The value read is the one the check means: decimal digits stay decimal after leading zeros.
    struct ValueCase {
        // No value means that the text is no integer, which keeps it distinct from a real 0. $320
        // is 3 * 256 + 2 * 16 = 800, $FFFFFFFF is the bit pattern of -1, and a sign applies to
        // hexadecimal too: -$10 is -16.
        const wchar_t* text;
        std::optional<int> value;
    } values[] = {
        {L"0800", 800},        {L" 0600", 600},        {L"-010", -10},    {L"$320", 800},
        {L"0x1f", 31},         {L"$FFFFFFFF", -1},     {L"-$10", -16},    {L"-2147483648", INT_MIN},
        {L"2147483647", INT_MAX}, {L"8e2", std::nullopt}, {L"", std::nullopt}, {L"2147483648", std::nullopt},
    };
    for (const auto& c : values) EXPECT_EQ(IntegerFromText(c.text), c.value) << WideToUtf8(c.text);

    // The separator passed in is the only one accepted, so "1.5" fails with a comma. Blanks are
    // allowed on both sides here, unlike in integer texts, and an exponent needs digits.
    struct FloatCase {
        const wchar_t* text;
        wchar_t separator;
        bool isFloat;
    } floats[] = {
        {L"1.5", L'.', true},  {L" -1.5e3 ", L'.', true}, {L".5", L'.', true},   {L"3", L'.', true},
        {L"1,5", L'.', false}, {L"1,5", L',', true},       {L"1.5", L',', false}, {L"", L'.', false},
        {L"1e", L'.', false},  {L"abc", L'.', false},      {L"1.2.3", L'.', false},
    };
    for (const auto& c : floats) EXPECT_EQ(IsFloatText(c.text, c.separator), c.isFloat) << WideToUtf8(c.text);
    EXPECT_TRUE(IsFloatText(L"1.5")); // the test prefix's locale uses a point
}

TEST(TextHelpers, NewerVersionComparesPartsAsNumbers) {
    struct Case {
        const wchar_t* published;
        const wchar_t* installed;
        bool newer;
    } cases[] = {
        {L"1.4.6.147", L"1.4.6.22", true}, {L"1.4.6.22", L"1.4.6.147", false}, {L"1.4.6.22", L"1.4.6.22", false},
        {L"1.5.0.1", L"1.4.9.999", true},  {L"1.10.0.0", L"1.9.0.0", true},    {L"1.4.6", L"1.4.6.0", false},
        {L"1.4.6.1", L"1.4.6", true},      {L"2", L"10", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNewerVersion(c.published, c.installed), c.newer)
            << WideToUtf8(c.published) << " vs " << WideToUtf8(c.installed);
}

// The path to express comes first and the base folder second. Between different drives there is no
// relative path, so the result is empty. CombinePath resolves "." and ".." and gives an empty text
// when the result is too long, as with the 300 characters here.
TEST(PathHelpers, RelativeAndCombinedPaths) {
    EXPECT_EQ(GetRelativePath(L"C:\\work\\models\\top", L"C:\\work\\projects"), L"..\\models\\top");
    EXPECT_EQ(GetRelativePath(L"C:\\work\\projects\\sub", L"C:\\work\\projects"), L".\\sub");
    EXPECT_EQ(GetRelativePath(L"D:\\models", L"C:\\work"), L"");

    EXPECT_EQ(CombinePath(L"C:\\work\\projects", L"..\\models\\top"), L"C:\\work\\models\\top");
    EXPECT_EQ(CombinePath(L"C:\\work", L".\\a\\.\\b"), L"C:\\work\\a\\b");
    EXPECT_EQ(CombinePath(L"C:\\work", std::wstring(300, L'x')), L"");
}

TEST(SystemHelpers, FreePortCanBeBound) {
    int port = GetFreeTcpPort();
    ASSERT_GT(port, 0);
    // The test makes its own socket calls, so it starts Winsock itself and pairs that with
    // WSACleanup at the end.
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<u_short>(port));
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    closesocket(s);
    WSACleanup();
}

// A deleted file has no attributes left to read. A missing one raises BrevError instead of
// returning false.
TEST(SystemHelpers, DeleteToRecycleBin) {
    TempDir dir;
    std::wstring file = dir.File(L"old.txt");
    WriteFileBytes(file, "x");
    EXPECT_TRUE(DeleteToRecycleBin(file));
    EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_THROW(DeleteToRecycleBin(dir.File(L"missing.txt")), BrevError);
}

// SHFileOperation's own codes are no system error codes: 0x7C read as one is "The system call
// level is not correct".
TEST(SystemHelpers, FileOperationCodesHaveTheirOwnTexts) {
    // Codes with a text of their own show it with the code in hexadecimal; 0x77 stands for those
    // without one and gets the general text. Codes that are real system errors, such as
    // ERROR_ACCESS_DENIED, keep the system's wording.
    struct Case {
        int code;
        std::wstring want;
    } cases[] = {
        {0x7C, L"源文件不存在或路径无效（0x7C）"},
        {0x75, L"操作已取消（0x75）"},
        {0x78, L"没有访问源文件的权限（0x78）"},
        {0x402, L"路径无效（0x402）"},
        {0x10000, L"目标出错（0x10000）"},
        {0x77, L"文件操作失败（0x77）"},
        {ERROR_ACCESS_DENIED, SystemErrorText(ERROR_ACCESS_DENIED)},
        {ERROR_FILE_NOT_FOUND, SystemErrorText(ERROR_FILE_NOT_FOUND)},
    };
    for (const auto& c : cases) EXPECT_EQ(FileOperationErrorText(c.code), c.want) << c.code;
    TempDir dir;
    try {
        DeleteToRecycleBin(dir.File(L"missing.txt"));
        ADD_FAILURE() << "a missing file is no success";
    } catch (const BrevError& e) {
        // Rules out the misread system text without fixing which code Windows reports for a
        // missing file.
        EXPECT_NE(e.Text(), SystemErrorText(0x7C)) << WideToUtf8(e.Text());
        EXPECT_FALSE(e.Text().empty());
    }
}

// A drive root keeps its backslash, since "C:" alone would mean the drive's current folder. A dot
// in a folder name starts no extension, and an extension includes its dot and keeps its case.
// ReplaceNoCase replaces each occurrence, so both part1 and PART1 become P9.
TEST(PathHelpers, SplitPathsAsTheDelphiRunTimeDoes) {
    EXPECT_EQ(ExtractFileDir(L"C:\\a\\b.sldprt"), L"C:\\a");
    EXPECT_EQ(ExtractFileDir(L"C:\\b.sldprt"), L"C:\\");
    EXPECT_EQ(ExtractFileDir(L"b.sldprt"), L"");
    EXPECT_EQ(ExtractFileName(L"C:\\a\\b.sldprt"), L"b.sldprt");
    EXPECT_EQ(ExtractFileExt(L"C:\\a.v2\\Plate.SLDPRT"), L".SLDPRT");
    EXPECT_EQ(ExtractFileExt(L"C:\\a.v2\\Plate"), L"");
    EXPECT_EQ(IncludeTrailingBackslash(L"C:\\out"), L"C:\\out\\");
    EXPECT_EQ(IncludeTrailingBackslash(L"C:\\out\\"), L"C:\\out\\");
    EXPECT_EQ(Trim(L" \t支架 \r\n"), L"支架");
    EXPECT_EQ(LowerCase(L"Part1.SLDPRT"), L"part1.sldprt");
    EXPECT_EQ(ReplaceNoCase(L"part1<2> PART1", L"Part1", L"P9"), L"P9<2> P9");
}
