#pragma once
// Support for tests that drive the SolidWorks stand-in (testing/swstub): fixture documents
// made from testing/models, dumps of documents as JSON, and the stand-in's processes.
#include <windows.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestSupport.h"

namespace swtest {

using Json = nlohmann::ordered_json;

// testing/models of the source tree, as a Windows path.
std::wstring FixtureModels();
std::wstring StubExe();
// The small add-in of testing/swaddin (menu "Fixture" in part windows).
std::wstring FixtureAddin();
// Runs swstub.exe with the arguments and returns its exit code.
int RunStub(const std::vector<std::wstring>& args);
// Makes every fixture document into dir (Block.sldprt, Frame.sldasm, Frame.slddrw, ...).
void MakeFixtures(const std::wstring& dir);
// The model of a document as the stand-in's dump shows it; null when it cannot be read.
Json Dump(const std::wstring& document);
// Running swstub.exe processes.
int StubProcesses();
// Waits until exactly `count` stand-in processes run; false after the timeout.
bool WaitForStubs(int count, DWORD timeoutMs = kPatienceMs);
// The journal lines written since the file was created (UTF-8 decoded).
std::vector<std::wstring> JournalLines(const std::wstring& path);

} // namespace swtest
