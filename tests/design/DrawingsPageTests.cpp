// The drawings page on an open project: drawings found beside the model or chosen in the open
// dialog, kept per file and configuration, removed again.
#include <gtest/gtest.h>

#include "ContainerEnabling.h"
#include "DesignTestSupport.h"
#include "Database.h"
#include "DbKey.h"
#include "MessageBox.h"
#include "Modal.h"
#include "commonfunction.h"

using namespace designtest;

namespace {

using Strings = std::vector<std::wstring>;

struct DrawingsPage {
    Workspace w;
    Project p;
    TBrevantoMainFrm& m = *w.main;
    ui::ScopedDialogRecorder boxes{IDOK};
    ui::ScopedModalDriver dialogs;
    std::wstring block, bolt;

    DrawingsPage() {
        m.Show();
        m.OpenBvxFile(p.path);
        block = p.dir.File(L"model\\Block.sldprt");
        bolt = p.dir.File(L"model\\Bolt.sldprt");
        for (const wchar_t* name : {L"Block.sldprt", L"Block.slddrw", L"Bolt.sldprt", L"Other.slddrw"})
            WriteFileBytes(p.dir.File(std::wstring(L"model\\") + name), "x");
        ProjectModified = false;
    }
    // As a click on a checked node of the tree does.
    void Select(const std::wstring& file, const std::wstring& config) {
        ui::SetPageControlEnabled(m.PageControl1, true);
        m.EdtComponentName.SetText(file);
        m.EdtComponentConfig.SetText(config);
        m.LoadComponentPages();
    }
    Strings Stored() {
        db::Connection c;
        c.Open(p.Copy(), DbKeyText());
        Strings out;
        db::Statement st = c.Prepare(
            L"SELECT AssemblyType, ConfigName, DrawingFileName FROM TavrinDrawings ORDER BY TavrinDrawingsID");
        while (st.Step()) out.push_back(st.Text(0) + L"|" + st.Text(1) + L"|" + st.Text(2));
        return out;
    }
};

} // namespace

