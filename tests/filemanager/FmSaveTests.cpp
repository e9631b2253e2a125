// The save-options dialog: its stored choices across a reopen, the folder checks of OK, the
// property-list grid and the quantity controls that follow the SaveCount option.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ConstUnit.h"
#include "FmSaveUnit.h"
#include "Modal.h"
#include "MessageBox.h"
#include "ReadOptionUnit.h"
#include "ToolsFixture.h"
#include "commonfunction.h"

using namespace tools_test;

namespace {

// Each test sets options through the helpers before Open, then drives the dialog's controls
// directly. The dialog reports a completed save only through its callback, so an empty saves list
// shows that OK was refused.
struct SaveDialog : ::testing::Test {
    ToolsConfig config;
    TempDir dir;
    std::vector<PropColumn> props = {{L"id_1", L"名称", L"Description"}};
    std::vector<SaveChoices> saves;

    void SetOption(const wchar_t* name, const std::wstring& text) {
        db::Connection c;
        OpenConfigDb(c);
        SetOptionText(c, name, text);
    }
    void SetSaveCount(bool on) {
        db::Connection c;
        OpenConfigDb(c);
        SetOptionBool(c, L"SaveCount", on);
    }
    std::unique_ptr<TFileManagerConfigFrm> Open() {
        // The callback captures the fixture, so a dialog must not outlive it; the tests hold
        // theirs in locals, which go first. Choices are read inside the callback, at the moment of
        // the save.
        return std::make_unique<TFileManagerConfigFrm>(nullptr, props,
                                                       [this](TFileManagerConfigFrm& d) { saves.push_back(d.Choices()); });
    }
    std::vector<std::wstring> GridRows(TFileManagerConfigFrm& d) {
        std::vector<std::wstring> rows;
        // Each row becomes name|value|tick, with the tick as 0 or 1: an unticked Finish without a
        // value reads "Finish||0".
        for (int r = 0; r < d.StringGrid1.RowCount(); ++r)
            rows.push_back(d.StringGrid1.Cell(r, 0) + L"|" + d.StringGrid1.Cell(r, 1) + L"|" + d.StringGrid1.Cell(r, 2));
        return rows;
    }
};

TEST_F(SaveDialog, ChoicesSurviveAReopenAndBooleansAreStoredAsText) {
    std::wstring list = dir.File(L"properties.txt");
    // UTF-16 with its mark, as SolidWorks writes the list; Description is a file-manager column.
    std::wstring text = L"\xFEFF" L"Finish\r\nDescription\r\n\r\n  Weight \r\n";
    // Binary mode keeps the stream from inserting a single CR byte before each LF byte, which
    // would shift the UTF-16 units. The size is doubled because wchar_t has two bytes here. The
    // temporary stream closes at the end of the statement, so the list is complete before the
    // dialog opens.
    std::ofstream(std::filesystem::path(list), std::ios::binary)
        .write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * 2));
    SetOption(L"PropertyFile", list);
    SetSaveCount(true);
    {
        auto d = Open();
        // Four lines give two rows: Description is already a column in props, the blank line is
        // skipped, and the spaces around Weight are trimmed.
        EXPECT_EQ(GridRows(*d), (std::vector<std::wstring>{L"Finish||0", L"Weight||0"}));
        d->StringGrid1.SetCell(0, 1, L"Paint");
        d->StringGrid1.onCellClick(0, 2); // ticks "更新"
        d->StringGrid1.SetCell(1, 1, L"12");
        d->updateprofile.SetChecked(true);
        d->whereProp.SetItemIndex(3);
        d->updateUnitsSystem.SetChecked(true);
        d->ChkUpdateFileCount.SetChecked(true);
        d->EdtBeilv.SetText(L"4");
        d->btnSaveOption.Click();
        ASSERT_EQ(saves.size(), 1u);
        EXPECT_EQ(saves[0].whereProp, 3);
        EXPECT_EQ(saves[0].factorText, L"4");
        ASSERT_EQ(saves[0].extraProps.size(), 2u);
        EXPECT_TRUE(saves[0].extraProps[0].checked);
        EXPECT_FALSE(saves[0].extraProps[1].checked);
    }
    db::Connection c;
    OpenConfigDb(c);
    // Ordering by id shows the rows in the order they were inserted. Check boxes use the text
    // column and leave the number 0, while the whereProp index 3 goes into OptionInt beside a
    // False.
    db::Statement st = c.Prepare(L"SELECT OptionName, OptionBool, OptionInt FROM FilesManager ORDER BY id");
    std::vector<std::wstring> rows;
    while (st.Step()) rows.push_back(st.Text(0) + L"=" + st.Text(1) + L"/" + std::to_wstring(st.Int(2)));
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"NotUpdateProp=True/0", L"AddDrwProp=False/0", L"WhereSaveProp=False/3",
                                               L"UpdateUnitsSystem=True/0", L"ChkUpdateFileCount=True/0"}));
    // The lower-case key finds the row written for Finish. Ticks are stored here as yes and no,
    // unlike the True and False of FilesManager.
    EXPECT_EQ(ReadKeyValue(c, L"CustomProp", L"finish", L"Checked"), L"yes");
    EXPECT_EQ(ReadKeyValue(c, L"CustomProp", L"Weight", L"Checked"), L"no");

    // The first dialog ended with its block, so these values can only come from storage. Weight
    // keeps its 12 although it was not ticked.
    auto again = Open();
    EXPECT_EQ(GridRows(*again), (std::vector<std::wstring>{L"Finish|Paint|1", L"Weight|12|0"}));
    EXPECT_TRUE(again->updateprofile.Checked());
    EXPECT_EQ(again->whereProp.ItemIndex(), 3);
    EXPECT_TRUE(again->updateUnitsSystem.Checked());
    EXPECT_TRUE(again->ChkUpdateFileCount.Checked());
    EXPECT_TRUE(again->EdtBeilv.Enabled());
    // Not stored: every showing starts in the file's folders, with drawings.
    EXPECT_FALSE(again->Chknewplace.Checked());
    EXPECT_TRUE(again->ChKIncludeDrw.Checked());
    EXPECT_FALSE(again->Edtsavepath.Enabled());
}

