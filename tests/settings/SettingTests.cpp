// The options dialog against a configuration database of its own and Wine's registry: what
// OK writes (and that it waits for nobody and blocks nobody while the dialog is open), what
// Cancel leaves, SolidWorks' property file and folder list, and the pages' rules.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>

#include <nlohmann/json.hpp>

#include "ConstUnit.h"
#include "Database.h"
#include "DbKey.h"
#include "DrawOptions.h"
#include "MessageBox.h"
#include "Modal.h"
#include "ReadOptionUnit.h"
#include "SaveBackUnit.h"
#include "SettingUnit.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

using Lines = std::vector<std::wstring>;
// The version in this path has to agree with the sldVersion index 4 that SetUp stores, which the
// dialog shows as 2012.
constexpr wchar_t kExtReferences[] = L"Software\\SolidWorks\\SolidWorks 2012\\ExtReferences";
constexpr wchar_t kAsk[] = L"没有设置SolidWorks自定义属性文件路径，是否自动创建？";

// Handling one message can post another, so the queue is emptied five times with short sleeps
// between, about 20 ms in all.
void Pump() {
    for (int i = 0; i < 4; ++i) {
        ui::ProcessMessages();
        Sleep(5);
    }
    ui::ProcessMessages();
}

// The keys given form one chord, so {VK_MENU, 'S'} is Alt+S; keys meant one after another need a
// call each. Pump then lets the dialog react before the test looks at it.
void Press(std::initializer_list<WORD> keys) {
    SendKeyChord(keys);
    Pump();
}

// The id tells a rewritten option from an untouched one: a row deleted and inserted again gets a
// new id even when its value is the same.
struct OptionRow {
    int64_t id;
    std::wstring value; // "text|int|bool"
};

// Reads through a connection of its own, so it sees what was committed and not what a dialog still
// holds. An option holding just the integer 7 comes out as "|7|False". If a name occurred twice,
// the later row would win.
std::map<std::wstring, OptionRow> Options() {
    db::Connection c;
    OpenConfigDb(c);
    std::map<std::wstring, OptionRow> rows;
    db::Statement st = c.Prepare(L"SELECT id, OptionName, OptionText, OptionInt, OptionBool FROM BrevOptions");
    while (st.Step()) rows[st.Text(1)] = {st.Int(0), st.Text(2) + L"|" + std::to_wstring(st.Int(3)) + L"|" + st.Text(4)};
    return rows;
}

// Gives each row as "id|OrderID|KeyName|CustomName|Diffed", for example "1|1|名称|Description|0".
// Sorting by id keeps the positions stable, so tests can compare whole lists or index one row.
Lines PropNames() {
    db::Connection c;
    OpenConfigDb(c);
    Lines rows;
    db::Statement st = c.Prepare(L"SELECT id, OrderID, KeyName, CustomName, Diffed FROM CustomPropNames ORDER BY id");
    while (st.Step())
        rows.push_back(std::to_wstring(st.Int(0)) + L"|" + st.Text(1) + L"|" + st.Text(2) + L"|" + st.Text(3) + L"|" +
                       std::to_wstring(st.Int(4)));
    return rows;
}

// Writes the byte order mark FF FE and then each unit low byte first, so 'D' becomes 44 00. Line
// ends are written as given; the caller supplies the \r\n.
void WriteUtf16(const std::wstring& path, const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    WriteFileBytes(path, bytes);
}

// Every failure gives "(none)": a missing key or value, a type other than REG_SZ, or text too long
// for the buffer. RegGetValueW makes sure that the text it returns is terminated.
std::wstring RegText(const wchar_t* value) {
    wchar_t buf[1024] = {};
    DWORD bytes = sizeof(buf);
    if (RegGetValueW(HKEY_CURRENT_USER, kExtReferences, value, RRF_RT_REG_SZ, nullptr, buf, &bytes) != ERROR_SUCCESS)
        return L"(none)";
    return buf;
}

// Creates the key when it is missing and opens it otherwise. ASSERT_EQ requires a void function
// and leaves just this helper, not the test that called it.
void SetRegText(const wchar_t* value, const std::wstring& text) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kExtReferences, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and counts the terminating null, as REG_SZ data requires.
    RegSetValueExW(h, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
}

// A configuration database of the test's own (the seed copy), SolidWorks 2012 chosen, and
// its ExtReferences key present in Wine's registry with another folder already listed.
class SettingDialog : public ::testing::Test {
protected:
    // The paths come first because OpenConfigDb works on these globals. The registry tree is
    // deleted before it is filled, so values left by an interrupted run cannot reach the test.
    void SetUp() override {
        ConfigDbPath = dir.File(L"brevanto.cfg");
        ConfigDbPassword = DbKeyText();
        ASSERT_TRUE(CopyFileW((BinDir() + L"\\brevanto.cfg").c_str(), ConfigDbPath.c_str(), FALSE));
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\SolidWorks\\SolidWorks 2012");
        SetRegText(L"Custom Property Folders", L"D:\\Other\\props\\");
        SetRegText(L"Sheet Format Folders", L"D:\\Formats\\A;D:\\Formats\\B");
        // Many expectations rest on these three rows: ids 1 to 3 in grid order, with the Diffed
        // mark on row 2 alone.
        Exec([](db::Connection& c) {
            SetOptionInt(c, L"sldVersion", 4);
            c.Exec(L"DELETE FROM CustomPropNames");
            c.Exec(L"INSERT INTO CustomPropNames (id, KeyName, CustomName, OrderID, Diffed) VALUES "
                   L"(1, '名称', 'Description', 1, 0), (2, 'Material', '材料', 2, 1), (3, '代号', 'Number', 3, 0)");
        });
    }
    // The registry outlives the temporary folder, so its key has to be removed by hand.
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\SolidWorks\\SolidWorks 2012"); }

