// The project file's life in the main window, on temporary folders: the hidden working copy,
// closing, saving with backups, Save As, versions, passwords, a moved model, the recent list,
// new project names, leftover working copies and a project sent by another program.
#include <gtest/gtest.h>

#include "DesignTestSupport.h"
#include "Database.h"
#include "DbKey.h"
#include "MessageBox.h"
#include "Modal.h"
#include "PasswordUnit.h"
#include "PathMessage.h"
#include "commonfunction.h"

using namespace designtest;

namespace {

std::vector<std::wstring> Texts(const ui::ScopedDialogRecorder& r) {
    std::vector<std::wstring> out;
    for (const auto& d : r.Records()) out.push_back(d.caption + L"|" + d.text);
    return out;
}

void SetColumn(const std::wstring& path, const wchar_t* column, const std::wstring& value) {
    db::Connection c;
    c.Open(path, DbKeyText());
    c.Execute(std::wstring(L"UPDATE ProjInfo SET ") + column + L" = ? WHERE id = 1", value);
}

std::wstring Column(const std::wstring& path, const wchar_t* column) {
    db::Connection c;
    c.Open(path, DbKeyText());
    return c.QueryText(std::wstring(L"SELECT ") + column + L" FROM ProjInfo WHERE id = 1").value_or(L"(no row)");
}

bool Hidden(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_HIDDEN);
}

const wchar_t kCloseQuestion[] = L"询问|当前打开的项目将关闭，是否保存修改？         ";
const wchar_t kExitQuestion[] = L"询问|关闭之前是否保存项目？       ";

void Pump() {
    for (int i = 0; i < 10; ++i) {
        ui::ProcessMessages();
        Sleep(10);
    }
}

// A key as the message loop takes it; `alt`: with Alt held (a system key).
void Key(HWND target, WORD vk, bool ctrl, bool alt = false) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    keys[VK_MENU] = alt ? 0x80 : 0;
    SetKeyboardState(keys);
    MSG m{target, alt ? UINT(WM_SYSKEYDOWN) : UINT(WM_KEYDOWN), vk, alt ? LPARAM(1 | (1 << 29)) : LPARAM(1)};
    ui::DispatchOne(m);
    keys[VK_CONTROL] = keys[VK_MENU] = 0;
    SetKeyboardState(keys);
    Pump();
}

