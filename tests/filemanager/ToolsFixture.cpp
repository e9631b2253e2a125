/*
 * Gives tests a private configuration database, a document open in SldWorks.Application, readable
 * dumps of result tables, and simulated typing. The temporary folder is redirected during static
 * initialization, before any test runs. A ToolsConfig points the global database path and password
 * at its own copy, and its setters then open that copy anew on each call. ActiveDocument opens
 * models that FetchModels generates once and shares between tests, and closes all documents at
 * both ends of its life.
 */
#include "ToolsFixture.h"

#include <gtest/gtest.h>

#include "ConstUnit.h"
#include "DbKey.h"
#include "Form.h"
#include "OleConstUnit.h"
#include "ReadOptionUnit.h"
#include "SwStubSupport.h"
#include "commonfunction.h"

namespace {

// Working databases go to a temporary folder of this test program's own: other test programs
// that count files in the shared one see none of them.
struct PrivateTempFolder {
    TempDir dir;
    PrivateTempFolder() {
        // GetTempPath looks at TMP before TEMP, so both are set. The member dir is built before
        // this body and therefore still lies in the original temporary folder.
        SetEnvironmentVariableW(L"TMP", dir.Path().c_str());
        SetEnvironmentVariableW(L"TEMP", dir.Path().c_str());
    }
} privateTemp;

} // namespace

namespace tools_test {

std::vector<PropRow> ThreeProps() {
    return {{1, L"名称", L"Description"}, {2, L"代号", L"Code", true}, {3, L"材料", L"Material"}};
}

ToolsConfig::ToolsConfig() {
    ConfigDbPath = dir_.File(L"brevanto.cfg");
    ConfigDbPassword = DbKeyText();
    // The path and password are set first because SetOptions below opens the database through
    // them.
    EXPECT_TRUE(CopyFileW((BinDir() + L"\\brevanto.cfg").c_str(), ConfigDbPath.c_str(), FALSE));
    SetOptions(false, 2012, 1);
}

void ToolsConfig::SetProps(const std::vector<PropRow>& props) {
    db::Connection c;
    OpenConfigDb(c);
    c.Exec(L"DELETE FROM CustomPropNames");
    // OrderID comes from the position in the list, starting at 1, and not from the id. An empty
    // list just leaves the table empty.
    int order = 0;
    for (const auto& p : props)
        c.Execute(L"INSERT INTO CustomPropNames (id, KeyName, CustomName, OrderID, Diffed) VALUES (?, ?, ?, ?, ?)", p.id,
                  p.keyName, p.customName, ++order, p.diffed ? 1 : 0);
}

void ToolsConfig::SetOptions(bool useBomList, int sldVersion, int countConfig) {
    db::Connection c;
    OpenConfigDb(c);
    SetOptionBool(c, L"UseBomList", useBomList);
    SetOptionInt(c, L"sldVersion", sldVersion);
    SetOptionInt(c, L"CountConfig", countConfig);
}

const std::wstring& FetchModels() {
    static TempDir* dir = new TempDir; // kept for the whole run: the stand-in may hold the files
    // The initializer runs on the first call only; later calls return the same path without
    // running the stub again.
    static std::wstring models = [] {
        std::wstring out = dir->File(L"fetch");
        swtest::RunStub({L"make", swtest::FixtureModels() + L"\\fetch", out});
        return out;
    }();
    return models;
}

ActiveDocument::ActiveDocument(const std::wstring& document) {
    sw_ = GetOrCreateOleObject(L"SldWorks.Application");
    sw_.Call(L"CloseAllDocuments", true);
    // An empty name gives a test the state with no document open.
    if (document.empty()) return;
    std::wstring path = FetchModels() + L"\\" + document;
    std::wstring ext = LowerCase(ExtractFileExt(document));
    // The extension is lowercased first, so "A.SLDASM" gives 2; anything that is neither part nor
    // assembly is opened as type 3.
    long type = ext == L".sldprt" ? 1 : ext == L".sldasm" ? 2 : 3;
    long errors = 0, warnings = 0;
    ole::Dispatch doc = sw_.Call(L"OpenDoc6", path, type, 0, L"", ole::Ref(errors), ole::Ref(warnings)).Object();
    EXPECT_TRUE(doc) << WideToUtf8(path) << " error " << errors;
}

ActiveDocument::~ActiveDocument() {
    // A destructor is noexcept by default, so an exception leaving it would end the whole test
    // program.
    try {
        sw_.Call(L"CloseAllDocuments", true);
    } catch (const BrevError&) {
    }
}

// Turns each record into one comparable string in id order. For BomAsmFiles the parent goes in
// front, as in "top.sldasm/a.sldprt|Default|1|2|0"; other tables start at the file path.
std::vector<std::wstring> Rows(db::Connection& c, const std::wstring& table) {
    bool bom = table == L"BomAsmFiles";
    db::Statement st = c.Prepare(L"SELECT parent, filepath, ConfigName, fileType, filecount, havedrw FROM " + table +
                                 L" ORDER BY id");
    std::vector<std::wstring> rows;
    while (st.Step())
        rows.push_back((bom ? st.Text(0) + L"/" : L"") + st.Text(1) + L"|" + st.Text(2) + L"|" +
                       std::to_wstring(st.Int(3)) + L"|" + std::to_wstring(st.Int(4)) + L"|" +
                       std::to_wstring(st.Int(5)));
    return rows;
}

std::wstring BvsOptionsText(db::Connection& c) {
    db::Statement st = c.Prepare(L"SELECT OptionName, OptionInt, OptionText FROM BvsOptions ORDER BY id");
    std::wstring text;
    while (st.Step()) {
        std::wstring name = st.Text(0);
        // CountConfig is read from the integer column and the rest from the text column, giving
        // for example "CountConfig=1;".
        text += name + L"=" + (name == L"CountConfig" ? std::to_wstring(st.Int(1)) : st.Text(2)) + L";";
    }
    return text;
}

void TypeKeys(const std::wstring& text, unsigned long gapMs, bool queued) {
    for (wchar_t ch : text) {
        // The low byte is the virtual key and bit 0 of the high byte means Shift. On a US layout
        // 'A' gives 0x0141, sent as Shift down, A down, A up, Shift up.
        SHORT scan = VkKeyScanW(ch);
        if (scan == -1) {
            ADD_FAILURE() << "no key for " << static_cast<int>(ch);
            return;
        }
        std::vector<INPUT> in;
        auto key = [&](WORD vk, bool up) {
            INPUT i{};
            i.type = INPUT_KEYBOARD;
            i.ki.wVk = vk;
            i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
            in.push_back(i);
        };
        bool shift = HIBYTE(scan) & 1;
        if (shift) key(VK_SHIFT, false);
        key(LOBYTE(scan), false);
        key(LOBYTE(scan), true);
        if (shift) key(VK_SHIFT, true);
        SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
        // When queued, the thread sleeps without pumping, so keystrokes pile up for the caller to
        // process later. Otherwise messages are handled throughout the gap; the unsigned
        // subtraction stays right when the tick count wraps.
        if (queued)
            Sleep(gapMs);
        else
            for (DWORD start = GetTickCount(); GetTickCount() - start < gapMs; Sleep(2)) ui::ProcessMessages();
    }
}

void SendKey(unsigned short vk) {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
}

// Alternates pumping and sleeping so that messages arriving late are handled too; 5 rounds take at
// least about 50 ms.
void Settle(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        ui::ProcessMessages();
        Sleep(10);
    }
}

} // namespace tools_test