    // The connection lives just for this call, so a test can prepare or change data without
    // holding the database open while the dialog works.
    static void Exec(const std::function<void(db::Connection&)>& f) {
        db::Connection c;
        OpenConfigDb(c);
        f(c);
    }
    // The dialog as the host shows it: loaded, in front.
    std::unique_ptr<TSettingFrm> Open() {
        auto f = std::make_unique<TSettingFrm>();
        f->Show();
        // Keystrokes go to the foreground window, so the tests that use Press depend on this.
        SetForegroundWindow(f->Handle());
        Pump();
        return f;
    }
    // OK with the question answered; the boxes shown.
    std::vector<ui::DialogRecord> Ok(TSettingFrm& f, int answer = IDNO) {
        // The recorder answers boxes while it is in scope, which has to cover the whole click. The
        // default IDNO declines the property file question, so a test that does not care about
        // that file leaves none behind.
        ui::ScopedDialogRecorder rec(answer);
        f.BtnSaveAll.Click();
        return rec.Records();
    }
    // Built before SetUp and destroyed after TearDown, so the database copy and any Properties.txt
    // exist for the whole test.
    TempDir dir;
};

TEST_F(SettingDialog, OkWithoutChangesRewritesEveryOptionWithTheSameValues) {
    std::wstring props = dir.File(L"Properties.txt");
    WriteUtf16(props, L"Description\r\n材料\r\n");
    // Templates that exist: the BOM page shows a missing one as the default path.
    CreateDirectoryW(dir.File(L"模板").c_str(), nullptr);
    const std::wstring bom1 = dir.File(L"模板\\bom1.xls"), bom2 = dir.File(L"模板\\bom2.xml");
    WriteFileBytes(bom1, "x");
    WriteFileBytes(bom2, "x");
    // Values away from the defaults expose a page that was not loaded: BakFileCount is 9 here
    // while its page starts at 5, so an OK from an unloaded page would change the row.
    Exec([&](db::Connection& c) {
        SetOptionText(c, L"PropertyFile", props);
        SetOptionInt(c, L"BakFileCount", 9);
        SetOptionInt(c, L"FckEdtorShowType", 1);
        SetOption(c, L"BVT_Language", L"chinese", 1, false);
        SetOptionInt(c, L"GetSldDataAgain", 2);
        SetOptionBool(c, L"UseBomList", true);
        SetOptionInt(c, L"CountConfig", 2);
        SetOptionText(c, L"BomDiffPropName", L"");
        SetOptionBool(c, L"SaveCount", true);
        SetOptionText(c, L"CountPropName", L"材料");
        SetOptionInt(c, L"CountSaveTo", 1);
        SetOptionBool(c, L"DonotAddPoweredBy", true);
        SetOptionInt(c, L"UnitsSystem", 4);
        SetOptionInt(c, L"UnitsDecimals", 3);
        SetOptionText(c, L"Bom1Template", bom1);
        SetOptionText(c, L"Bom2Template", bom2);
        SetOption(c, L"BomOrderByTableName", L"Material", 3, false);
        SetOptionInt(c, L"BomOrderByDescAsc", 1);
        SetOptionInt(c, L"DrawReadOnlyOpen", 2);
        SetOptionInt(c, L"DrawToDXFVer", 1);
        SetOptionInt(c, L"CheckUpdateDay", 3);
    });
    // Taken before Open, because opening the dialog already writes SheetStdFolders.
    const std::map<std::wstring, OptionRow> before = Options();
    const Lines namesBefore = PropNames();
    auto f = Open();
    EXPECT_EQ(f->edtPropertiesFile.Text(), props);
    EXPECT_EQ(f->PropertiesMemo.Lines(), (Lines{L"Description", L"材料"}));
    EXPECT_TRUE(Ok(*f).empty());
    EXPECT_FALSE(f->Visible());

    const std::map<std::wstring, OptionRow> after = Options();
    for (const auto& [name, row] : before) {
        // OK gives these three values of its own whatever was loaded; they are checked one by one
        // below.
        if (name == L"CheckedUpdateDay" || name == L"BrevVersion" || name == L"CustomUnits") continue;
        SCOPED_TRACE(WideToUtf8(name));
        // Checked first because at() throws on a missing name, which would end the test without
        // saying which option was lost.
        ASSERT_TRUE(after.count(name));
        EXPECT_EQ(after.at(name).value, row.value);
    }
    // Every option of the pages written anew (delete, then insert).
    for (const wchar_t* name :
         {L"sldVersion", L"PropertyFile", L"BakFileCount", L"FckEdtorShowType", L"BVT_Language", L"GetSldDataAgain",
          L"UseBomList", L"CountConfig", L"BomDiffPropName", L"SaveCount", L"CountPropName", L"CountSaveTo",
          L"DonotAddPoweredBy", L"UnitsSystem", L"UnitsDecimals", L"Bom1Template", L"Bom2Template",
          L"BomOrderByTableName", L"BomOrderByDescAsc", L"DrawReadOnlyOpen", L"DrawToDXFVer", L"CheckUpdateDay"}) {
        SCOPED_TRACE(WideToUtf8(name));
        ASSERT_TRUE(after.count(name));
        // An option updated in place, or skipped, would keep its old id and fail here.
        EXPECT_GT(after.at(name).id, before.at(name).id);
    }
    EXPECT_EQ(after.at(L"BrevVersion").value, L"|7|False");
    // Each quantity maps to its unit's text and the unit's zero-based position in the pick list,
    // both as strings: 克 at "1" is the second choice.
    EXPECT_EQ(after.at(L"CustomUnits").value,
              LR"({"长度":["毫米","0"],"双尺寸长度":["毫米","0"],"角度":["度","0"],"质量":["克","1"],"单位体积":["毫米^3","3"],)"
              LR"("时间":["秒","0"],"力":["牛顿","2"],"功率":["瓦","0"],"能量":["焦耳","0"]}|0|False)");
    SYSTEMTIME now;
    GetLocalTime(&now);
    EXPECT_EQ(after.at(L"CheckedUpdateDay").value, DateToStr(now) + L"|0|False");
    // The registry lists D:\Formats\A;D:\Formats\B, and the first folder is the one stored.
    EXPECT_EQ(after.at(L"SheetStdFolders").value, L"D:\\Formats\\A|0|False") << "written when the dialog opened";
    // No property row changed; the one Diffed mark went with the empty BomDiffPropName.
    Lines expected = namesBefore;
    expected[1] = L"2|2|Material|材料|0";
    EXPECT_EQ(PropNames(), expected);
}