// Deleted by another program as Explorer deletes: moved to a recycle folder, while this window
// holds it open (sharing deletion, as its hold on the copy does).
void DeleteAsAnotherProgram(const std::wstring& file) {
    const std::wstring bin = ExtractFileDir(file) + L"\\Recycled";
    CreateDirectoryW(bin.c_str(), nullptr);
    ASSERT_TRUE(MoveFileW(file.c_str(), (bin + L"\\" + ExtractFileName(file)).c_str())) << GetLastError();
    ASSERT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace

TEST(ProjectFile, OpenWorksOnAHiddenCopyAndNoLeavesTheFileAsItWas) {
    Workspace w;
    Project p;
    auto& m = *w.main;
    SetColumn(p.path, L"Version", L"6"); // an older format: the open stamps the current one
    const std::string before = Bytes(p.path);
    m.Show();
    EXPECT_FALSE(m.SaveMeu.Enabled());
    EXPECT_FALSE(m.closeProjMeu.Enabled());

    ui::ScopedDialogRecorder boxes(IDNO);
    m.OpenBvxFile(p.path);
    EXPECT_TRUE(boxes.Records().empty());
    EXPECT_TRUE(Hidden(p.Copy()));
    EXPECT_EQ(m.EdtbvxFilePath.Text(), p.Copy());
    EXPECT_EQ(m.EdtbvxFilePathSave.Text(), p.path);
    EXPECT_EQ(ExtractFileName(p.Copy()), L"~$a.bvx");
    EXPECT_EQ(m.Text(), L"Brevanto 1.5.0  -a.bvx");
    EXPECT_EQ(m.EdtSolidWorksFile.Text(), p.model);
    EXPECT_EQ(w.data->DatabaseName, p.Copy());
    EXPECT_EQ(m.Page2.ActivePage(), &m.TabFileList);
    EXPECT_TRUE(m.TabFileList.Enabled());
    EXPECT_EQ(m.TabProject.ImageIndex(), kPageDone);
    EXPECT_TRUE(ProjectModified) << "an open that stamped the version counts as a change";
    EXPECT_FALSE(m.MainProgressBar.Visible());

    // No: the working copy goes, the project file is byte for byte what it was.
    EXPECT_TRUE(m.CloseBvxFile());
    EXPECT_EQ(Texts(boxes), std::vector<std::wstring>{kCloseQuestion});
    EXPECT_FALSE(FileExists(p.Copy()));
    EXPECT_TRUE(Bytes(p.path) == before);
    EXPECT_EQ(m.EdtbvxFilePath.Text(), L"");
    EXPECT_EQ(m.Text(), L"Brevanto 1.5.0——旨在让设计更高效！");
    EXPECT_FALSE(m.SaveMeu.Enabled());
    EXPECT_EQ(m.HistoryList.Items(), std::vector<std::wstring>{p.path});
}

TEST(ProjectFile, BackupsRotateUpToBakFileCount) {
    struct Case {
        int count;
        std::vector<std::pair<std::wstring, std::string>> after; // suffix -> content
    } cases[] = {
        {2, {{L".bak", "project"}, {L".bak1", "bak"}, {L".bak2", "bak1"}, {L".bak3", ""}}},
        {0, {{L".bak", "project"}, {L".bak1", "bak"}, {L".bak2", "bak2"}}},
    };
    for (const Case& c : cases) {
        Workspace w;
        Project p;
        w.SetBakFileCount(c.count);
        w.main->OpenBvxFile(p.path);
        ASSERT_TRUE(w.main->ProjectOpen());
        const std::string saved = Bytes(p.Copy());
        // Stand-ins for the earlier versions, told apart by their text.
        WriteFileBytes(p.path, "project");
        WriteFileBytes(p.path + L".bak", "bak");
        WriteFileBytes(p.path + L".bak1", "bak1");
        WriteFileBytes(p.path + L".bak2", "bak2");
        EXPECT_TRUE(w.main->SaveProjectFile(L""));
        EXPECT_TRUE(Bytes(p.path) == saved) << c.count;
        EXPECT_FALSE(Hidden(p.path));
        EXPECT_FALSE(ProjectModified);
        for (const auto& [suffix, content] : c.after) {
            if (content.empty())
                EXPECT_FALSE(FileExists(p.path + suffix)) << c.count << suffix;
            else
                EXPECT_EQ(Bytes(p.path + suffix), content) << c.count << suffix;
        }
    }
}

TEST(ProjectFile, SaveAsWritesTheNewFileWithoutBackupAndContinuesWithIt) {
    Workspace w;
    Project p;
    auto& m = *w.main;
    m.OpenBvxFile(p.path);
    const std::string old = Bytes(p.path);
    const std::wstring other = p.dir.File(L"b.bvx");
    WriteFileBytes(other, "other");

    ui::ScopedDialogRecorder boxes(IDCANCEL);
    ui::ScopedModalDriver modal;
    modal.QueueFiles({other});
    m.SaveAsMeuExecute();
    EXPECT_EQ(Texts(boxes), std::vector<std::wstring>{L"询问|已经存在b.bvx,是否覆盖？"});
    EXPECT_EQ(Bytes(other), "other") << "Cancel keeps the existing file";
    EXPECT_EQ(m.EdtbvxFilePathSave.Text(), p.path);

    boxes.QueueAnswer(IDOK);
    modal.QueueFiles({other});
    m.SaveAsMeuExecute();
    ASSERT_EQ(modal.Records().size(), 2u);
    EXPECT_EQ(modal.Records()[1].kind, L"save");
    EXPECT_EQ(modal.Records()[1].filter, L"Brevanto项目文件|*.bvx");
    EXPECT_EQ(m.EdtbvxFilePathSave.Text(), other);
    EXPECT_EQ(m.Text(), L"Brevanto 1.5.0  -b.bvx");
    EXPECT_TRUE(Hidden(p.dir.File(L"~$b.bvx")));
    EXPECT_FALSE(FileExists(p.Copy())) << "the old working copy went";
    EXPECT_TRUE(Bytes(p.path) == old);
    EXPECT_FALSE(FileExists(other + L".bak"));
    EXPECT_FALSE(FileExists(p.path + L".bak"));
    EXPECT_EQ(Column(other, L"projname"), L"演示");
}

TEST(ProjectFile, AnOlderVersionIsStampedOnSaveANewerOneIsRefused) {
    Workspace w;
    {
        Project p;
        SetColumn(p.path, L"Version", L"5");
        {
            db::Connection c;
            c.Open(p.path, DbKeyText());
            c.Exec(L"DROP TABLE ProjSettings; DROP TABLE ServerFormula");
        }
        w.main->OpenBvxFile(p.path);
        ASSERT_TRUE(w.main->ProjectOpen());
        EXPECT_EQ(p.Column(L"Version"), L"5") << "the project file changes only when saved";
        ASSERT_TRUE(w.main->SaveProjectFile(L""));
        EXPECT_EQ(p.Column(L"Version"), L"7");
        db::Connection c;
        c.Open(p.path, DbKeyText());
        EXPECT_EQ(c.QueryInt(L"SELECT count(*) FROM sqlite_master WHERE name IN ('ProjSettings', 'ServerFormula')"), 2);
        c.Close();
        ui::ScopedDialogRecorder boxes(IDNO);
        w.main->CloseBvxFile();
    }
    Project p;
    SetColumn(p.path, L"Version", L"8");
    const std::string before = Bytes(p.path);
    ui::ScopedDialogRecorder boxes;
    w.main->OpenBvxFile(p.path);
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].caption, L"警告");
    EXPECT_EQ(boxes.Records()[0].text.rfind(L"需要下载新版 Brevanto 才能编辑该项目中包含的功能，下载地址：http", 0), 0u);
    EXPECT_FALSE(w.main->ProjectOpen());
    EXPECT_FALSE(FileExists(p.Copy()));
    EXPECT_TRUE(Bytes(p.path) == before);
    EXPECT_FALSE(w.main->SaveMeu.Enabled());
}