TEST(DrawingsPage, AutoFindAddsTheDrawingBesideTheModelOnce) {
    DrawingsPage t;
    t.Select(t.block, L"Default");
    t.m.PageControl1.SetActivePage(&t.m.TabDraw);
    EXPECT_EQ(t.m.BtnAutoFindDrw.Text(), L"自动关联");
    EXPECT_EQ(t.m.BtnFindDrw.Text(), L"浏览...");
    EXPECT_EQ(t.m.BtnRemoveDrawFile.Text(), L"删除");
    const std::wstring drawing = t.p.dir.File(L"model\\Block.slddrw");

    t.m.BtnAutoFindDrw.Click();
    EXPECT_TRUE(t.boxes.Records().empty());
    EXPECT_TRUE(ProjectModified);
    EXPECT_EQ(t.m.DrawFilePath.Items(), (Strings{drawing}));
    EXPECT_EQ(t.Stored(), (Strings{L"Block.sldprt|Default|" + drawing}));

    t.m.BtnAutoFindDrw.Click();
    ASSERT_EQ(t.boxes.Records().size(), 1u);
    EXPECT_EQ(t.boxes.Records()[0].text, L"已经存在！      ");
    EXPECT_EQ(t.boxes.Records()[0].caption, L"信息");
    EXPECT_EQ(t.boxes.Records()[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(t.m.DrawFilePath.Count(), 1);

    // A model without a drawing of its name: nothing visible changes.
    t.Select(t.bolt, L"M8");
    t.m.BtnAutoFindDrw.Click();
    EXPECT_EQ(t.boxes.Records().size(), 1u);
    EXPECT_EQ(t.m.DrawFilePath.Count(), 0);
    EXPECT_EQ(t.Stored(), (Strings{L"Block.sldprt|Default|" + drawing}));
}

TEST(DrawingsPage, EachConfigurationKeepsItsOwnList) {
    DrawingsPage t;
    const std::wstring own = t.p.dir.File(L"model\\Block.slddrw"), other = t.p.dir.File(L"model\\Other.slddrw");
    t.Select(t.block, L"Default");
    t.m.BtnAutoFindDrw.Click();
    t.Select(t.block, L"Long");
    EXPECT_EQ(t.m.DrawFilePath.Count(), 0);
    t.dialogs.QueueFiles({other});
    t.m.BtnFindDrw.Click();
    ASSERT_EQ(t.dialogs.Records().size(), 1u);
    EXPECT_EQ(t.dialogs.Records()[0].kind, L"open");
    EXPECT_EQ(t.dialogs.Records()[0].filter, L"SolidWorks工程图项目文件(*.slddrw)|*.slddrw");
    // The same drawing in other letters is another item.
    t.dialogs.QueueFiles({LowerCase(other)});
    t.m.BtnFindDrw.Click();
    EXPECT_TRUE(t.boxes.Records().empty());
    // A path that does not exist is ignored; the list is stored again.
    t.dialogs.QueueFiles({t.p.dir.File(L"model\\Gone.slddrw")});
    t.m.BtnFindDrw.Click();
    EXPECT_EQ(t.m.DrawFilePath.Items(), (Strings{other, LowerCase(other)}));

    t.Select(t.block, L"Default");
    EXPECT_EQ(t.m.DrawFilePath.Items(), (Strings{own}));
    t.Select(t.block, L"Long");
    EXPECT_EQ(t.m.DrawFilePath.Items(), (Strings{other, LowerCase(other)}));
    EXPECT_EQ(t.Stored(), (Strings{L"Block.sldprt|Default|" + own, L"Block.sldprt|Long|" + other,
                                   L"Block.sldprt|Long|" + LowerCase(other)}));

    // A cancelled dialog changes nothing.
    ProjectModified = false;
    t.m.BtnFindDrw.Click();
    EXPECT_FALSE(ProjectModified);

    // The root has no configuration: its drawings are stored with an empty one.
    t.Select(t.p.model, L"");
    t.dialogs.QueueFiles({other});
    t.m.BtnFindDrw.Click();
    EXPECT_EQ(t.Stored().back(), L"top.SLDASM||" + other);
}

TEST(DrawingsPage, RemovingTheSelectedDrawingsStoresTheRest) {
    DrawingsPage t;
    const std::wstring own = t.p.dir.File(L"model\\Block.slddrw"), other = t.p.dir.File(L"model\\Other.slddrw");
    t.Select(t.block, L"Default");
    t.m.BtnAutoFindDrw.Click();
    t.Select(t.block, L"Long");
    t.m.BtnAutoFindDrw.Click();
    t.dialogs.QueueFiles({other});
    t.m.BtnFindDrw.Click();
    ASSERT_EQ(t.m.DrawFilePath.Count(), 2);

    // Nothing selected: the list is stored as it is.
    ProjectModified = false;
    t.m.BtnRemoveDrawFile.Click();
    EXPECT_TRUE(ProjectModified);
    EXPECT_EQ(t.m.DrawFilePath.Count(), 2);

    t.m.DrawFilePath.SetSelected(0, true);
    t.m.BtnRemoveDrawFile.Click();
    EXPECT_EQ(t.m.DrawFilePath.Items(), (Strings{other}));
    EXPECT_EQ(t.Stored(), (Strings{L"Block.sldprt|Default|" + own, L"Block.sldprt|Long|" + other}));

    // Removing all deletes the rows of this configuration; the other keeps its own.
    t.m.DrawFilePath.SetSelected(0, true);
    t.m.BtnRemoveDrawFile.Click();
    EXPECT_EQ(t.m.DrawFilePath.Count(), 0);
    EXPECT_EQ(t.Stored(), (Strings{L"Block.sldprt|Default|" + own}));
}