// The grid's pick list comes from PropertyFile; at 144 DPI its columns are as wide as the
// layout asks, once scaled.
TEST_F(SettingDialog, PropertyGridPicksFromThePropertyFileAtAnyDpi) {
    std::wstring props = dir.File(L"Properties.txt");
    WriteUtf16(props, L"Description\r\n材料\r\n");
    Exec([&](db::Connection& c) { SetOptionText(c, L"PropertyFile", props); });
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        // The scale has to be set before the dialog is built, since the layout is scaled then.
        // Declared ahead of f, it also outlasts the dialog in each round.
        ui::ScopedScreenDpi scaled(dpi);
        auto f = Open();
        auto& grid = f->FileManagerListFrame1.DBGridEh1;
        EXPECT_EQ(grid.GetColumn(TFileManagerListFrame::kCustomName).pickList, (Lines{L"Description", L"材料"}));
        // At 96 DPI the width is 170; at 144 DPI it is 170 * 144 / 96 = 255.
        EXPECT_EQ(grid.ColumnWidth(TFileManagerListFrame::kKeyName), ui::Scale(170));
        EXPECT_EQ(f->FileManagerSettingFrame1.cbPropList1.Items(), (Lines{L"Description", L"材料"}));
    }
}

// Makes one change of each kind, a cell edit, an insert, a delete and edits on two other pages, so
// that anything written before OK would show in the comparison.
TEST_F(SettingDialog, CancelAfterEditingThePropertyGridWritesNothing) {
    const Lines names = PropNames();
    const auto options = Options();
    auto f = Open();
    auto& grid = f->FileManagerListFrame1.DBGridEh1;
    ASSERT_EQ(grid.RowCount(), 3);
    grid.SetCell(0, TFileManagerListFrame::kKeyName, L"改了");
    f->FileManagerListFrame1.InsertClick();
    grid.SetCell(0, TFileManagerListFrame::kKeyName, L"新列");
    grid.SetRow(2);
    f->FileManagerListFrame1.DeleteClick();
    f->EdtBakFileCount.SetText(L"12");
    f->FileUnitsFrame1.UnitsSystem.SetItemIndex(5);
    {
        // Recording is limited to the click, so the empty list speaks for Cancel alone.
        ui::ScopedDialogRecorder rec;
        f->btnCancleAll.Click();
        EXPECT_TRUE(rec.Records().empty()) << "Cancel asks nothing";
    }
    EXPECT_FALSE(f->Visible());
    EXPECT_EQ(PropNames(), names);
    auto after = Options();
    after.erase(L"SheetStdFolders"); // the one option the dialog writes when it opens
    auto before = options;
    before.erase(L"SheetStdFolders");
    EXPECT_EQ(after.size(), before.size());
    // Together with the equal sizes above, finding every earlier name with its earlier value rules
    // out added, removed and changed options.
    for (const auto& [name, row] : before) EXPECT_EQ(after.at(name).value, row.value) << WideToUtf8(name);
}

// OK writes exactly what the user changed in the grid: an edited row by its id, a deleted
// row, a new row after the largest id.
TEST_F(SettingDialog, OkWritesTheGridsChangesOnly) {
    auto f = Open();
    auto& grid = f->FileManagerListFrame1.DBGridEh1;
    grid.SetCell(0, TFileManagerListFrame::kCustomName, L"Desc \"x\"");
    grid.SetRow(2);
    f->FileManagerListFrame1.DeleteClick();
    // The new row goes in at the current row and pushes the edited one down, so from here on index
    // 0 addresses the new row.
    grid.SetRow(0);
    f->FileManagerListFrame1.InsertClick();
    grid.SetCell(0, TFileManagerListFrame::kOrderID, L"7");
    grid.SetCell(0, TFileManagerListFrame::kKeyName, L"重量");
    grid.SetCell(0, TFileManagerListFrame::kCustomName, L"Weight");
    // Another program renames the row the user left alone, meanwhile.
    Exec([](db::Connection& c) { c.Exec(L"UPDATE CustomPropNames SET CustomName = 'Stuff' WHERE id = 2"); });
    Ok(*f);
    // Row 3 was deleted, which left 2 as the largest id, so the new row gets 3. Row 2 keeps the
    // other program's 'Stuff' because unchanged rows are not written back; its Diffed is 0 because
    // OK sets the marks again from the chosen difference property.
    EXPECT_EQ(PropNames(), (Lines{L"1|1|名称|Desc \"x\"|0", L"2|2|Material|Stuff|0", L"3|7|重量|Weight|0"}));
}