TEST(ProjectFile, AWrongModificationPasswordRefusesAndRemovesTheCopy) {
    Workspace w;
    Project p;
    SetProjectPassword(p.path, PasswordKind::Modification, L"改123");
    ui::ScopedDialogRecorder boxes;
    ui::ScopedModalDriver modal;
    modal.QueueForm([](ui::Form& f) {
        auto& dlg = static_cast<TPasswordFrm&>(f);
        SetWindowTextW(dlg.EdtWritePswInput.Handle(), L"错的");
        dlg.BtnOK.Click();
        SendMessageW(dlg.Handle(), WM_CLOSE, 0, 0);
    });
    w.main->OpenBvxFile(p.path);
    EXPECT_EQ(Texts(boxes), (std::vector<std::wstring>{L"错误|密码错误！", L"错误|打开失败！"}));
    EXPECT_FALSE(w.main->ProjectOpen());
    EXPECT_FALSE(FileExists(p.Copy()));
    EXPECT_FALSE(ProjectModified);

    // The right one opens it.
    modal.QueueForm([](ui::Form& f) {
        auto& dlg = static_cast<TPasswordFrm&>(f);
        SetWindowTextW(dlg.EdtWritePswInput.Handle(), L"改123");
        dlg.BtnOK.Click();
    });
    w.main->OpenBvxFile(p.path);
    EXPECT_TRUE(w.main->ProjectOpen());
}

