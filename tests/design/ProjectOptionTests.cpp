// The project options dialog in edit mode, on an open project's working copy.
#include <gtest/gtest.h>

#include <algorithm>

#include "Database.h"
#include "DbKey.h"
#include "DesignTestSupport.h"
#include "MessageBox.h"
#include "Modal.h"
#include "PasswordUnit.h"
#include "commonfunction.h"

using namespace designtest;

namespace {

// Fixture of nearly every test here: a main window with a project open in it. Members are built in
// the order declared, so the box recorder is already in place when the constructor body opens the
// project, and message boxes from the opening land in the same records as those of the dialog.
// Tests that count boxes therefore take the count first and compare against it.
struct OpenProject {
    Workspace w;
    Project p;
    ui::ScopedDialogRecorder boxes{IDNO};
    OpenProject() { w.main->OpenBvxFile(p.path); }
    TProjectOptionFrm& Dialog() { return *w.options; }
    // Shows the dialog on a page as the menu action does, then runs `drive` on it.
    // `driver`: one that also answers the dialog's own file dialogs.
    void Show(int page, const std::function<void(TProjectOptionFrm&)>& drive, ui::ScopedModalDriver* driver = nullptr) {
        // Built only when the caller passes no driver. It sits at function scope, not inside the
        // if, because it has to last until the modal dialog has closed.
        std::optional<ui::ScopedModalDriver> own;
        if (!driver) driver = &own.emplace();
        // The queued action holds `drive` by reference, so it has to run before Show returns. The
        // cast is unchecked: the next form to come up must be the options dialog.
        driver->QueueForm([&](ui::Form& f) { drive(static_cast<TProjectOptionFrm&>(f)); });
        w.main->ProjOptionMeuExecute(page);
    }
    // Reads one stored option back from the working copy through a connection of its own, so it
    // sees what was written to the file and not what the dialog holds. `number` picks the integer
    // column, whose value still comes back as text: type 4 is compared with L"4". A missing value
    // reads as "(none)", which differs from a stored empty string.
    std::wstring Setting(const wchar_t* name, bool number = false) {
        db::Connection c;
        c.Open(p.Copy(), DbKeyText());
        return c.QueryText(std::wstring(L"SELECT ") + (number ? L"OptionInt" : L"OptionText") +
                           L" FROM ProjSettings WHERE OptionName = ?", name)
            .value_or(L"(none)");
    }
    // The column name is pasted into the statement, since a column cannot be a bound parameter.
    // Pass fixed names only.
    std::wstring Info(const wchar_t* column) {
        db::Connection c;
        c.Open(p.Copy(), DbKeyText());
        return c.QueryText(std::wstring(L"SELECT ") + column + L" FROM ProjInfo WHERE id = 1").value_or(L"(none)");
    }
};

// Sets the text and then runs the exit handler by hand, because setting text moves no focus and
// would not trigger the check made on leaving the field. A field without a handler just gets the
// text.
void Leave(ui::Edit& edit, const wchar_t* text) {
    edit.SetText(text);
    if (edit.onExit) edit.onExit();
}

} // namespace