TEST_F(SettingDialog, BackupCountIsKeptWithinOneAndTwenty) {
    auto f = Open();
    // Below the range gives 1 and above it gives 20, also for a number of eight digits; 7 passes
    // unchanged.
    for (auto [typed, shown] : {std::pair{L"0", L"1"}, std::pair{L"25", L"20"}, std::pair{L"7", L"7"},
                                std::pair{L"99999999", L"20"}}) {
        SCOPED_TRACE(WideToUtf8(typed));
        // The limit is applied when the field loses the focus, so it must have the focus before
        // the test moves it to sldVer.
        f->EdtBakFileCount.SetFocus();
        f->EdtBakFileCount.SetText(typed);
        f->sldVer.SetFocus(); // leaving the field
        Pump();
        EXPECT_EQ(f->EdtBakFileCount.Text(), shown);
        // The up-down control must follow the corrected text, or its next step would start from
        // the number typed.
        EXPECT_EQ(f->UpDown1.Position(), _wtoi(shown));
    }
    // The focus is on sldVer by now, so no leaving event corrects the 25; OK itself has to bring
    // it to 20.
    f->EdtBakFileCount.SetText(L"25"); // still in the field when OK is pressed
    Ok(*f);
    EXPECT_EQ(ReadOptionInt(L"BakFileCount", 0), 20);
}

TEST_F(SettingDialog, YesCreatesThePropertyFileAndAddsItsFolderToSolidWorksList) {
    // The one folder SetUp lists holds no Properties.txt, so the field starts empty and the user
    // may fill it in or browse.
    auto f = Open();
    EXPECT_EQ(f->sldVer.Text(), L"2012");
    EXPECT_EQ(f->edtPropertiesFile.Text(), L"");
    EXPECT_FALSE(f->edtPropertiesFile.ReadOnly());
    EXPECT_TRUE(f->btnBrowserproperty.Enabled());
    f->PropertiesMemo.SetLines({L"名称", L"Material", L"重量"});
    std::vector<ui::DialogRecord> boxes = Ok(*f, IDYES);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kAsk);
    EXPECT_EQ(boxes[0].caption, L"询问");
    // The masks keep the icon and button bits, so other flags, such as a default button, do not
    // affect the comparison.
    EXPECT_EQ(boxes[0].flags & (MB_ICONMASK | MB_TYPEMASK), UINT(MB_ICONQUESTION | MB_YESNO));
    EXPECT_EQ(boxes[0].owner, f->Handle());

    // The file is created in the folder that holds the configuration database, which for this test
    // is dir.
    const std::wstring file = dir.File(L"Properties.txt");
    EXPECT_EQ(ReadOptionString(L"PropertyFile", L""), file);
    EXPECT_EQ(ReadFileBytes(file), WideToAnsi(L"名称\r\nMaterial\r\n重量\r\n")) << "a new file is ANSI";
    // The new folder goes after the existing entry, separated by a semicolon, and the entry
    // already there stays as it was.
    EXPECT_EQ(RegText(L"Custom Property Folders"), L"D:\\Other\\props\\;" + dir.Path() + L"\\");

    // Opened again: SolidWorks' list finds the file, which the dialog then keeps read-only.
    auto again = Open();
    EXPECT_EQ(again->edtPropertiesFile.Text(), file);
    EXPECT_TRUE(again->edtPropertiesFile.ReadOnly());
    Ok(*again);
    EXPECT_EQ(RegText(L"Custom Property Folders"), L"D:\\Other\\props\\;" + dir.Path() + L"\\") << "listed once";
}

// No SolidWorks version chosen: no registry key is read or made, the file still is.
TEST_F(SettingDialog, WithoutAVersionYesWritesTheFileAndNoRegistryKey) {
    Exec([](db::Connection& c) { c.Exec(L"DELETE FROM BrevOptions WHERE OptionName = 'sldVersion'"); });
    auto f = Open();
    EXPECT_EQ(f->sldVer.Text(), L"请设置...");
    f->PropertiesMemo.SetLines({L"名称"});
    ASSERT_EQ(Ok(*f, IDYES).size(), 1u);
    EXPECT_EQ(ReadOptionString(L"PropertyFile", L""), dir.File(L"Properties.txt"));
    EXPECT_TRUE(FileExists(dir.File(L"Properties.txt")));
    // OK stores 0 for no choice; the fallback -1 would mean that no row was written.
    EXPECT_EQ(ReadOptionInt(L"sldVersion", -1), 0);
    EXPECT_EQ(RegText(L"Custom Property Folders"), L"D:\\Other\\props\\") << "another version's list untouched";
    HKEY h = nullptr;
    // This is the key that would appear if the placeholder text were used as a version.
    // RegOpenKeyExW never creates a key, so the check leaves no trace.
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\SolidWorks\\SolidWorks 请设置...", 0, KEY_READ, &h),
              ERROR_SUCCESS);
}

TEST_F(SettingDialog, NoToTheQuestionWritesNoFileButTheOptions) {
    auto f = Open();
    f->PropertiesMemo.SetLines({L"名称"});
    f->cbEdtShowType.SetItemIndex(1);
    std::vector<ui::DialogRecord> boxes = Ok(*f, IDNO);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kAsk);
    EXPECT_FALSE(FileExists(dir.File(L"Properties.txt")));
    EXPECT_EQ(RegText(L"Custom Property Folders"), L"D:\\Other\\props\\");
    // The fallback "x" tells an option stored as empty text from one that is missing.
    EXPECT_EQ(ReadOptionString(L"PropertyFile", L"x"), L"");
    EXPECT_EQ(ReadOptionInt(L"FckEdtorShowType", 0), 1);
}