TEST(ProjectFile, AMissingModelIsAskedForOnceAndStored) {
    Workspace w;
    Project p;
    const std::wstring moved = p.dir.File(L"moved");
    CreateDirectoryW(moved.c_str(), nullptr);
    ASSERT_TRUE(MoveFileW(p.model.c_str(), (moved + L"\\top.SLDASM").c_str()));

    ui::ScopedDialogRecorder boxes(IDOK);
    ui::ScopedModalDriver modal;
    modal.QueueFiles({moved + L"\\top.SLDASM"});
    w.main->OpenBvxFile(p.path);
    EXPECT_EQ(Texts(boxes), std::vector<std::wstring>{L"询问|找不到关联的 SolidWorks 文件，是否立即查找？"});
    EXPECT_EQ(boxes.Records()[0].flags, UINT(MB_OKCANCEL | MB_ICONQUESTION));
    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_EQ(modal.Records()[0].filter, L"Solidworks文件(*.sldasm,*.sldprt)|*.sldasm;*.sldprt|Solidworks装配体(*.sldasm)|"
                                         L"*.sldasm|Solidworks零件(*.sldprt)|*.sldprt");
    ASSERT_TRUE(w.main->ProjectOpen());
    EXPECT_EQ(w.main->EdtSolidWorksFile.Text(), moved + L"\\top.SLDASM");
    ASSERT_TRUE(w.main->SaveProjectFile(L""));
    EXPECT_EQ(p.Column(L"MainFile"), moved + L"\\top.SLDASM");
    EXPECT_EQ(p.Column(L"RelativePath"), L".\\moved\\top.SLDASM");
    ASSERT_TRUE(w.main->CloseBvxFile()); // saved: no question

    // Opened again: found, nothing asked.
    w.main->OpenBvxFile(p.path);
    EXPECT_EQ(boxes.Records().size(), 1u);
    EXPECT_TRUE(w.main->ProjectOpen());

    // Cancelled: "找不到SolidWorks文件！      " and nothing open.
    boxes.QueueAnswer(IDNO);
    ASSERT_TRUE(w.main->CloseBvxFile());
    ASSERT_TRUE(DeleteFileW((moved + L"\\top.SLDASM").c_str()));
    boxes.QueueAnswer(IDCANCEL);
    w.main->OpenBvxFile(p.path);
    EXPECT_EQ(Texts(boxes).back(), L"警告|找不到SolidWorks文件！      ");
    EXPECT_FALSE(w.main->ProjectOpen());
    EXPECT_FALSE(FileExists(p.Copy()));
}

TEST(ProjectFile, RecentProjectsDropMissingEntriesAndKeepTheOpenedOneFirstOnce) {
    Workspace w;
    TempDir dir;
    std::vector<std::wstring> files;
    for (int i = 0; i < 10; ++i) {
        files.push_back(dir.File(L"p" + std::to_wstring(i) + L".bvx"));
        WriteFileBytes(files.back(), "x");
    }
    {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, HistoryKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), 0);
        for (int i = 0; i < 10; ++i)
            RegSetValueExW(key, (L"History" + std::to_wstring(i)).c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(files[i].c_str()), DWORD((files[i].size() + 1) * 2));
        RegCloseKey(key);
    }
    DeleteFileW(files[3].c_str());
    DeleteFileW(files[7].c_str());
    Project p;
    SetColumn(p.path, L"Version", L"6"); // each open stamps the current version: a change to save
    w.main->Show();
    EXPECT_EQ(w.main->HistoryList.Count(), 10);
    ui::ScopedDialogRecorder boxes(IDNO);
    w.main->OpenBvxFile(p.path);
    std::vector<std::wstring> expected{p.path};
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9}) expected.push_back(files[i]);
    EXPECT_EQ(ReadRecentProjects(), expected);
    EXPECT_EQ(w.main->HistoryList.Count(), 10) << "the list shown is the one read at the last reset";
    ASSERT_TRUE(w.main->CloseBvxFile());
    EXPECT_EQ(w.main->HistoryList.Items(), expected);

    // Opened again from the list: first, once.
    w.main->HistoryList.SetItemIndex(0);
    w.main->HistoryListDblClick();
    EXPECT_TRUE(w.main->ProjectOpen());
    EXPECT_EQ(ReadRecentProjects(), expected);

    // Another entry while a project is open: the save question first, then that entry.
    w.main->HistoryList.SetItemIndex(2);
    w.main->HistoryListDblClick();
    EXPECT_EQ(Texts(boxes), (std::vector<std::wstring>{kCloseQuestion, kCloseQuestion, L"错误|文件出错，程序无法打开！"}));
    EXPECT_EQ(w.main->EdtbvxFilePathSave.Text(), files[1]);
    EXPECT_FALSE(w.main->ProjectOpen()) << "p1.bvx is no project";

    // A deleted entry: "文件不存在！      ".
    DeleteFileW(files[0].c_str());
    w.main->HistoryList.SetItemIndex(1);
    w.main->HistoryListDblClick();
    EXPECT_EQ(Texts(boxes).back(), L"信息|文件不存在！      ");
}

