/*
 * Gives each test of the batch drawing tools its own surroundings and takes them away again. SetUp
 * first waits until no stub process runs, then points the configuration database and the journal
 * variable at files in the test's folder, so options and journal lines stay apart between tests.
 * The drawings are written by the stub program from JSON models, and the option setters write to
 * the copied database. TearDown fails a test that leaves a stub running.
 */
#include "DrawingSession.h"

#include <shlobj.h>

#include "ConstUnit.h"
#include "Database.h"
#include "DbKey.h"
#include "ReadOptionUnit.h"
#include "commonfunction.h"

namespace tooltest {

// Sheets are numbered from 1: {8, 6} gives Sheet1 with paper size 8 and Sheet2 with 6. An empty
// list gives a drawing without sheets.
Json DrawingModel(const std::vector<long>& paperSizes) {
    Json sheets = Json::array();
    int n = 0;
    for (long size : paperSizes)
        sheets.push_back({{"name", "Sheet" + std::to_string(++n)}, {"paperSize", size}, {"templateIn", 12},
                          {"scale1", 1}, {"scale2", 2}, {"firstAngle", true}, {"width", 0.42}, {"height", 0.297},
                          {"format", "old.slddrt"}});
    return {{"type", "drawing"}, {"sheets", sheets}, {"draftingStandard", ""}};
}

void DrawingSession::SetUp() {
    ASSERT_TRUE(swtest::WaitForStubs(0)) << "a stand-in of an earlier test still runs";
    ConfigDbPath = dir.File(L"brevanto.cfg");
    ConfigDbPassword = DbKeyText();
    ASSERT_TRUE(CopyFileW((BinDir() + L"\\brevanto.cfg").c_str(), ConfigDbPath.c_str(), FALSE));
    journal = dir.File(L"journal.txt");
    SetEnvironmentVariableW(L"SWSTUB_JOURNAL", journal.c_str());
}

void DrawingSession::TearDown() {
    SetEnvironmentVariableW(L"SWSTUB_JOURNAL", nullptr);
    EXPECT_TRUE(swtest::WaitForStubs(0));
}

std::wstring DrawingSession::MakeDrawingFrom(const std::wstring& name, const Json& model) {
    std::wstring path = dir.File(name);
    std::wstring folder = ExtractFileDir(path);
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    std::wstring json = path + L".json";
    WriteFileBytes(json, model.dump());
    // EXPECT and not ASSERT, because ASSERT returns without a value and works only in void
    // functions.
    EXPECT_EQ(swtest::RunStub({L"make", json, path}), 0) << path;
    DeleteFileW(json.c_str());
    return path;
}

std::wstring DrawingSession::MakeDrawing(const std::wstring& name, const std::vector<long>& paperSizes) {
    return MakeDrawingFrom(name, DrawingModel(paperSizes));
}

void DrawingSession::SetOption(const std::wstring& name, const std::wstring& text) {
    db::Connection db;
    OpenConfigDb(db);
    SetOptionText(db, name, text);
}

void DrawingSession::SetOption(const std::wstring& name, int64_t value) {
    db::Connection db;
    OpenConfigDb(db);
    SetOptionInt(db, name, value);
}

void DrawingSession::SetOptionBool(const std::wstring& name, bool value) {
    db::Connection db;
    OpenConfigDb(db);
    ::SetOptionBool(db, name, value);
}

std::vector<std::wstring> DrawingSession::Calls(const std::wstring& part) const {
    std::vector<std::wstring> lines;
    // The journal is read afresh on each call, so a later call also sees lines written since.
    for (auto& l : Journal())
        if (l.find(part) != std::wstring::npos) lines.push_back(l);
    return lines;
}

} // namespace tooltest
