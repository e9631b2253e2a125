/*
 * Declares two layers that share names: raw stdcall exports with C linkage in the global
 * namespace, and wrappers in brev that take and return std::wstring. Defining BREVEDITOR_BUILD
 * removes the import attribute and the whole brev part, leaving the bare declarations for
 * breveditor itself. The raw exports report failure by HRESULT with an error object, by the error
 * object alone, or by showing it themselves, so a caller must know which group an export belongs
 * to. The number behind a declaration is its ordinal; since binding goes by number, renumbering an
 * export would connect existing callers to a different function.
 */
#pragma once
// breveditor's exports, imported by ordinal (breveditor exports no names), and the
// callers' wrappers that copy returned texts at once and turn failures into BrevError.
#include <windows.h>
#include <oaidl.h>
#include <objidl.h>

#include <cstdint>
#include <string>

#ifdef BREVEDITOR_BUILD
#define BREVEDITOR_API
#else
#define BREVEDITOR_API __declspec(dllimport)
#endif

extern "C" {
// Project and script exports return S_OK, or E_FAIL with the text in the thread's COM error object.
BREVEDITOR_API int32_t __stdcall GetFileSizeByName(const wchar_t* fileName);                          // 3
// The result is the one-byte C++ bool, not the four-byte BOOL; a caller that declares BOOL would
// read undefined upper bytes.
BREVEDITOR_API bool __stdcall IsValidEmail(const wchar_t* address);                                    // 9
// ok is a second result beside the HRESULT. The brev wrapper sets it to 0 before the call and
// treats 0 after S_OK as a failure.
BREVEDITOR_API HRESULT __stdcall CreateProjectDb(const wchar_t* dbPath, const wchar_t* projName,       // 10
                                                 const wchar_t* mainFile, uint8_t* ok);
BREVEDITOR_API HRESULT __stdcall SetComponentUseConfig(const wchar_t* componentName, const wchar_t* dbPath,
                                                       uint8_t useConfig);                             // 11
// The text travels in a VARIANT; the brev wrapper passes a BSTR, which carries its own length.
BREVEDITOR_API HRESULT __stdcall SetProjectProgram(const VARIANT* program, const wchar_t* dbPath);     // 12
BREVEDITOR_API HRESULT __stdcall SetAssemblyDrawings(const wchar_t* componentName, const wchar_t* configName,
                                                     const VARIANT* drawings, const wchar_t* dbPath);  // 13
BREVEDITOR_API HRESULT __stdcall SetComponentProperties(const wchar_t* componentName, const wchar_t* configName,
                                                        const VARIANT* properties, const wchar_t* dbPath); // 14
BREVEDITOR_API HRESULT __stdcall SetProjectUIVars(const VARIANT* uiVars, const wchar_t* dbPath);       // 15
BREVEDITOR_API HRESULT __stdcall SetProjectUIHtml(const VARIANT* html, const wchar_t* dbPath);         // 16
// The path comes first here, while the setters take it last. The caller owns the VARIANT: the brev
// wrapper passes one that holds an empty BSTR, copies the result and then clears it.
BREVEDITOR_API HRESULT __stdcall GetProjectProgram(const wchar_t* dbPath, VARIANT* program);           // 19
BREVEDITOR_API HRESULT __stdcall GetProjectUIHtml(const wchar_t* dbPath, VARIANT* html);               // 20
// The brev wrapper copies the text straight from the returned pointer and does not free it, so the
// pointer must be a null-terminated text and never null.
BREVEDITOR_API const wchar_t* __stdcall ExtractTrailingTag(const wchar_t* text);                       // 21
BREVEDITOR_API const wchar_t* __stdcall StripTrailingTag(const wchar_t* text);                         // 22
// The brev wrapper sets both text pointers to null before the call, and takes a mainFile that is
// still null afterwards to mean there is no project information.
BREVEDITOR_API HRESULT __stdcall BuildProjectScript(const VARIANT* varsJson, const wchar_t* dbPath,   // 23
                                                    VARIANT* script, const wchar_t** mainFile,
                                                    const wchar_t** relativePath);
// The exports from here to 30 have no brev wrapper, so their callers handle the raw pointer
// themselves.
BREVEDITOR_API const wchar_t* __stdcall GetFileVersionText(const wchar_t* fileName);                   // 24
BREVEDITOR_API const wchar_t* __stdcall GetWindowsDir();                                               // 25
BREVEDITOR_API const wchar_t* __stdcall GetTempDir();                                                  // 26
BREVEDITOR_API const wchar_t* __stdcall GetSystemDir();                                                // 27
BREVEDITOR_API const wchar_t* __stdcall GetAppDataDir();                                               // 28
BREVEDITOR_API const wchar_t* __stdcall GetCommonAppDataDir();                                         // 29
BREVEDITOR_API const wchar_t* __stdcall GetCommonDocumentsDir();                                       // 30
// A pattern that does not compile gives False or the empty text, with the text in the error object.
BREVEDITOR_API bool __stdcall RegexMatches(const VARIANT* subject, const wchar_t* pattern);           // 31
// The subject is a plain pointer here, unlike in RegexMatches, so it ends at its first null
// character.
BREVEDITOR_API const wchar_t* __stdcall RegexFirstGroup(const wchar_t* subject, const wchar_t* pattern); // 32
BREVEDITOR_API HRESULT __stdcall BuildFormulaTestScript(int32_t excludedRuleId, const wchar_t* dbPath, // 33
                                                        VARIANT* script);
// The zlib exports show their failures themselves and return normally.
BREVEDITOR_API void __stdcall CompressFileToFile(const wchar_t* sourceFile, const wchar_t* targetFile);   // 34
BREVEDITOR_API void __stdcall DecompressFileToFile(const wchar_t* sourceFile, const wchar_t* targetFile); // 35
BREVEDITOR_API void __stdcall CompressFileToStream(const wchar_t* sourceFile, IStream* target);           // 36
BREVEDITOR_API void __stdcall DecompressFileToStream(const wchar_t* sourceFile, IStream* target);         // 37
BREVEDITOR_API void __stdcall CompressStream(IStream* source, IStream* target);                          // 38
BREVEDITOR_API void __stdcall DecompressStream(IStream* source, IStream* target);                        // 39
BREVEDITOR_API int32_t __stdcall CountProcesses(const wchar_t* programName);                           // 40
BREVEDITOR_API bool __stdcall KillProcesses(const wchar_t* programName);                               // 41
}