TEST(ProjectFile, NewProjectNamesAndTheOverwriteQuestion) {
    struct Case {
        std::wstring chosen, created;
    } cases[] = {
        {L"x.txt", L"x.txt.bvx"},
        {L"y.BVX", L"y.BVX"},
        {L".bvx", L"未命名.bvx"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExtractFileName(NewProjectFileName(L"C:\\p\\" + c.chosen)), c.created) << c.chosen;

    Workspace w;
    Project p;
    ui::ScopedDialogRecorder boxes(IDCANCEL);
    ui::ScopedModalDriver modal;
    w.options->EdtMainFile.SetText(p.model);
    // An empty name is offered as "未命名.bvx".
    modal.QueueFiles({p.dir.File(L"x.txt")});
    EXPECT_TRUE(w.main->CreateBvxFile());
    EXPECT_EQ(modal.Records()[0].kind, L"save");
    EXPECT_TRUE(w.main->ProjectOpen());
    EXPECT_EQ(w.main->EdtbvxFilePathSave.Text(), p.dir.File(L"x.txt.bvx"));
    EXPECT_EQ(Column(p.dir.File(L"x.txt.bvx"), L"mainfile"), p.model);
    boxes.QueueAnswer(IDNO);
    ASSERT_TRUE(w.main->CloseBvxFile());

    // An existing file: the question, and Cancel leaves it.
    w.options->Edtprjname.SetText(L"a");
    modal.QueueFiles({p.path});
    EXPECT_FALSE(w.main->CreateBvxFile());
    EXPECT_EQ(Texts(boxes).back(), L"询问|已经存在a.bvx,是否覆盖？");
    EXPECT_EQ(p.Column(L"projname"), L"演示");
}

// The options dialog in new-project mode: a model is required before the save dialog comes.
TEST(ProjectFile, TheNewProjectDialogWantsAnExistingModel) {
    Workspace w;
    Project p;
    ui::ScopedDialogRecorder boxes;
    std::vector<std::wstring> proposed;
    ui::ScopedModalDriver modal;
    for (const wchar_t* name : {L"", L"齿轮箱"}) {
        modal.QueueForm([&, name](ui::Form& f) {
            auto& dlg = static_cast<TProjectOptionFrm&>(f);
            EXPECT_FALSE(dlg.TabUI.TabVisible());
            EXPECT_EQ(dlg.PageControl1.ActivePage(), &dlg.TabNormal);
            dlg.Edtprjname.SetText(name);
            dlg.EdtMainFile.SetText(L"C:\\nowhere\\m.sldasm");
            dlg.BtnOK.Click();
            EXPECT_EQ(Texts(boxes).back(), L"信息|请选择Solidworks文件！");
            EXPECT_TRUE(dlg.Visible());
            dlg.EdtMainFile.SetText(p.model);
            dlg.BtnOK.Click(); // the save dialog is cancelled: the dialog stays
            EXPECT_TRUE(dlg.Visible());
            dlg.BtnCancle.Click();
        });
        w.main->NewBvwMeuExecute();
    }
    std::vector<std::wstring> saves;
    for (const auto& r : modal.Records())
        if (r.kind == L"save") saves.push_back(r.filter);
    EXPECT_EQ(saves.size(), 2u);
    EXPECT_FALSE(w.main->ProjectOpen());
}

TEST(ProjectFileMend, AFailedSaveKeepsTheProjectFileAndTheWorkingCopy) {
    Workspace w;
    Project p;
    SetColumn(p.path, L"Version", L"6"); // the open stamps the current version: a change to save
    w.main->Show();
    w.main->OpenBvxFile(p.path);
    const std::string before = Bytes(p.path);
    WriteFileBytes(p.path + L".bak", "bak");
    // Something in the way of the new file beside the project: its write fails.
    ASSERT_TRUE(CreateDirectoryW(p.dir.File(L"~$a.bvx.saving").c_str(), nullptr));
    ui::ScopedDialogRecorder boxes(IDYES);
    EXPECT_FALSE(w.main->CloseBvxFile());
    ASSERT_EQ(boxes.Records().size(), 2u);
    EXPECT_EQ(boxes.Records()[0].text, L"当前打开的项目将关闭，是否保存修改？         ");
    EXPECT_EQ(boxes.Records()[1].caption, L"错误");
    EXPECT_EQ(boxes.Records()[1].text.rfind(L"保存失败！", 0), 0u);
    EXPECT_TRUE(Bytes(p.path) == before);
    EXPECT_EQ(Bytes(p.path + L".bak"), "bak");
    EXPECT_FALSE(FileExists(p.path + L".bak1"));
    EXPECT_TRUE(FileExists(p.Copy()));
    EXPECT_TRUE(w.main->ProjectOpen());
    EXPECT_TRUE(ProjectModified);

    // The same at exit: the program stays.
    w.main->ExitMeuExecute();
    EXPECT_TRUE(w.main->Visible());
    EXPECT_TRUE(FileExists(p.Copy()));

    // Out of the way, the save goes through.
    RemoveDirectoryW(p.dir.File(L"~$a.bvx.saving").c_str());
    EXPECT_TRUE(w.main->CloseBvxFile());
    EXPECT_TRUE(Bytes(p.path + L".bak") == before);
    EXPECT_FALSE(FileExists(p.Copy()));
    EXPECT_FALSE(FileExists(p.dir.File(L"~$a.bvx.saving")));
}

TEST(ProjectFileMend, ALeftoverWorkingCopyIsOfferedForRecoveryOrDiscarded) {
    Workspace w;
    Project p;
    auto leftover = [&](const wchar_t* name) {
        CopyFileW(p.path.c_str(), p.Copy().c_str(), FALSE);
        SetColumn(p.Copy(), L"projname", name);
        SetFileAttributesW(p.Copy().c_str(), FILE_ATTRIBUTE_HIDDEN);
    };
    auto copyName = [&] {
        db::Connection c;
        c.Open(p.Copy(), DbKeyText());
        return c.QueryText(L"SELECT projname FROM ProjInfo WHERE id = 1").value_or(L"");
    };
    ui::ScopedDialogRecorder boxes;

    // Yes: the unsaved work of the leftover is what opens.
    leftover(L"崩溃前的修改");
    boxes.QueueAnswer(IDYES);
    w.main->OpenBvxFile(p.path);
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].caption, L"询问");
    EXPECT_EQ(boxes.Records()[0].flags, UINT(MB_YESNOCANCEL | MB_ICONQUESTION));
    EXPECT_NE(boxes.Records()[0].text.find(L"工作副本"), std::wstring::npos);
    ASSERT_TRUE(w.main->ProjectOpen());
    EXPECT_EQ(copyName(), L"崩溃前的修改");

    // While this window has it open, another one is refused and nothing is touched.
    {
        Workspace second;
        ui::ScopedDialogRecorder boxes2;
        second.main->OpenBvxFile(p.path);
        EXPECT_EQ(Texts(boxes2), std::vector<std::wstring>{L"错误|该项目已在另一个 Brevanto 中打开，无法再次打开！"});
        EXPECT_FALSE(second.main->ProjectOpen());
        EXPECT_TRUE(FileExists(p.Copy()));
    }
    ProjectModified = true; // the flag is one per process: the second window's set-up cleared it
    boxes.QueueAnswer(IDNO);
    ASSERT_TRUE(w.main->CloseBvxFile());

    // No: discarded, a fresh copy of the project file.
    leftover(L"不要了");
    boxes.QueueAnswer(IDNO);
    w.main->OpenBvxFile(p.path);
    ASSERT_TRUE(w.main->ProjectOpen());
    EXPECT_EQ(copyName(), L"演示");
    boxes.QueueAnswer(IDNO);
    ASSERT_TRUE(w.main->CloseBvxFile());

    // Discarded, and the fresh copy does not open (newer version): no copy is left behind.
    leftover(L"旧的");
    SetColumn(p.path, L"Version", L"8");
    boxes.QueueAnswer(IDNO);
    w.main->OpenBvxFile(p.path);
    EXPECT_FALSE(w.main->ProjectOpen());
    EXPECT_FALSE(FileExists(p.Copy()));
    SetColumn(p.path, L"Version", L"7");

    // Cancel: nothing opens and the leftover stays.
    leftover(L"以后再说");
    boxes.QueueAnswer(IDCANCEL);
    w.main->OpenBvxFile(p.path);
    EXPECT_FALSE(w.main->ProjectOpen());
    EXPECT_EQ(copyName(), L"以后再说");
}