TEST_F(SettingDialog, SolidWorksPropertyFileIsReadOnlyAndWrittenBackInItsEncoding) {
    TempDir sw;
    // The list is searched past a folder without the file: D:\Missing yields nothing and the
    // second entry is used. That entry has no trailing backslash, unlike those the dialog adds.
    SetRegText(L"Custom Property Folders", L"D:\\Missing;" + sw.Path());
    const std::wstring file = sw.File(L"Properties.txt");
    WriteUtf16(file, L"Description\r\nWeight\r\n");
    auto f = Open();
    EXPECT_EQ(f->edtPropertiesFile.Text(), file);
    EXPECT_TRUE(f->edtPropertiesFile.ReadOnly());
    EXPECT_FALSE(f->btnBrowserproperty.Enabled());
    EXPECT_EQ(f->PropertiesMemo.Lines(), (Lines{L"Description", L"Weight"}));
    // The pages' property lists come from the stored PropertyFile, read before this OK.
    f->PropertiesMemo.SetLines({L"Description", L"Weight", L"表面处理"});
    EXPECT_TRUE(Ok(*f).empty());
    // The expected bytes are built by hand, so the check does not lean on the code that saves the
    // file. They show that the byte order mark stays and that the last line ends with \r\n too.
    std::string expected = "\xFF\xFE";
    for (wchar_t c : std::wstring(L"Description\r\nWeight\r\n表面处理\r\n")) {
        expected.push_back(static_cast<char>(c & 0xFF));
        expected.push_back(static_cast<char>(c >> 8));
    }
    EXPECT_EQ(ReadFileBytes(file), expected);
    EXPECT_EQ(ReadOptionString(L"PropertyFile", L""), file);

    // Another version without the key: the field is emptied and the list cleared.
    auto g = Open();
    // Setting the index from code does not stand in for the user's choice, so the change handler
    // is called directly. Index 5 is a version for which the fixture made no registry key.
    g->sldVer.SetItemIndex(5);
    g->sldVerChange();
    EXPECT_EQ(g->edtPropertiesFile.Text(), L"");
    EXPECT_FALSE(g->edtPropertiesFile.ReadOnly());
    EXPECT_TRUE(g->PropertiesMemo.Lines().empty());
}

// The dialog holds no transaction: another program writes options while it is open, and the
// dialog's OK afterwards keeps that program's option.
TEST_F(SettingDialog, AnotherProgramWritesOptionsWhileTheDialogIsOpen) {
    auto f = Open();
    f->FileManagerListFrame1.DBGridEh1.SetCell(0, TFileManagerListFrame::kKeyName, L"品名");
    // The path is quoted because a temporary folder may contain spaces. The child opens the same
    // database with the same DbKeyText password and returns 0 once its option is committed.
    ChildProcess other(L"\"" + BinDir() + L"\\..\\tests\\optionwriter.exe\" \"" + ConfigDbPath + L"\" OtherProgram written");
    ASSERT_TRUE(other.Started());
    // A lock held by the dialog would make it give up after its 3 s of waiting, and end with 1.
    EXPECT_EQ(other.Wait(kPatienceMs), 0);
    Exec([](db::Connection& c) {
        db::Transaction t(c);
        SetOptionText(c, L"ThisProgram", L"written");
        t.Commit();
    });
    Ok(*f);
    EXPECT_EQ(ReadOptionString(L"OtherProgram", L""), L"written");
    EXPECT_EQ(ReadOptionString(L"ThisProgram", L""), L"written");
    // The grid edit was made before both foreign writes and must still reach the table at OK.
    EXPECT_EQ(PropNames()[0], L"1|1|品名|Description|0");
}

// OK while another program holds the write lock: after the driver's wait the error is shown,
// nothing of the dialog is written and it stays open; OK again saves everything.
TEST_F(SettingDialog, OkWhileTheDatabaseIsLockedWritesAllOrNothing) {
    auto f = Open();
    f->cbEdtShowType.SetItemIndex(1);
    f->FileManagerListFrame1.DBGridEh1.SetCell(0, TFileManagerListFrame::kKeyName, L"品名");
    {
        db::Connection other;
        OpenConfigDb(other);
        // In SQLite this takes the write lock at once without changing anything, so others can
        // still read but any attempt to write has to wait and then fails.
        other.Exec(L"BEGIN IMMEDIATE TRANSACTION");
        std::vector<ui::DialogRecord> boxes = Ok(*f);
        // The property file question may come before the error, hence at least one box and a check
        // on the last.
        ASSERT_GE(boxes.size(), 1u);
        EXPECT_EQ(boxes.back().caption, L"错误");
        EXPECT_TRUE(f->Visible());
        // Frees the lock, so that the second OK can succeed.
        other.Rollback();
    }
    // Both the option and the grid row must still be old, since a half-finished save would show in
    // one of them. After the second OK both are new, which proves that the dialog kept the edits
    // through the failure.
    EXPECT_EQ(ReadOptionInt(L"FckEdtorShowType", 0), 0);
    EXPECT_EQ(PropNames()[0], L"1|1|名称|Description|0");
    Ok(*f);
    EXPECT_FALSE(f->Visible());
    EXPECT_EQ(ReadOptionInt(L"FckEdtorShowType", 0), 1);
    EXPECT_EQ(PropNames()[0], L"1|1|品名|Description|0");
}

