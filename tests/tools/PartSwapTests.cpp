// partswap against the SolidWorks stand-in: the references of the chosen document, the
// replacement written into it, and the messages of the cases that do nothing.
#include <gtest/gtest.h>

#include "DrawingSession.h"
#include "MessageBox.h"
#include "Modal.h"
#include "OleConstUnit.h"
#include "PartSwapUnit.h"
#include "commonfunction.h"

namespace {

using namespace tooltest;
using Items = std::vector<std::wstring>;

class PartSwap : public DrawingSession {
protected:
    void SetUp() override {
        DrawingSession::SetUp();
        block = MakeDrawingFrom(L"Block.sldprt", {{"type", "part"}});
        newBlock = MakeDrawingFrom(L"NewBlock.sldprt", {{"type", "part"}});
        Json drawing = DrawingModel({8});
        drawing["references"] = {"Block.sldprt"};
        drawing3 = MakeDrawingFrom(L"Block.slddrw", drawing);
    }
    // Chooses a document with the first "浏览..." as a user does.
    std::vector<ui::DialogRecord> Choose(const std::wstring& document) {
        ui::ScopedModalDriver driver;
        driver.QueueFiles({document});
        ui::ScopedDialogRecorder rec;
        form.BtnBrowser1.Click();
        EXPECT_EQ(driver.Records().size(), 1u);
        return rec.Records();
    }
    std::wstring block, newBlock, drawing3;
    TPartSwapFrm form;
};

TEST_F(PartSwap, ListsTheReferencedPartOnceAndReplacesIt) {
    EXPECT_TRUE(Choose(drawing3).empty());
    EXPECT_EQ(form.LabeledEdit1.Text(), drawing3);
    EXPECT_EQ(form.ListBox1.Items(), Items{block});

    {
        ui::ScopedModalDriver driver;
        driver.QueueFiles({newBlock});
        form.BtnBrowser2.Click();
        ASSERT_EQ(driver.Records().size(), 1u);
        EXPECT_EQ(driver.Records()[0].filter,
                  L"Solidworks文件(*.sldasm,*.sldprt)|*.sldasm;*.sldprt|Solidworks装配体(*.sldasm)|*.sldasm|"
                  L"Solidworks零件(*.sldprt)|*.sldprt");
    }
    EXPECT_EQ(form.LabeledEdit2.Text(), newBlock);
    form.ListBox1.SetItemIndex(0);
    {
        ui::ScopedDialogRecorder rec;
        form.BtnOK.Click();
        ASSERT_EQ(rec.Records().size(), 1u);
        EXPECT_EQ(rec.Records()[0].text, L"替换成功！      ");
        EXPECT_EQ(rec.Records()[0].caption, L"消息");
        EXPECT_EQ(rec.Records()[0].owner, form.Handle());
    }
    EXPECT_TRUE(swtest::WaitForStubs(0));
    Json refs = swtest::Dump(drawing3)["references"];
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(LowerCase(ExtractFileName(Utf8ToWide(refs[0].get<std::string>()))), L"newblock.sldprt");
    // The fields stay as they were; the list shows the document's references as they are now,
    // none chosen.
    EXPECT_EQ(form.LabeledEdit1.Text(), drawing3);
    EXPECT_EQ(form.LabeledEdit2.Text(), newBlock);
    EXPECT_EQ(form.ListBox1.Items(), Items{newBlock});
    EXPECT_EQ(form.ListBox1.ItemIndex(), -1);
    {
        ui::ScopedDialogRecorder rec;
        form.BtnOK.Click();
        ASSERT_EQ(rec.Records().size(), 1u);
        EXPECT_EQ(rec.Records()[0].text, L"请先选中一个需要被替换的文件！");
    }

    // The new reference replaced in turn, from the list as it is now.
    form.LabeledEdit2.SetText(block);
    form.ListBox1.SetItemIndex(0);
    {
        ui::ScopedDialogRecorder rec;
        form.BtnOK.Click();
        ASSERT_EQ(rec.Records().size(), 1u);
        EXPECT_EQ(rec.Records()[0].text, L"替换成功！      ");
    }
    EXPECT_EQ(form.ListBox1.Items(), Items{block});
    EXPECT_TRUE(swtest::WaitForStubs(0));
    refs = swtest::Dump(drawing3)["references"];
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(LowerCase(ExtractFileName(Utf8ToWide(refs[0].get<std::string>()))), L"block.sldprt");
}

// A listed reference that another program replaced meanwhile: SolidWorks refuses, and the
// window says so and keeps its list.
TEST_F(PartSwap, AReferenceGoneMeanwhileFailsTheReplacement) {
    ASSERT_TRUE(Choose(drawing3).empty());
    {
        ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
        ASSERT_TRUE(sw.Call(L"ReplaceReferencedDocument", drawing3, block, newBlock).Bool());
    }
    form.LabeledEdit2.SetText(newBlock);
    form.ListBox1.SetItemIndex(0);
    ui::ScopedDialogRecorder rec;
    form.BtnOK.Click();
    ASSERT_EQ(rec.Records().size(), 1u);
    EXPECT_EQ(rec.Records()[0].text, L"替换失败！      ");
    EXPECT_EQ(rec.Records()[0].caption, L"警告");
    EXPECT_EQ(form.ListBox1.Items(), Items{block});
    EXPECT_TRUE(swtest::WaitForStubs(0));
}

TEST_F(PartSwap, NoSelectionAndNoReferencesOnlyTellTheUser) {
    {
        ui::ScopedDialogRecorder rec;
        form.BtnOK.Click();
        ASSERT_EQ(rec.Records().size(), 1u);
        EXPECT_EQ(rec.Records()[0].text, L"请先选中一个需要被替换的文件！");
        EXPECT_EQ(rec.Records()[0].caption, L"信息");
    }
    ASSERT_TRUE(Choose(drawing3).empty());
    // A part without references, and a document that is not there: the list keeps its entries.
    for (const std::wstring& doc : {block, dir.File(L"Missing.sldprt")}) {
        std::vector<ui::DialogRecord> boxes = Choose(doc);
        ASSERT_EQ(boxes.size(), 1u) << doc;
        EXPECT_EQ(boxes[0].text, L"该文件中没有引用其他相关文件！");
        EXPECT_EQ(boxes[0].caption, L"信息");
        EXPECT_EQ(form.ListBox1.Items(), Items{block});
    }
    // A cancelled dialog changes nothing.
    ui::ScopedModalDriver driver;
    form.BtnBrowser1.Click();
    EXPECT_EQ(form.LabeledEdit1.Text(), dir.File(L"Missing.sldprt"));
    EXPECT_TRUE(swtest::WaitForStubs(0));
}

} // namespace
