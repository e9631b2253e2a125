#include "TreeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "ReadOptionUnit.h"
#include "SwStubSupport.h"
#include "commonfunction.h"

namespace designtest {

ModelFolder::ModelFolder() { swtest::MakeFixtures(dir.Path()); }

std::wstring ModelFolder::Project(const std::wstring& model, const std::wstring& fileName) const {
    std::wstring path = dir.File(fileName);
    brev::CreateProjectDb(path, L"tree", model);
    return path;
}

void ModelFolder::Make(const std::wstring& document, const std::string& json) const {
    std::wstring model = document + L".json";
    WriteFileBytes(model, json);
    EXPECT_EQ(swtest::RunStub({L"make", model, document}), 0) << WideToUtf8(document);
}

Stand::Stand(const ModelFolder& models) : journal(models.File(L"journal.txt")) {
    EXPECT_TRUE(swtest::WaitForStubs(0));
    SetEnvironmentVariableW(L"SWSTUB_JOURNAL", journal.c_str());
}

Stand::~Stand() {
    SetEnvironmentVariableW(L"SWSTUB_JOURNAL", nullptr);
    EXPECT_TRUE(swtest::WaitForStubs(0));
}

std::vector<std::wstring> Stand::Lines(const std::wstring& containing) const {
    std::vector<std::wstring> out;
    for (const std::wstring& l : swtest::JournalLines(journal))
        if (l.find(containing) != std::wstring::npos) out.push_back(l);
    return out;
}

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (!done()) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 0x20, that is 32 ms.
        if (GetTickCount() - start > timeoutMs) return false;
        ui::ProcessMessages();
        Sleep(5);
    }
    return true;
}

void ReadAndWait(TBrevantoMainFrm& main, DWORD timeoutMs) {
    main.btnGetSolidworksDataClick();
    // The result of WaitUntil is dropped, so a reader that runs past the timeout shows up in the
    // caller's later checks.
    WaitUntil([&] { return !TreeReaderBusy && !main.ReaderRunning(); }, timeoutMs);
}

std::vector<std::wstring> AsmRows(const std::wstring& db) {
    return Column(db, L"SELECT parent || '|' || filepath || '|' || configname || '|' || fileType FROM AsmFiles ORDER BY id");
}

std::vector<std::wstring> Column(const std::wstring& db, const std::wstring& sql) {
    db::Connection c;
    c.Open(db, DbKeyText());
    std::vector<std::wstring> out;
    db::Statement st = c.Prepare(sql);
    while (st.Step()) out.push_back(st.Text(0));
    return out;
}

void Exec(const std::wstring& db, const std::wstring& sql) {
    db::Connection c;
    c.Open(db, DbKeyText());
    c.Exec(sql);
}

void SetConfigInt(Workspace& ws, const wchar_t* name, int value) {
    db::Connection c;
    c.Open(ws.configCopy, DbKeyText());
    SetOptionInt(c, name, value);
}

} // namespace designtest