// The options could not be read as the dialog was shown (the file held by another program for
// a moment): the pages hold their defaults, so OK writes nothing, not even the property file,
// and says why. Shown again with the file free, the dialog loads and saves as always.
TEST_F(SettingDialog, OkAfterAFailedReadWritesNothingAndSaysSo) {
    const std::wstring props = dir.File(L"Properties.txt");
    WriteUtf16(props, L"Description\r\n材料\r\n");
    Exec([&](db::Connection& c) {
        SetOptionText(c, L"PropertyFile", props);
        SetOptionInt(c, L"BakFileCount", 9);
        SetOptionInt(c, L"UnitsSystem", 4);
        SetOptionInt(c, L"DrawToDXFVer", 1);
    });
    // Comparing the files byte for byte catches any write at all, even one that stores equal
    // values.
    const std::string cfgBefore = ReadFileBytes(ConfigDbPath), propsBefore = ReadFileBytes(props);
    std::unique_ptr<TSettingFrm> f;
    {
        ui::ScopedDialogRecorder rec;
        // Share mode 0 refuses every other open of the file, so the dialog's read fails. The
        // handle is closed before OK is pressed: the refusal below therefore comes from the
        // remembered failure and not from a file that is still locked.
        HANDLE held = CreateFileW(ConfigDbPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        f = Open();
        CloseHandle(held);
        ASSERT_EQ(rec.Records().size(), 1u) << "the read's own error";
        EXPECT_EQ(rec.Records()[0].caption, L"错误");
    }
    EXPECT_EQ(f->EdtBakFileCount.Text(), L"5") << "the page's default, not the stored 9";
    // With IDYES, a property file question would lead to a write; both answers must meet the same
    // single error and leave the dialog open.
    for (int answer : {IDYES, IDNO}) {
        std::vector<ui::DialogRecord> boxes = Ok(*f, answer);
        ASSERT_EQ(boxes.size(), 1u) << "not even the property file's question";
        EXPECT_EQ(boxes[0].caption, L"错误");
        EXPECT_EQ(boxes[0].text, L"打开设置时未能读取已有的设置，为免覆盖这些设置，本次没有保存任何修改。\n"
                                 L"请取消后重新打开设置。");
        EXPECT_TRUE(f->Visible());
    }
    // Compared inside EXPECT_TRUE so that a failure does not print the whole database.
    EXPECT_TRUE(ReadFileBytes(ConfigDbPath) == cfgBefore);
    EXPECT_TRUE(ReadFileBytes(props) == propsBefore);
    f->btnCancleAll.Click();
    EXPECT_TRUE(ReadFileBytes(ConfigDbPath) == cfgBefore);

    f = Open();
    EXPECT_EQ(f->EdtBakFileCount.Text(), L"9");
    f->EdtBakFileCount.SetText(L"12");
    EXPECT_TRUE(Ok(*f).empty());
    EXPECT_FALSE(f->Visible());
    // The edit is saved, while the options the user left alone keep their stored 4 and 1 and not
    // the defaults seen after the failed read.
    EXPECT_EQ(ReadOptionInt(L"BakFileCount", 0), 12);
    EXPECT_EQ(ReadOptionInt(L"UnitsSystem", 0), 4);
    EXPECT_EQ(ReadOptionInt(L"DrawToDXFVer", 0), 1);
}

TEST_F(SettingDialog, TreeNodesOpenTheirPages) {
    auto f = Open();
    EXPECT_EQ(f->PageSetting.ActivePageIndex(), 0);
    EXPECT_EQ(f->TreeView1.Count(), 8);
    // Node 2 has to be open for the arrow keys below to reach its child, node 3.
    EXPECT_TRUE(f->TreeView1.Expanded(f->TreeView1.NodeAt(2)));
    const Lines nodes = {L"常规", L"自定义属性", L"文件管理器", L"属性表格", L"单位系统", L"材料明细表", L"工程图转换", L"检查更新"};
    // Nodes are counted in tree order, children included, and that number is also the page index,
    // so moving a node or a page breaks the pairing.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f->TreeView1.NodeText(f->TreeView1.NodeAt(i)), nodes[i]);
        f->TreeView1.Select(f->TreeView1.NodeAt(i));
        EXPECT_EQ(f->PageSetting.ActivePageIndex(), i);
    }
    // The arrow keys walk the tree, and the pages follow.
    f->TreeView1.SetFocus();
    // Home selects node 0 and three steps down lead over 1 and 2 to 3, the child of the expanded
    // node.
    Press({VK_HOME});
    Press({VK_DOWN});
    Press({VK_DOWN});
    Press({VK_DOWN});
    EXPECT_EQ(f->PageSetting.ActivePageIndex(), 3);
}

TEST_F(SettingDialog, KeysTabEnterEscAndMnemonics) {
    auto f = Open();
    f->TreeView1.SetFocus();
    Press({VK_TAB});
    EXPECT_EQ(GetFocus(), f->EdtBakFileCount.Handle()) << "from the tree into the page";
    Press({VK_MENU, 'S'});
    EXPECT_EQ(GetFocus(), f->sldVer.Handle());
    Press({VK_MENU, 'B'});
    EXPECT_EQ(GetFocus(), f->EdtBakFileCount.Handle());
    // Enter in the property list is a line break, not OK.
    f->TreeView1.Select(f->TreeView1.NodeAt(1));
    f->PropertiesMemo.SetFocus();
    // A virtual key without Shift, so the memo receives a small "a".
    Press({'A'});
    Press({VK_RETURN});
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->PropertiesMemo.Text(), L"a\r\n");
    // Esc is Cancel: nothing written.
    f->cbEdtShowType.SetItemIndex(1);
    Press({VK_ESCAPE});
    EXPECT_FALSE(f->Visible());
    EXPECT_EQ(ReadOptionInt(L"FckEdtorShowType", 0), 0);

    // Enter in a field is OK.
    auto g = Open();
    g->cbEdtShowType.SetItemIndex(1);
    g->EdtBakFileCount.SetFocus();
    {
        // Enter runs OK, which asks about the missing property file, so a recorder has to be in
        // place to answer.
        ui::ScopedDialogRecorder rec(IDNO);
        Press({VK_RETURN});
    }
    EXPECT_FALSE(g->Visible());
    EXPECT_EQ(ReadOptionInt(L"FckEdtorShowType", 0), 1);
}

// ---------------------------------------------------------------- the pages