TEST(ProjectOptions, PageSizesAreHeldToTheirLimits) {
    OpenProject o;
    o.Show(kOptionPageUI, [](TProjectOptionFrm& d) {
        EXPECT_EQ(d.PageControl1.ActivePage(), &d.TabUI);
        EXPECT_TRUE(d.TabUI.TabVisible());
        EXPECT_FALSE(d.TabOutPut.TabVisible());
        // One value above the upper limit and one below the lower: 2000 comes down to 1280 and 100
        // goes up to 440, in the field itself and before OK is pressed.
        Leave(d.EditUIWidth, L"2000");
        Leave(d.EditUIHeight, L"100");
        EXPECT_EQ(d.EditUIWidth.Text(), L"1280");
        EXPECT_EQ(d.EditUIHeight.Text(), L"440");
        d.BtnOK.Click();
    });
    EXPECT_EQ(o.Info(L"UIWidth"), L"1280");
    EXPECT_EQ(o.Info(L"UIHeight"), L"440");
    EXPECT_TRUE(ProjectModified);

    // The limit function on its own, with the width limits: 559 is one below the minimum and gives
    // 560, 600 passes unchanged, 1281 after a blank is one above the maximum and gives 1280. Text
    // that is no number gives no value at all, not a limit.
    struct Case {
        const wchar_t* text;
        std::optional<int> width;
    } cases[] = {{L"559", 560}, {L"600", 600}, {L" 1281", 1280}, {L"abc", std::nullopt}, {L"", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(ClampedSize(c.text, kUIWidthMin, kUIWidthMax), c.width) << c.text;
}

// Page sizes as typed: decimal digits (leading zeros and blanks around them allowed) or what
// the integer check reads as hexadecimal; what is stored stays within the limits whether the
// field was left or OK came at once.
TEST(ProjectOptions, PageSizeTextsAreDecimalAndStayWithinTheLimits) {
    struct Case {
        // The same text goes into both fields, so a row shows both ranges: 0300 is below both
        // minimums and gives 560 and 440, 01999 is above both maximums and gives 1280 and 1024.
        // $320 is hexadecimal for 800. Empty text is the one row where the two ways differ:
        // leaving the field brings the conversion message, while OK at once stores the minimums.
        const wchar_t* text;
        const wchar_t *width, *height; // after leaving (nullptr: the conversion message, the text kept)
        const wchar_t *storedWidth, *storedHeight; // after OK at once (nullptr: the save fails, nothing stored)
    } cases[] = {
        {L"0800", L"800", L"800", L"800", L"800"},
        {L"800", L"800", L"800", L"800", L"800"},
        {L" 800 ", L"800", L"800", L"800", L"800"},
        {L"$320", L"800", L"800", L"800", L"800"},
        {L"0600", L"600", L"600", L"600", L"600"},
        {L"0300", L"560", L"440", L"560", L"440"},
        {L"01999", L"1280", L"1024", L"1280", L"1024"},
        {L"-1", L"560", L"440", L"560", L"440"},
        {L"8e2", nullptr, nullptr, nullptr, nullptr},
        {L"abc", nullptr, nullptr, nullptr, nullptr},
        {L"", nullptr, nullptr, L"560", L"440"},
    };
    // Each row opens a project of its own, so sizes stored by one row cannot satisfy the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(L"\"" + std::wstring(c.text) + L"\""));
        OpenProject o;
        // The message quotes the text exactly as typed, blanks included.
        const std::wstring invalid = L"'" + std::wstring(c.text) + L"' is not a valid integer value";
        // Left.
        o.Show(kOptionPageUI, [&](TProjectOptionFrm& d) {
            for (auto [edit, expected] : {std::pair{&d.EditUIWidth, c.width}, std::pair{&d.EditUIHeight, c.height}}) {
                // Counted anew for each field, so that the width and the height must each raise
                // their own message, exactly one apiece.
                const size_t before = o.boxes.Records().size();
                Leave(*edit, c.text);
                if (expected) {
                    EXPECT_EQ(edit->Text(), expected);
                    EXPECT_EQ(o.boxes.Records().size(), before);
                } else {
                    EXPECT_EQ(edit->Text(), c.text);
                    ASSERT_EQ(o.boxes.Records().size(), before + 1);
                    EXPECT_EQ(o.boxes.Records().back().text, invalid);
                }
            }
            // Cancel ends the first round, and the stored sizes are read after it. The second
            // round is thus measured against what the project holds at that point.
            d.BtnCancle.Click();
        });
        // Typed and OK at once, the fields never left.
        const std::wstring widthBefore = o.Info(L"UIWidth"), heightBefore = o.Info(L"UIHeight");
        // Also the index of the first box the save will raise, used below to look at that box.
        const size_t before = o.boxes.Records().size();
        o.Show(kOptionPageUI, [&](TProjectOptionFrm& d) {
            d.EditUIHeight.SetText(c.text);
            d.EditUIWidth.SetText(c.text);
            d.BtnOK.Click();
            // Whether the dialog is still visible tells the outcome: a successful save closes it,
            // a failed one leaves it up and it has to be cancelled here.
            EXPECT_EQ(d.Visible(), c.storedWidth == nullptr);
            if (d.Visible()) d.BtnCancle.Click();
        });
        if (c.storedWidth) {
            EXPECT_EQ(o.Info(L"UIWidth"), c.storedWidth);
            EXPECT_EQ(o.Info(L"UIHeight"), c.storedHeight);
            EXPECT_EQ(o.boxes.Records().size(), before);
        } else {
            EXPECT_EQ(o.Info(L"UIWidth"), widthBefore);
            EXPECT_EQ(o.Info(L"UIHeight"), heightBefore);
            // ASSERT rather than EXPECT, because the next line indexes the records at `before` and
            // would read past the end if no box had come.
            ASSERT_GT(o.boxes.Records().size(), before);
            EXPECT_EQ(o.boxes.Records()[before].text, L"保存失败！\n" + invalid);
        }
    }
}

TEST(ProjectOptions, NameModelAndAnAccessFileInASiblingFolder) {
    OpenProject o;
    // A folder beside the project's own, so that the relative path has to climb one level. The
    // process id in the name keeps test runs going on at the same time apart.
    const std::wstring sibling = ExtractFileDir(o.p.dir.Path()) + L"\\data_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(sibling.c_str(), nullptr);
    const std::wstring access = sibling + L"\\价格.mdb";
    WriteFileBytes(access, "mdb");
    ui::ScopedModalDriver files;
    // The file choice is queued before Show adds the action for the form, though the form comes up
    // first. In the records the form is entry 0 and the file dialog entry 1.
    files.QueueFiles({access});
    o.Show(kOptionPageDatabase, [&](TProjectOptionFrm& d) {
        EXPECT_EQ(d.Edtprjname.Text(), L"演示");
        EXPECT_EQ(d.EdtMainFile.Text(), o.p.model) << "no relative path stored yet: the main file";
        d.cbdatabasetype.SetItemIndex(1);
        // Run by hand after the index is set, so that the Access group is enabled before its
        // browse button is clicked.
        d.UpdateDatabaseControls();
        d.BtnBrowserAccess.Click();
        d.Edtprjname.SetText(L"新名字");
        d.BtnOK.Click();
    }, &files);
    // Cleaned up before the first ASSERT, which would leave the test and the folder behind. The
    // file goes first, since RemoveDirectoryW only removes an empty directory.
    DeleteFileW(access.c_str());
    RemoveDirectoryW(sibling.c_str());
    ASSERT_EQ(files.Records().size(), 2u);
    EXPECT_EQ(files.Records()[1].filter, L"Access2000/2003文件(*.mdb)|*.mdb");
    // Stored relative to the project's folder: with process id 1234 this is ..\data_1234\价格.mdb.
    EXPECT_EQ(o.Setting(L"AccessPath"), L"..\\data_" + std::to_wstring(GetCurrentProcessId()) + L"\\价格.mdb");
    EXPECT_EQ(o.Setting(L"cbdatabasetype", true), L"1");
    EXPECT_EQ(o.Info(L"projname"), L"新名字");
    // The model had no relative path: OK writes one.
    EXPECT_EQ(o.Info(L"RelativePath"), L".\\model\\top.SLDASM");
    EXPECT_EQ(o.Info(L"mainfile"), o.p.model);

    // Another drive: the full path in both columns.
    o.Show(kOptionPageNormal, [](TProjectOptionFrm& d) {
        EXPECT_EQ(d.EdtMainFile.Text(), L".\\model\\top.SLDASM");
        // No relative path leads from one drive to another, so the relative column has to take the
        // full path too.
        d.EdtMainFile.SetText(L"Q:\\elsewhere\\m.sldasm");
        d.BtnOK.Click();
    });
    EXPECT_EQ(o.Info(L"RelativePath"), L"Q:\\elsewhere\\m.sldasm");
    EXPECT_EQ(o.Info(L"mainfile"), L"Q:\\elsewhere\\m.sldasm");
}

TEST(ProjectOptions, DatabaseTypesEnableTheirGroupAndTheSqlTextsAreStored) {
    OpenProject o;
    o.Show(kOptionPageDatabase, [](TProjectOptionFrm& d) {
        // Type 0 enables neither group, 1 and 2 the Access group, 3 and 4 the SQL group. The two
        // groups are never enabled together.
        struct Case {
            int index;
            bool access, sql;
        } cases[] = {{0, false, false}, {1, true, false}, {2, true, false}, {3, false, true}, {4, false, true}};
        for (const Case& c : cases) {
            d.cbdatabasetype.SetItemIndex(c.index);
            d.UpdateDatabaseControls();
            EXPECT_EQ(d.AccessPath.Enabled(), c.access) << c.index;
            EXPECT_EQ(d.BtnBrowserAccess.Enabled(), c.access) << c.index;
            EXPECT_EQ(d.EdtSQLServer.Enabled(), c.sql) << c.index;
            EXPECT_EQ(d.EdtSQLPassword.Enabled(), c.sql) << c.index;
        }
        EXPECT_EQ(SendMessageW(d.EdtSQLPassword.Handle(), EM_GETPASSWORDCHAR, 0, 0), L'*');
        // The loop above ended on type 4, so the SQL fields are enabled here, and 4 is the type OK
        // stores.
        d.EdtSQLServer.SetText(L"srv\\SQL2005");
        d.EdtSQLUser.SetText(L"sa");
        // A single and a double quote in the password: either could end a string literal if the
        // value were pasted into a statement. It must come back unchanged.
        d.EdtSQLPassword.SetText(L"p'w\"d");
        d.EdtSQLDatabase.SetText(L"parts");
        d.BtnOK.Click();
    });
    EXPECT_EQ(o.Setting(L"cbdatabasetype", true), L"4");
    EXPECT_EQ(o.Setting(L"EdtSQLServer"), L"srv\\SQL2005");
    EXPECT_EQ(o.Setting(L"EdtSQLUser"), L"sa");
    EXPECT_EQ(o.Setting(L"EdtSQLPassword"), L"p'w\"d");
    EXPECT_EQ(o.Setting(L"EdtSQLDatabase"), L"parts");
    // Loaded back as stored.
    o.Show(kOptionPageDatabase, [](TProjectOptionFrm& d) {
        EXPECT_EQ(d.cbdatabasetype.ItemIndex(), 4);
        EXPECT_EQ(d.EdtSQLPassword.Text(), L"p'w\"d");
        EXPECT_FALSE(d.AccessPath.Enabled());
        d.BtnCancle.Click();
    });
}

TEST(ProjectOptions, PasswordButtonsCheckTheOldOneAndStoreTheHash) {
    OpenProject o;
    // Every box since the project was opened, as caption|text. The full comparison below thus also
    // shows that opening the project raised none.
    auto texts = [&] {
        std::vector<std::wstring> out;
        for (const auto& r : o.boxes.Records()) out.push_back(r.caption + L"|" + r.text);
        return out;
    };
    o.Show(kOptionPageProtect, [&](TProjectOptionFrm& d) {
        EXPECT_FALSE(d.EdtOldReadPsw.Enabled()) << "no password yet";
        d.EdtNewReadPsw.SetText(L"运行1");
        d.EdtNewReadPswRe.SetText(L"运行2");
        d.BtnSaveReadPsw.Click();
        // Only the repeat is corrected. The refused attempt left the new password in its field,
        // and the second click succeeds with it.
        d.EdtNewReadPswRe.SetText(L"运行1");
        d.BtnSaveReadPsw.Click();
        EXPECT_TRUE(d.EdtOldReadPsw.Enabled());
        EXPECT_EQ(d.EdtOldReadPsw.Text(), L"**********");
        EXPECT_EQ(d.EdtNewReadPsw.Text(), L"");

        // No modification password is set, yet a non-empty old one still counts as wrong.
        d.EdtOldWritePsw.SetText(L"x");
        d.BtnSaveWritePsw.Click();
        EXPECT_EQ(d.EdtOldWritePsw.Text(), L"") << "emptied after a wrong old password";
        // Cancel does not take back a password: the button stored it at once, and the checks below
        // still find it.
        d.BtnCancle.Click();
    });
    EXPECT_EQ(texts(), (std::vector<std::wstring>{L"错误|两次密码输入不同，请重新输入！", L"信息|密码设置成功！",
                                                  L"错误|旧密码错误，请重新输入！"}));
    const std::wstring stored = o.Info(L"ReadPassword");
    // rfind from position 0 is a test for a prefix: the stored value must begin with the marker,
    // and the next line makes sure the plain password is nowhere in it.
    EXPECT_EQ(stored.rfind(kStoredPasswordMarker, 0), 0u) << stored;
    EXPECT_EQ(stored.find(L"运行1"), std::wstring::npos);
    EXPECT_TRUE(CheckProjectPassword(o.p.Copy(), PasswordKind::Run, L"运行1"));
    EXPECT_EQ(o.Info(L"WritePassword"), L"");

    // Shown again: the old field holds a mask; the right old password and an empty new one remove it.
    o.Show(kOptionPageProtect, [&](TProjectOptionFrm& d) {
        EXPECT_EQ(d.EdtOldReadPsw.Text(), L"********");
        // The mask is replaced by the real old password, while the new one and its repeat stay
        // empty. That combination clears the stored password.
        d.EdtOldReadPsw.SetText(L"运行1");
        d.BtnSaveReadPsw.Click();
        d.BtnCancle.Click();
    });
    EXPECT_EQ(o.Info(L"ReadPassword"), L"");
}

TEST(ProjectOptions, OkWithoutAnOpenProjectSaysSo) {
    Workspace w;
    ui::ScopedDialogRecorder boxes;
    // The handler is called directly here, without Show, so the mode flag is set by hand.
    ProjectOptionEditMode = true;
    w.options->BtnOKClick();
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, L"保存失败，当前没有打开的项目！");
    EXPECT_EQ(boxes.Records()[0].caption, L"错误");
}

