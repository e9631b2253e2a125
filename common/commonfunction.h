#pragma once
// String, path, file, socket and script helpers shared by the suite's programs.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
std::string WideToAnsi(std::wstring_view wide); // the system's ANSI code page
std::wstring AnsiToWide(std::string_view ansi);
// A text file's bytes as text: UTF-16LE or UTF-8 by their byte-order mark, else the ANSI code page.
std::wstring DecodeTextBytes(const std::string& bytes);

// Runs VBScript (or another script language) in a new Script Control and returns the value
// of Name as text: with UseRun the procedure Name of Code, otherwise the expression Name after
// Code ran as statements. Any failure gives "BvxRunError"; with ShowError the control's error
// details are shown, the line counted from the end of LineOffset lines of prelude.
// Throws BrevError when the Script Control cannot be created. The thread must have COM.
std::wstring RunScript(const std::wstring& code, const std::wstring& language, const std::wstring& name,
                       bool showError, bool useRun, int lineOffset);
inline constexpr wchar_t kRunError[] = L"BvxRunError";

// The system's text for an error code (GetLastError, HRESULT).
std::wstring SystemErrorText(DWORD code);

// The Script Control's Error object, each property as text; the line counts from 1 over the
// whole code.
struct ScriptError {
    std::wstring number, source, description, line, column, text;
};

// RunScript without the message: the result, and on failure the error details it would show
// and the failure they come from.
struct ScriptOutcome {
    std::wstring result;
    std::wstring errorText;
    ScriptError error;
};
ScriptOutcome EvaluateScript(const std::wstring& code, const std::wstring& language, const std::wstring& name,
                             bool useRun, int lineOffset);

int RightPos(std::wstring_view sub, std::wstring_view s); // 1-based; 0 when absent or Sub empty
std::wstring StripFileExt(const std::wstring& s);         // up to the last "."; empty without one
std::wstring GetFileNameNoExt(const std::wstring& path);  // empty for a name without extension
DWORD FileAttrFlag(bool isFolder);
// Relative path from Base to Target, both taken as folders; empty when there is none
// (another drive).
std::wstring GetRelativePath(const std::wstring& target, const std::wstring& base);
std::wstring CombinePath(const std::wstring& base, const std::wstring& relative); // empty on failure
// Whole text is a 32-bit integer: leading blanks, optional sign, decimal digits, or
// hexadecimal digits after "$" or "0x".
bool IsIntegerText(std::wstring_view s);
// The value of a text that IsIntegerText accepts: decimal digits are decimal, leading zeros
// included; nothing for any other text.
std::optional<int> IntegerFromText(std::wstring_view s);
// Whole text is a number with the user's decimal separator (blanks around it allowed).
bool IsFloatText(std::wstring_view s);
bool IsFloatText(std::wstring_view s, wchar_t decimalSeparator);
// Pieces between delimiters; the text after the last delimiter is always a piece. Empty S: none.
std::vector<std::wstring> SplitString(const std::wstring& s, const std::wstring& delimiter);
int GetFreeTcpPort(); // 0 when no port could be bound
// Moves a file or folder to the recycle bin; throws BrevError with FileOperationErrorText.
bool DeleteToRecycleBin(const std::wstring& path);
// The text of a result of SHFileOperation: its own codes by their meaning, system codes by the
// system's text.
std::wstring FileOperationErrorText(int code);
std::wstring TextOrDefault(const std::wstring& text, const std::wstring& defaultValue);
// Dotted versions compared numerically part by part; a missing part counts as 0.
bool IsNewerVersion(const std::wstring& published, const std::wstring& installed);

// Text and path helpers in the manner of the Delphi run-time library.
std::wstring Trim(std::wstring_view s); // blanks and control characters removed from both ends
// A page value of type number that the project's program takes as 0: empty, or blanks only.
bool IsEmptyNumberText(std::wstring_view s);
std::wstring LowerCase(std::wstring_view s);
// Every occurrence of `from`, found ignoring letter case, replaced by `to`.
std::wstring ReplaceNoCase(const std::wstring& s, const std::wstring& from, const std::wstring& to);
bool FileExists(const std::wstring& path);
bool DirectoryExists(const std::wstring& path);
std::wstring ExtractFileName(const std::wstring& path); // after the last "\" or ":"
// The folder without its trailing "\" (kept for a drive's root, as in C:\).
std::wstring ExtractFileDir(const std::wstring& path);
std::wstring ExtractFileExt(const std::wstring& path); // with its dot; empty without one
std::wstring IncludeTrailingBackslash(const std::wstring& path);
// The folder of the running program file, with its trailing "\".
std::wstring ProgramFolder();
// Calls found(full path) for every file matching mask ("*.slddrw") in folder, then in its
// subfolders, depth first, in the order the file system lists them.
void ForEachFileIn(const std::wstring& folder, const std::wstring& mask,
                   const std::function<void(const std::wstring& path)>& found);