TEST_F(SettingDialog, CountConfigDecidesWhereTheQuantityGoes) {
    Exec([](db::Connection& c) { SetOptionBool(c, L"SaveCount", true); });
    auto f = Open();
    auto& p = f->FileManagerSettingFrame1;
    // Each case gives the CountConfig index, the CountSaveTo index it must lead to, and whether
    // CountSaveTo and cbPropList2 are then enabled. Choice 1 forces index 2, choice 0 forces index
    // 0, and just choice 2 leaves the target to the user.
    struct Case {
        int countConfig;
        int saveTo;
        bool saveToEnabled, diffEnabled;
    };
    // Starts from 1, an index that no case expects, so each result must come from the change
    // handler.
    p.CountSaveTo.SetItemIndex(1);
    for (Case c : {Case{1, 2, false, false}, Case{0, 0, false, true}, Case{2, 0, true, false}}) {
        SCOPED_TRACE(c.countConfig);
        p.CbCountConfig.SetItemIndex(c.countConfig);
        p.CbCountConfig.onChange();
        EXPECT_EQ(p.CountSaveTo.ItemIndex(), c.saveTo);
        EXPECT_EQ(p.CountSaveTo.Enabled(), c.saveToEnabled);
        EXPECT_EQ(p.cbPropList2.Enabled(), c.diffEnabled);
    }
    EXPECT_EQ(p.CountSaveTo.Text(), L"自定义属性优先");
    p.ChKSaveCount.SetChecked(false);
    EXPECT_FALSE(p.CountSaveTo.Enabled());
    EXPECT_FALSE(p.cbPropList1.Enabled());
    // The rule still applies while the target is disabled: choice 1 moves it to index 2, and OK
    // stores that 2 along with SaveCount off.
    p.CbCountConfig.SetItemIndex(1);
    p.CbCountConfig.onChange();
    EXPECT_EQ(p.CountSaveTo.Text(), L"仅配置属性");
    Ok(*f);
    EXPECT_EQ(ReadOptionInt(L"CountConfig", -1), 1);
    EXPECT_EQ(ReadOptionInt(L"CountSaveTo", -1), 2);
    EXPECT_FALSE(ReadOptionBool(L"SaveCount", true));
}

TEST_F(SettingDialog, DiffedIsMarkedWithoutRegardToCase) {
    Exec([](db::Connection& c) { SetOptionText(c, L"BomDiffPropName", L"MATERIAL"); });
    auto f = Open();
    auto& p = f->FileManagerSettingFrame1;
    // This list holds the KeyName column of the grid's rows, not the lines of the property file.
    EXPECT_EQ(p.cbPropList2.Items(), (Lines{L"名称", L"Material", L"代号"}));
    // The stored MATERIAL selects the row's entry, and the table's own spelling is shown.
    EXPECT_EQ(p.cbPropList2.Text(), L"Material");
    p.cbPropList2.SetItemIndex(2);
    Ok(*f);
    EXPECT_EQ(ReadOptionString(L"BomDiffPropName", L""), L"代号");
    EXPECT_EQ(PropNames(), (Lines{L"1|1|名称|Description|0", L"2|2|Material|材料|0", L"3|3|代号|Number|1"}));

    // The mark itself: case does not matter, an empty name marks nothing.
    for (auto [name, marked] : {std::pair{L"material", 2}, std::pair{L"MATERIAL", 2}, std::pair{L"", 0}}) {
        Exec([&](db::Connection& c) { MarkDiffedColumn(c, name); });
        db::Connection c;
        OpenConfigDb(c);
        // The sum of id * Diffed identifies the marked row: with ids 1 to 3, a 2 can come just
        // from row 2 alone, and 0 means no mark. IFNULL covers an empty table.
        EXPECT_EQ(c.QueryInt(L"SELECT IFNULL(SUM(id * Diffed), 0) FROM CustomPropNames"), marked) << WideToUtf8(name);
    }
}

TEST_F(SettingDialog, MmksStoresItsSystemAndUnits) {
    auto f = Open();
    auto& u = f->FileUnitsFrame1;
    EXPECT_EQ(u.UnitsSystem.ItemIndex(), 0);
    EXPECT_EQ(u.UnitVE1.Value(0), L"厘米") << "CGS";
    EXPECT_FALSE(u.UnitVE1.Editor(0).Enabled());
    u.UnitsSystem.SetItemIndex(5);
    // Chosen by its text, so the test does not assume a position; the 3 stored for it is checked
    // below.
    u.cbUnitDecimals.SetItemIndex(u.cbUnitDecimals.IndexOf(L".123"));
    Ok(*f);
    EXPECT_EQ(ReadOptionInt(L"UnitsSystem", -1), 5);
    EXPECT_EQ(ReadOptionInt(L"UnitsDecimals", -1), 3);
    nlohmann::json units = nlohmann::json::parse(WideToUtf8(ReadOptionString(L"CustomUnits", L"")));
    EXPECT_EQ(units["质量"], nlohmann::json({"千克", "2"}));
    EXPECT_EQ(units["单位体积"], nlohmann::json({"毫米^3", "3"}));
    // All nine quantities are stored, also those whose unit the test does not look at.
    EXPECT_EQ(units.size(), 9u);

    // The file manager's save-back reads the stored units: 质量 (259) is 千克, its position + 1.
    SaveOptions o;
    o.customUnits = ReadOptionString(L"CustomUnits", L"");
    o.unitsDecimals = 3;
    auto prefs = UnitPreferences(o);
    // 千克 is stored at position "2", so the value is 2 + 1 = 3.
    EXPECT_NE(std::find(prefs.begin(), prefs.end(), std::pair<long, long>{259, 3}), prefs.end());
}