// A save that fails names the cause after the suite's words, keeps the dialog open and writes
// nothing of it: the database refusing, or a page size that is no number (typed, never left).
TEST(ProjectOptions, AFailedSaveShowsTheCause) {
    // Two failures at different points. The trigger makes any UPDATE of ProjInfo fail with its own
    // text while ProjSettings can still be written; the width 12a fails in the conversion. A null
    // setup or width means that step is skipped.
    struct Case {
        const wchar_t* name;
        const wchar_t* setup; // on the working copy
        const wchar_t* width;
        const wchar_t* cause;
    } cases[] = {
        {L"the database refuses",
         L"CREATE TRIGGER refuse BEFORE UPDATE ON ProjInfo BEGIN SELECT RAISE(ABORT, 'project info is read-only'); END",
         nullptr, L"project info is read-only"},
        {L"a width that is no number", nullptr, L"12a", L"'12a' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenProject o;
        const std::wstring nameBefore = o.Info(L"projname"), typeBefore = o.Setting(L"cbdatabasetype", true);
        if (c.setup) {
            // In a block of its own, so this connection is gone before the dialog starts saving.
            db::Connection db;
            db.Open(o.p.Copy(), DbKeyText());
            db.Exec(c.setup);
        }
        // Cleared after the project is open, so that the last check of the loop can only fail
        // through the save itself.
        ProjectModified = false;
        const size_t before = o.boxes.Records().size();
        o.Show(kOptionPageNormal, [&](TProjectOptionFrm& d) {
            // One change for each table: the name belongs to ProjInfo, the database type to
            // ProjSettings. With the trigger only the first is refused, so an unchanged type
            // afterwards shows that both are written as a unit.
            d.Edtprjname.SetText(L"新名称");
            d.cbdatabasetype.SetItemIndex(3);
            // Set without running the exit handler, so the bad number is first met during the
            // save.
            if (c.width) d.EditUIWidth.SetText(c.width);
            d.BtnOK.Click();
            EXPECT_TRUE(d.Visible()) << "the dialog stays open after a failed save";
            d.BtnCancle.Click();
        });
        ASSERT_EQ(o.boxes.Records().size(), before + 1);
        const ui::DialogRecord& box = o.boxes.Records()[before];
        EXPECT_EQ(box.caption, L"错误");
        // The mask leaves only the icon bits, so the box's buttons and other flags do not matter.
        EXPECT_EQ(box.flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
        // The cause's whole text follows (the database adds its statement).
        EXPECT_EQ(box.text.rfind(std::wstring(L"保存失败！\n") + c.cause, 0), 0u) << box.text;
        EXPECT_EQ(o.Info(L"projname"), nameBefore);
        EXPECT_EQ(o.Setting(L"cbdatabasetype", true), typeBefore) << "what was written before the failure is rolled back";
        EXPECT_FALSE(ProjectModified);
    }
}

namespace {

// Keys into a field as the user types them, and Enter there.
void TypeInto(ui::Edit& field, const std::wstring& text) {
    SetFocus(field.Handle());
    SendMessageW(field.Handle(), EM_SETSEL, 0, -1);
    for (wchar_t c : text) SendMessageW(field.Handle(), WM_CHAR, c, 1);
}

// The key goes through the message dispatch instead of straight to the field, so that Enter can
// act as the dialog's OK.
void PressEnter(ui::Edit& field) {
    SetFocus(field.Handle());
    MSG enter{field.Handle(), WM_KEYDOWN, VK_RETURN, 1};
    ui::DispatchOne(enter);
}

// An empty initializer makes all three pointers null, so the whole group stays untouched.
struct PasswordFields {
    const wchar_t *oldText, *newText, *again; // nullptr: left as the dialog shows it
};

} // namespace

// Passwords typed on 密码保护 and confirmed with Enter (确定) instead of 设置: each typed one is
// set as 设置 sets it, with its checks and its message; a check that fails keeps the dialog
// open with nothing of that password stored. Only a new password or its repeat counts as typed.
TEST(ProjectOptions, OkSetsThePasswordsTypedAndNotSet) {
    const std::wstring ok = L"信息|密码设置成功！", differ = L"错误|两次密码输入不同，请重新输入！",
                       wrongOld = L"错误|旧密码错误，请重新输入！";
    // An empty runBefore means the project starts without a run password, and an empty runAfter or
    // writeAfter means none is set at the end. The run password is handled before the modification
    // one: in the row where only the modification repeat differs, the success box comes first and
    // the run password stays set although the dialog remains open.
    struct Case {
        const wchar_t* name;
        const wchar_t* runBefore; // the project's run password when the dialog opens
        PasswordFields run, write;
        bool setRunFirst;         // 设置 of the run password pressed before Enter
        std::vector<std::wstring> boxes;
        bool staysOpen;
        const wchar_t *runAfter, *writeAfter; // what each check then accepts
    } cases[] = {
        {L"run password", L"", {nullptr, L"运行7", L"运行7"}, {}, false, {ok}, false, L"运行7", L""},
        {L"modification password", L"", {}, {nullptr, L"修改8", L"修改8"}, false, {ok}, false, L"", L"修改8"},
        {L"both", L"", {nullptr, L"运行7", L"运行7"}, {nullptr, L"修改8", L"修改8"}, false, {ok, ok}, false, L"运行7", L"修改8"},
        {L"repeat differs", L"", {nullptr, L"运行7", L"运行8"}, {}, false, {differ}, true, L"", L""},
        {L"no repeat", L"", {nullptr, L"运行7", nullptr}, {}, false, {differ}, true, L"", L""},
        {L"only the repeat", L"", {nullptr, nullptr, L"运行7"}, {}, false, {differ}, true, L"", L""},
        {L"a new one without the old one", L"旧1", {nullptr, L"运行7", L"运行7"}, {}, false, {wrongOld}, true, L"旧1", L""},
        {L"a new one with the old one", L"旧1", {L"旧1", L"运行7", L"运行7"}, {}, false, {ok}, false, L"运行7", L""},
        {L"run set, modification differs", L"", {nullptr, L"运行7", L"运行7"}, {nullptr, L"修改8", L"修改9"}, false,
         {ok, differ}, true, L"运行7", L""},
        {L"set with 设置 first", L"", {nullptr, L"运行7", L"运行7"}, {}, true, {ok}, false, L"运行7", L""},
        {L"only the old one typed", L"旧1", {L"旧1", nullptr, nullptr}, {}, false, {}, false, L"旧1", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        OpenProject o;
        if (*c.runBefore) SetProjectPassword(o.p.Copy(), PasswordKind::Run, c.runBefore);
        ProjectModified = false;
        std::vector<std::wstring> shown;
        o.Show(kOptionPageProtect, [&](TProjectOptionFrm& d) {
            // Enter is pressed in the field typed into last, as a user would. The initial value
            // serves only if a row types nothing.
            ui::Edit* last = &d.EdtNewReadPswRe;
            auto type = [&](ui::Edit& field, const wchar_t* text) {
                if (!text) return;
                TypeInto(field, text);
                last = &field;
            };
            type(d.EdtOldReadPsw, c.run.oldText);
            type(d.EdtNewReadPsw, c.run.newText);
            type(d.EdtNewReadPswRe, c.run.again);
            // Setting empties the fields, so the later Enter finds nothing typed and the row
            // expects a single success box.
            if (c.setRunFirst) d.BtnSaveReadPsw.Click();
            type(d.EdtOldWritePsw, c.write.oldText);
            type(d.EdtNewWritePsw, c.write.newText);
            type(d.EdtNewWritePswRe, c.write.again);
            PressEnter(*last);
            EXPECT_EQ(d.Visible(), c.staysOpen);
            if (c.staysOpen) {
                // Guards back() on the next line. Inside the lambda a failed ASSERT leaves only
                // the lambda, and the checks after Show still run.
                ASSERT_FALSE(o.boxes.Records().empty());
                EXPECT_EQ(o.boxes.Records().back().owner, d.Handle()) << "the message is the dialog's";
            }
        });
        for (const auto& r : o.boxes.Records()) shown.push_back(r.caption + L"|" + r.text);
        EXPECT_EQ(shown, c.boxes);
        EXPECT_TRUE(CheckProjectPassword(o.p.Copy(), PasswordKind::Run, c.runAfter));
        EXPECT_TRUE(CheckProjectPassword(o.p.Copy(), PasswordKind::Modification, c.writeAfter));
        // Every password typed in any row must be refused unless it is the expected one. This
        // catches a repeat stored by mistake, or a password stored under the wrong kind: after the
        // row whose repeat differs, none of the four may open either.
        for (const wchar_t* typed : {L"运行7", L"修改8", L"修改9", L"运行8"}) {
            if (std::wstring(typed) != c.runAfter) EXPECT_FALSE(CheckProjectPassword(o.p.Copy(), PasswordKind::Run, typed));
            if (std::wstring(typed) != c.writeAfter)
                EXPECT_FALSE(CheckProjectPassword(o.p.Copy(), PasswordKind::Modification, typed));
        }
        // The project counts as modified if a password was set or if OK went through. Run set with
        // the modification refused gives true although the dialog stays open, a differing repeat
        // alone gives false, and only the old password typed gives true without any box.
        EXPECT_EQ(ProjectModified, std::find(c.boxes.begin(), c.boxes.end(), ok) != c.boxes.end() || !c.staysOpen);
    }
}

// After a check refused one password, the dialog keeps every field as typed but the password
// already set: mended and confirmed again, only what is left is set.
TEST(ProjectOptions, OkAfterARefusedPasswordSetsOnlyWhatIsLeft) {
    OpenProject o;
    o.Show(kOptionPageProtect, [&](TProjectOptionFrm& d) {
        TypeInto(d.EdtNewReadPsw, L"运行7");
        TypeInto(d.EdtNewReadPswRe, L"运行7");
        TypeInto(d.EdtNewWritePsw, L"修改8");
        TypeInto(d.EdtNewWritePswRe, L"修改9");
        // The first Enter sets the run password and then stops at the modification password, whose
        // repeat differs.
        PressEnter(d.EdtNewWritePswRe);
        ASSERT_TRUE(d.Visible());
        EXPECT_EQ(d.EdtNewReadPsw.Text(), L"") << "set: emptied as 设置 empties it";
        EXPECT_EQ(d.EdtOldReadPsw.Text(), L"**********");
        EXPECT_EQ(d.EdtNewWritePsw.Text(), L"修改8");
        // Only the wrong repeat is typed again. The run fields are now empty and the mask in the
        // old field does not count as typed, so the second Enter leaves the run password alone.
        TypeInto(d.EdtNewWritePswRe, L"修改8");
        PressEnter(d.EdtNewWritePswRe);
        EXPECT_FALSE(d.Visible());
    });
    std::vector<std::wstring> shown;
    for (const auto& r : o.boxes.Records()) shown.push_back(r.caption + L"|" + r.text);
    // Exactly three boxes: a second success message for the run password would show that it had
    // been set again.
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"信息|密码设置成功！", L"错误|两次密码输入不同，请重新输入！",
                                                L"信息|密码设置成功！"}));
    EXPECT_TRUE(CheckProjectPassword(o.p.Copy(), PasswordKind::Run, L"运行7"));
    EXPECT_TRUE(CheckProjectPassword(o.p.Copy(), PasswordKind::Modification, L"修改8"));
}