#ifndef BREVEDITOR_BUILD
// Callers' side: throw BrevError with breveditor's text when an export fails.
namespace brev {
// Accepts success codes other than S_OK too, because the test is on the sign: S_FALSE (1) passes,
// E_FAIL (0x80004005) is negative and throws.
void CheckExport(HRESULT hr);
// For the Boolean and text exports: throws when the call left a text in the thread's error object.
void CheckExportError();
void CreateProjectDb(const std::wstring& dbPath, const std::wstring& projName, const std::wstring& mainFile);
void SetComponentUseConfig(const std::wstring& componentName, const std::wstring& dbPath, bool useConfig);
void SetProjectProgram(const std::wstring& program, const std::wstring& dbPath);
// The four parameters have the same type, so the compiler does not notice two of them swapped; the
// order is component, configuration, value, database.
void SetAssemblyDrawings(const std::wstring& componentName, const std::wstring& configName,
                         const std::wstring& drawings, const std::wstring& dbPath);
void SetComponentProperties(const std::wstring& componentName, const std::wstring& configName,
                            const std::wstring& properties, const std::wstring& dbPath);
void SetProjectUIVars(const std::wstring& uiVars, const std::wstring& dbPath);
void SetProjectUIHtml(const std::wstring& html, const std::wstring& dbPath);
std::wstring GetProjectProgram(const std::wstring& dbPath);
std::wstring GetProjectUIHtml(const std::wstring& dbPath);
std::wstring ExtractTrailingTag(const std::wstring& text);
std::wstring StripTrailingTag(const std::wstring& text);
// False means that the pattern compiled and did not match; a pattern that does not compile throws.
bool RegexMatches(const std::wstring& subject, const std::wstring& pattern);
std::wstring RegexFirstGroup(const std::wstring& subject, const std::wstring& pattern);
// Owns copies of the export's three texts, so it stays valid whatever breveditor does with its own
// buffers later.
struct ProjectScriptText {
    std::wstring script;
    bool hasProjInfo = false; // mainFile and relativePath are set only then
    std::wstring mainFile;
    std::wstring relativePath;
};
ProjectScriptText BuildProjectScript(const std::wstring& varsJson, const std::wstring& dbPath);
std::wstring BuildFormulaTestScript(int excludedRuleId, const std::wstring& dbPath);
} // namespace brev
#endif