TEST_F(SettingDialog, TypedUnitsWithQuotesAndBackslashesSurvive) {
    auto f = Open();
    auto& u = f->FileUnitsFrame1;
    // A fixed system locks the unit editors; this one opens them for typing.
    u.UnitsSystem.SetItemIndex(kCustomUnitsSystem);
    EXPECT_TRUE(u.UnitVE1.Editor(0).Enabled());
    EXPECT_FALSE(u.UnitVE1.Editor(4).Enabled()) << "单位体积 is read-only";
    // A quote and a backslash would break the stored JSON if they were not escaped.
    const std::wstring typed = L"英\"寸\\x";
    u.UnitVE1.Editor(0).SetText(typed);
    // This text is in the pick list, so it is stored with its position "3", while the free text
    // above gets "-1".
    u.UnitVE2.Editor(1).SetText(L"千牛顿");
    u.UnitVE2.Editor(3).SetText(L" ");
    Ok(*f);
    std::wstring stored = ReadOptionString(L"CustomUnits", L"");
    // The ordered type keeps the keys as written, so begin() is the first unit stored; plain json
    // would sort them. With exceptions off, bad text gives a discarded value that the next line
    // can report.
    nlohmann::ordered_json units = nlohmann::ordered_json::parse(WideToUtf8(stored), nullptr, false);
    ASSERT_FALSE(units.is_discarded()) << WideToUtf8(stored);
    EXPECT_EQ(Utf8ToWide(units["长度"][0].get<std::string>()), typed);
    EXPECT_EQ(units["长度"][1], "-1");
    EXPECT_EQ(units["力"], nlohmann::json({"千牛顿", "3"}));
    EXPECT_FALSE(units.contains("能量")) << "a blank unit is left out";
    EXPECT_EQ(units.begin().key(), "长度");
    EXPECT_EQ(ReadOptionInt(L"UnitsSystem", -1), 3);

    // Reopened, the editors show the loaded values, not the saved ones.
    auto g = Open();
    EXPECT_EQ(g->FileUnitsFrame1.UnitsSystem.ItemIndex(), 3);
    EXPECT_EQ(g->FileUnitsFrame1.UnitVE1.Value(0), L"毫米");
    EXPECT_EQ(g->FileUnitsFrame1.UnitVE2.Value(1), L"牛顿");
}

TEST_F(SettingDialog, DrawingExportPageStartsAtDrawoutsDefaults) {
    auto f = Open();
    auto& d = f->ExportDrawSettingFrame1;
    EXPECT_EQ(d.CBDXFVer.ItemIndex(), kDrawToDXFVerDefault);
    EXPECT_EQ(d.CBDXFVer.Text(), L"R2004-2006");
    EXPECT_EQ(d.ComReadOnly.ItemIndex(), 0);
    // Ticking this box moves the sheet choice to index 1 by itself.
    d.ChkboxSaveDiffDir.SetChecked(true);
    EXPECT_EQ(d.cbSaveSheetSingle.ItemIndex(), 1);
    // Differs from the default index, so the stored 5 must come from this choice.
    d.CBDXFVer.SetItemIndex(5);
    Ok(*f);
    EXPECT_EQ(ReadOptionInt(L"DrawToDXFVer", -1), 5);
    EXPECT_EQ(ReadOptionInt(L"DrawReadOnlyOpen", -1), 0);
    auto opts = Options();
    EXPECT_FALSE(opts.count(L"SaveSheetSingle") || opts.count(L"MergePDF")) << "the PDF choices are drawout's";
}

// ---------------------------------------------------------------- plain functions

TEST(SettingRun, FolderListKeepsTheOthers) {
    struct Case {
        const wchar_t *list, *folder, *expected;
    };
    for (Case c : {Case{L"", L"C:\\a\\", L"C:\\a\\"}, Case{L"D:\\x", L"C:\\a\\", L"D:\\x;C:\\a\\"},
                   Case{L"D:\\x;", L"C:\\a\\", L"D:\\x;C:\\a\\"}, Case{L"D:\\x;c:\\A", L"C:\\a\\", L"D:\\x;c:\\A"}}) {
        SCOPED_TRACE(WideToUtf8(c.list));
        EXPECT_EQ(AddFolderToList(c.list, c.folder), c.expected);
    }
}

TEST(SettingRun, TextFilesKeepTheirEncoding) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
    };
    // The three files differ in line ends, \n or \r\n, and in whether the last line is terminated,
    // yet all must load as the same two lines without an empty third.
    const std::string ansi = WideToAnsi(L"名称\r\nWeight");
    // The UTF-16 text contains zero bytes, so its length is given: 2 for the mark, 4 for the first
    // word, 4 for the line end and 12 for Weight make 22.
    for (const Case& c : {Case{"utf8", "\xEF\xBB\xBF" + WideToUtf8(L"名称\nWeight\n"), TextEncoding::Utf8Bom},
                          Case{"utf16", std::string("\xFF\xFE\x0D\x54\xF0\x79\r\0\n\0W\0e\0i\0g\0h\0t\0", 22),
                               TextEncoding::Utf16LeBom},
                          Case{"ansi", ansi, TextEncoding::Ansi}}) {
        SCOPED_TRACE(c.name);
        std::wstring path = dir.File(Utf8ToWide(c.name) + L".txt");
        WriteFileBytes(path, c.bytes);
        std::optional<TextLines> t = LoadTextLines(path);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->encoding, c.encoding);
        EXPECT_EQ(t->lines, (Lines{L"名称", L"Weight"}));
        ASSERT_TRUE(SaveTextLines(path, t->lines, t->encoding));
        // Saving may change the line ends, so the lines are compared after loading again and just
        // the first two bytes directly; for the Unicode files these belong to the byte order mark.
        EXPECT_EQ(LoadTextLines(path)->lines, t->lines);
        EXPECT_EQ(ReadFileBytes(path).substr(0, 2), c.bytes.substr(0, 2));
    }
    // A missing file gives no value, which differs from an existing file without lines.
    EXPECT_FALSE(LoadTextLines(dir.File(L"none.txt")));
}

} // namespace