TEST(ProjectFile, APathMessageOpensTheProject) {
    Workspace w;
    Project p, q(L"b.bvx");
    SetColumn(p.path, L"Version", L"6"); // the open stamps the current version: a change to save
    w.main->Show();
    ui::ScopedDialogRecorder boxes(IDNO);
    w.main->OpenBvxFile(p.path);
    EXPECT_EQ(SendPathMessage(w.main->Handle(), L"  " + q.path + L" "), 1);
    ui::ProcessMessages();
    EXPECT_EQ(Texts(boxes), std::vector<std::wstring>{kCloseQuestion});
    EXPECT_EQ(w.main->EdtbvxFilePathSave.Text(), q.path);
    EXPECT_FALSE(FileExists(p.Copy()));
    EXPECT_TRUE(FileExists(q.Copy()));
}

// A leftover working copy of a newer project, recovered: refused as the project file itself
// would be, and left byte for byte as it was however often it is recovered.
TEST(ProjectFileMend, ARecoveredCopyOfANewerProjectIsRefusedAndLeftAsItWas) {
    Workspace w;
    Project p;
    ASSERT_TRUE(CopyFileW(p.path.c_str(), p.Copy().c_str(), FALSE));
    SetColumn(p.Copy(), L"Version", L"8");
    SetFileAttributesW(p.Copy().c_str(), FILE_ATTRIBUTE_HIDDEN);
    const std::string copyBefore = Bytes(p.Copy()), fileBefore = Bytes(p.path);
    ui::ScopedDialogRecorder boxes;
    for (int i = 0; i < 2; ++i) {
        boxes.QueueAnswer(IDYES); // recover
        w.main->OpenBvxFile(p.path);
        EXPECT_FALSE(w.main->ProjectOpen());
        EXPECT_FALSE(w.main->SaveMeu.Enabled());
        ASSERT_TRUE(FileExists(p.Copy())) << "a recovered copy is kept";
        EXPECT_TRUE(Bytes(p.Copy()) == copyBefore) << "open " << i;
    }
    EXPECT_EQ(Column(p.Copy(), L"Version"), L"8");
    const std::vector<std::wstring> texts = Texts(boxes);
    ASSERT_EQ(texts.size(), 4u);
    for (int i : {1, 3}) EXPECT_EQ(texts[i].rfind(L"警告|需要下载新版 Brevanto 才能编辑该项目中包含的功能", 0), 0u);
    EXPECT_TRUE(Bytes(p.path) == fileBefore);
}