TEST_F(SaveDialog, NewFolderWithoutAPathAsksAndCancelledSavesNothing) {
    auto d = Open();
    d->Chknewplace.SetChecked(true);
    EXPECT_TRUE(d->Edtsavepath.Enabled());
    // With nothing queued, the driver cancels the selection. It stays in place for the second
    // click below.
    ui::ScopedModalDriver modal; // the folder selection is cancelled
    ui::ScopedDialogRecorder boxes;
    d->btnSaveOption.Click();
    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_EQ(modal.Records()[0].kind, L"folder");
    EXPECT_EQ(modal.Records()[0].title, L"图纸保存到...");
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, kChooseSavePath);
    EXPECT_EQ(boxes.Records()[0].caption, L"信息");
    EXPECT_TRUE(saves.empty());

    // A chosen folder goes into the edit and the save runs with it.
    TempDir out;
    // The cancelled selection left the path empty, so the same dialog asks again on the next OK
    // and takes this queued answer.
    modal.QueueFiles({out.Path()});
    d->btnSaveOption.Click();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_TRUE(saves[0].newPlace);
    EXPECT_EQ(saves[0].savePath, out.Path());
}

TEST_F(SaveDialog, MissingFolderIsRefused) {
    auto d = Open();
    d->Chknewplace.SetChecked(true);
    // The path is filled in but the folder was never created, so OK goes to the existence check
    // and its own message instead of asking for a folder.
    d->Edtsavepath.SetText(dir.File(L"nowhere"));
    ui::ScopedDialogRecorder boxes;
    d->btnSaveOption.Click();
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, kBadSavePath);
    EXPECT_EQ(boxes.Records()[0].caption, L"信息");
    EXPECT_TRUE(saves.empty());
}

TEST_F(SaveDialog, WithoutAListFileThePlaceholderRowAndQuantityFollowsSaveCount) {
    // The option names a file that does not exist, which gives one placeholder row, unticked and
    // without a value, instead of an empty grid.
    SetOption(L"PropertyFile", dir.File(L"missing.txt"));
    SetSaveCount(false);
    auto d = Open();
    EXPECT_EQ(GridRows(*d), std::vector<std::wstring>{std::wstring(kPropFilePlaceholder) + L"||0"});
    EXPECT_FALSE(d->ChkUpdateFileCount.Enabled());
    EXPECT_FALSE(d->ChkUpdateFileCount.Checked());
    EXPECT_FALSE(d->EdtBeilv.Enabled());
}

} // namespace
