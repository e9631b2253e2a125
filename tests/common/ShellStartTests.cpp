/*
 * Checks the seam through which programs and help topics are started. A ScopedStartRecorder notes
 * each request with its kind and arguments and answers with a set result. When built with a second
 * argument of true it also lets the request through, which the last two tests use to see the real
 * effects. Those are a message for a missing help file, and a probe program that logs how it was
 * started.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "MessageBox.h"
#include "ShellStart.h"
#include "TestSupport.h"

TEST(ShellStartSeam, RecordsStartsAndHelpTopicsAndAnswers) {
    shell::ScopedStartRecorder rec;
    EXPECT_TRUE(shell::ShellStart({.file = L"Launcher.exe", .arguments = L"ExportDraw", .folder = L"C:\\Brevanto\\"}));
    // The result holds for every later call until changed, so both the link and the help topic
    // below report failure.
    rec.SetResult(false);
    EXPECT_FALSE(shell::ShellStart({.verb = L"open", .file = L"https://example.com/"}));
    EXPECT_FALSE(shell::ShowHelpTopic(nullptr, L"C:\\x\\Brevanto Help.chm::/Brevanto/Welcome.htm"));

    const auto& r = rec.Records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].kind, L"shell");
    EXPECT_EQ(r[0].args.file, L"Launcher.exe");
    EXPECT_EQ(r[0].args.arguments, L"ExportDraw");
    EXPECT_EQ(r[0].args.folder, L"C:\\Brevanto\\");
    // The first call named neither verb nor show: these are the defaults of the argument struct.
    EXPECT_EQ(r[0].args.verb, L"");
    EXPECT_EQ(r[0].args.show, SW_SHOWNORMAL);
    EXPECT_EQ(r[1].args.verb, L"open");
    EXPECT_EQ(r[2].kind, L"help");
    EXPECT_EQ(r[2].args.file, L"C:\\x\\Brevanto Help.chm::/Brevanto/Welcome.htm");
}

TEST(ShellStartSeam, RecordersNest) {
    shell::ScopedStartRecorder outer;
    {
        shell::ScopedStartRecorder inner(false);
        EXPECT_FALSE(shell::ShellStart({.file = L"inner.exe"}));
        EXPECT_EQ(inner.Records().size(), 1u);
    }
    // The inner recorder answered false. A true here shows that outer's own result is in force
    // again.
    EXPECT_TRUE(shell::ShellStart({.file = L"outer.exe"}));
    ASSERT_EQ(outer.Records().size(), 1u);
    EXPECT_EQ(outer.Records()[0].args.file, L"outer.exe");
}

// Help topics of a help file that is not installed give a message instead of an empty viewer.
TEST(ShellStartSeam, AHelpFileNotInstalledIsSaid) {
    ui::ScopedDialogRecorder boxes;
    shell::ScopedStartRecorder rec(true, true);
    EXPECT_FALSE(shell::ShowHelpTopic(nullptr, L"C:\\无此目录\\Brevanto Help.chm::/Brevanto/4.BrevTools%20工具/1.什么是BrevTools.htm"));
    ASSERT_EQ(boxes.Records().size(), 1u);
    // Only the part before "::" is a file on disk, so the message names that and drops the topic
    // path.
    EXPECT_EQ(boxes.Records()[0].text, L"没有安装帮助文件：C:\\无此目录\\Brevanto Help.chm");
    EXPECT_EQ(boxes.Records()[0].caption, L"信息");
}

// A bare program name with a working folder starts that folder's program there, with the
// arguments as given.
TEST(ShellStartSeam, PassThroughStartsTheProgramInItsFolder) {
    TempDir dir;
    std::wstring folder = dir.Path() + L"\\程序 目录\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW((BinDir() + L"\\..\\tests\\startprobe.exe").c_str(), (folder + L"Launcher.exe").c_str(), FALSE));
    std::wstring log = dir.File(L"probe.log");
    // A started program inherits the environment of this moment, so the variable has to be set
    // before ShellStart.
    SetEnvironmentVariableW(L"BREV_PROBE_LOG", log.c_str());

    shell::ScopedStartRecorder rec(true, true);
    EXPECT_TRUE(shell::ShellStart({.file = L"Launcher.exe", .arguments = L"PrintSlddrw", .folder = folder}));
    std::string text;
    // The probe runs on its own after ShellStart returns, so its log is polled every 20 ms, up to
    // kPatienceMs, until it has content.
    for (DWORD waited = 0; waited < kPatienceMs && text.empty(); waited += 20) {
        Sleep(20);
        text = ReadFileBytes(log);
    }
    SetEnvironmentVariableW(L"BREV_PROBE_LOG", nullptr);
    ASSERT_EQ(rec.Records().size(), 1u);
    // The working folder is expected without the closing backslash that was passed in.
    std::wstring expectFolder = folder.substr(0, folder.size() - 1);
    // A length of -1 makes the count include the terminator, so the string gets n - 1 characters
    // and the final zero falls on its own terminator.
    int n = WideCharToMultiByte(CP_UTF8, 0, expectFolder.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string folderUtf8(n - 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, expectFolder.c_str(), -1, folderUtf8.data(), n, nullptr, nullptr);
    // The fields are program name, arguments, working folder and full command line. The program
    // path is quoted there because the folder name contains a blank.
    EXPECT_EQ(text, "Launcher.exe|PrintSlddrw|" + folderUtf8 + "|\"" + folderUtf8 + "\\Launcher.exe\" PrintSlddrw\n");
}