// Another program deletes the open project's working copy. The key that finds it out says so
// once, naming the project file; nothing reads the copy any more; Save asks where to and
// writes what the window still holds, and the window goes on with that file.
TEST(ProjectFileMend, AWorkingCopyDeletedByAnotherProgramIsToldOnceAndSavedElsewhere) {
    Workspace w;
    Project p;
    auto& m = *w.main;
    m.Show();
    ui::ScopedDialogRecorder boxes(IDNO);
    m.OpenBvxFile(p.path);
    ASSERT_TRUE(m.ProjectOpen());
    SetColumn(p.Copy(), L"projname", L"未保存的修改"); // work since the open, in the copy only
    const std::string fileBefore = Bytes(p.path);
    DeleteAsAnotherProgram(p.Copy());

    // Ctrl+P would read the project's options from the copy.
    ui::ScopedModalDriver modal;
    Key(m.Handle(), 'P', true);
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_TRUE(modal.Records().empty());
    EXPECT_EQ(boxes.Records()[0].caption, L"警告");
    EXPECT_EQ(boxes.Records()[0].flags & MB_ICONMASK, UINT(MB_ICONWARNING));
    EXPECT_EQ(boxes.Records()[0].text, LostWorkingCopyText(p.path));
    EXPECT_NE(boxes.Records()[0].text.find(p.path), std::wstring::npos);
    // Nothing that would read the copy is offered any more: no box follows.
    EXPECT_FALSE(IsWindowEnabled(m.BtnGetSWData.Handle()));
    EXPECT_FALSE(IsWindowEnabled(m.Page2.Handle())) << "leaving a page would store it";
    for (ui::Action* a : {&m.ProjOptionMeu, &m.ProjPasswordMeu, &m.TestFormulaMeu, &m.RunMeu}) EXPECT_FALSE(a->Enabled());
    EXPECT_TRUE(m.SaveAsMeu.Enabled());
    EXPECT_TRUE(m.closeProjMeu.Enabled());
    Key(m.Handle(), 'P', true);
    Key(m.Handle(), VK_DOWN, false);
    EXPECT_EQ(boxes.Records().size(), 1u);
    EXPECT_TRUE(modal.Records().empty());

    // Ctrl+S: the file dialog; the project file itself stays as it was.
    const std::wstring elsewhere = p.dir.File(L"救回.bvx");
    modal.QueueFiles({elsewhere});
    Key(m.Handle(), 'S', true);
    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_EQ(modal.Records()[0].kind, L"save");
    EXPECT_EQ(boxes.Records().size(), 1u);
    ASSERT_TRUE(FileExists(elsewhere));
    EXPECT_EQ(Column(elsewhere, L"projname"), L"未保存的修改");
    EXPECT_TRUE(Bytes(p.path) == fileBefore);
    // The window goes on with the saved file, on a working copy of its own.
    EXPECT_EQ(m.EdtbvxFilePathSave.Text(), elsewhere);
    EXPECT_TRUE(FileExists(WorkingCopyPath(elsewhere)));
    EXPECT_FALSE(FileExists(p.Copy()));
    EXPECT_TRUE(IsWindowEnabled(m.Page2.Handle()));
    modal.QueueForm([](ui::Form& f) { EXPECT_EQ(static_cast<TProjectOptionFrm&>(f).Edtprjname.Text(), L"未保存的修改"); });
    Key(m.Handle(), 'P', true);
    EXPECT_EQ(modal.Records().size(), 2u);
    EXPECT_EQ(boxes.Records().size(), 1u);
}

// Alt+F4 once the copy is gone: told once, then, when something was changed, the save question;
// "否" closes, "是" asks where to save first (cancelling that keeps the window), and the next
// Alt+F4 only asks. Nothing changed: Alt+F4 closes at once.
TEST(ProjectFileMend, AltF4ClosesAProjectWhoseWorkingCopyIsGone) {
    struct Case {
        const wchar_t* name;
        bool changed;
        std::vector<int> answers;      // to the save question, in turn
        std::vector<bool> saveDialogs; // per "是": the file chosen (true) or the dialog cancelled
        bool saved;
    } cases[] = {
        {L"nothing changed", false, {0}, {}, false},
        {L"no", true, {IDNO}, {}, false},
        {L"yes", true, {IDYES}, {true}, true},
        {L"yes, then the dialog cancelled, then no", true, {IDYES, IDNO}, {false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        Workspace w;
        Project p;
        auto& m = *w.main;
        m.Show();
        ui::ScopedDialogRecorder boxes(IDNO);
        m.OpenBvxFile(p.path);
        ASSERT_TRUE(m.ProjectOpen());
        ProjectModified = c.changed; // as an edit since the open leaves it
        const std::string fileBefore = Bytes(p.path);
        DeleteAsAnotherProgram(p.Copy());
        const std::wstring elsewhere = p.dir.File(L"另存.bvx");
        ui::ScopedModalDriver modal;
        for (bool chosen : c.saveDialogs) modal.QueueFiles(chosen ? std::vector<std::wstring>{elsewhere} : std::vector<std::wstring>{});
        std::vector<std::wstring> expected{L"警告|" + LostWorkingCopyText(p.path)};
        boxes.QueueAnswer(IDOK); // the warning
        for (int answer : c.answers) {
            if (answer) boxes.QueueAnswer(answer);
            Key(m.Handle(), VK_F4, false, true);
            if (answer) expected.push_back(kExitQuestion);
        }
        EXPECT_EQ(Texts(boxes), expected);
        EXPECT_EQ(modal.Records().size(), c.saveDialogs.size());
        EXPECT_FALSE(m.Visible());
        EXPECT_EQ(FileExists(elsewhere), c.saved);
        if (c.saved) {
            EXPECT_EQ(Column(elsewhere, L"projname"), L"演示");
        }
        EXPECT_TRUE(Bytes(p.path) == fileBefore);
        EXPECT_FALSE(FileExists(p.Copy()));
    }
}
