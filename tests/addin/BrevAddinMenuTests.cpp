// BrevAddin64 loaded by the SolidWorks stand-in: its menus, the programs its items start,
// its messages, unseal, and loading it again.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "OleConstUnit.h"
#include "ProbeLog.h"
#include "SwStubSupport.h"
#include "TestSupport.h"
#include "commonfunction.h"

using namespace swtest;

namespace {

// Ignores case, because Windows treats paths that way and the spelling a process or module reports
// may differ from the one the test put together.
bool SameText(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

// Cuts the test program's own path at its last backslash: C:\t\tests.exe gives C:\t. The result
// has no trailing backslash, so callers add one before a file name. The tool DLL is copied from
// here, while the add-in itself comes from BinDir().
std::wstring TestsDir() {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring p = exe;
    return p.substr(0, p.find_last_of(L'\\'));
}

// What Menu() must return after a load: one line per entry, as item|callback|description. The
// comparison covers the whole string, so the order of the entries counts too. An item's path reads
// from the inside out: 打开@文件管理器@Brevanto is the item 打开 in the submenu 文件管理器 of the menu Brevanto.
// An empty middle field marks an entry without a callback, which is the menu itself or a submenu.
const std::wstring kMenuListing =
    L"Brevanto||\n"
    L"参数化设计@Brevanto|CallBVT|参数化设计框架 Brevanto\n"
    L"辅助工具@Brevanto||设计师辅助工具 BrevTools\n"
    L"文件管理器@Brevanto||文件管理器\n"
    L"打开@文件管理器@Brevanto|CallFileManger|文件管理器\n"
    L"合并汇总文件@文件管理器@Brevanto|CallMixBvs|合并多个.bvs汇总文件\n"
    L"工程图批量转换@辅助工具@Brevanto|CallDrawOut|批量转换工程图为 .PDF .DWG .DXF 文件\n"
    L"替换依赖文件@辅助工具@Brevanto|CallPartSwap|替换工程图、装配体内引用的依赖文件\n"
    L"批量打印SolidWorks图纸@辅助工具@Brevanto|CallDrwPlot|批量打印SolidWorks图纸\n"
    L"批量打印AutoCAD图纸@辅助工具@Brevanto|CallPrintCAD|批量打印AutoCAD图纸\n"
    L"替换图纸格式和标准@辅助工具@Brevanto|CallSheetStd|替换工程图的图纸格式和标准\n";
// The DLL search of programs started while it lives (PATH, the current folder) without one
// folder.
class ScopedSearchPathWithout {
public:
    // Moves to an empty temporary folder and rebuilds PATH without the given one, saving both old
    // values first. An entry is dropped when it equals the folder as a whole, apart from case:
    // leaving out C:\bin turns C:\a;C:\Bin;C:\b into C:\a;C:\b. Empty entries go as well, and the
    // separator is put only between kept ones, so the new PATH has no empty entry either.
    explicit ScopedSearchPathWithout(const std::wstring& folder) {
        // 32767 characters is the most an environment variable can hold on Windows, so PATH fits
        // whatever its length.
        wchar_t buf[32767];
        DWORD n = GetCurrentDirectoryW(32767, buf);
        savedDir_.assign(buf, n);
        SetCurrentDirectoryW(tmp_.Path().c_str());
        n = GetEnvironmentVariableW(L"PATH", buf, 32767);
        saved_.assign(buf, n);
        std::wstring kept;
        for (const std::wstring& p : SplitString(saved_, L";"))
            if (!p.empty() && _wcsicmp(p.c_str(), folder.c_str()) != 0) kept += (kept.empty() ? L"" : L";") + p;
        SetEnvironmentVariableW(L"PATH", kept.c_str());
    }
    // The current folder is put back here, before tmp_ is destroyed: members go after this body
    // has run, and Windows does not remove a folder that is still some process's current one.
    ~ScopedSearchPathWithout() {
        SetEnvironmentVariableW(L"PATH", saved_.c_str());
        SetCurrentDirectoryW(savedDir_.c_str());
    }
    // A copy would restore the saved PATH and folder a second time, when its own life ends.
    ScopedSearchPathWithout(const ScopedSearchPathWithout&) = delete;
    ScopedSearchPathWithout& operator=(const ScopedSearchPathWithout&) = delete;

private:
    TempDir tmp_;
    std::wstring saved_, savedDir_;
};

// Follows kMenuListing when unseal.dll lies beside the add-in at the moment it is loaded. Tests
// append it to the listing, which also fixes its place as the last entry.
const std::wstring kUnsealEntry = L"Unseal 解密@Brevanto|UnsealItemCall|解密\n";

// A temporary installation: the add-in, registered from there, and probe programs under
// the names of the suite's programs, each recording how it was started.
class AddinInSolidWorks : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WaitForStubs(0)) << "a stand-in of an earlier test still runs";
        addin = dir.File(L"BrevAddin64.dll");
        ASSERT_TRUE(CopyFileW((BinDir() + L"\\BrevAddin64.dll").c_str(), addin.c_str(), FALSE));
        // One probe under three names: the program name in its record tells which of them the
        // add-in chose.
        for (const wchar_t* program : {L"Brevanto.exe", L"BrevTools.exe", L"Launcher.exe"})
            ASSERT_TRUE(CopyFileW(ProbeProgram().c_str(), dir.File(program).c_str(), FALSE));
        Register("DllRegisterServer");
        SetEnvironmentVariableW(L"SWSTUB_JOURNAL", journal.c_str());
        SetEnvironmentVariableW(L"BREV_FIXTURE_JOURNAL", toolJournal.c_str());
        StartSolidWorks();
    }
    // The stand-in takes the test's environment when it starts.
    void StartSolidWorks() {
        sw = GetOrCreateOleObject(L"SldWorks.Application");
        ASSERT_TRUE(sw);
    }
    void TearDown() override {
        sw.Reset();
        EXPECT_TRUE(WaitForStubs(0));
        Register("DllUnregisterServer");
        for (const wchar_t* v : {L"SWSTUB_JOURNAL", L"BREV_FIXTURE_JOURNAL", L"BREV_START_LOG"})
            SetEnvironmentVariableW(v, nullptr);
    }
    // Loads the add-in into the test process just for this one call, and frees it again so that
    // the file is not kept locked. The entry is either DllRegisterServer or DllUnregisterServer,
    // which share a signature.
    void Register(const char* entry) {
        HMODULE dll = LoadLibraryW(addin.c_str());
        ASSERT_TRUE(dll);
        auto f = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(dll, entry)));
        ASSERT_TRUE(f);
        EXPECT_EQ(f(), S_OK) << entry;
        FreeLibrary(dll);
    }

    // Ends each entry with a line break, so a document type without entries gives an empty string;
    // the tests take that as the sign that the menu is gone.
    std::wstring Menu(long docType) {
        std::wstring text;
        for (const auto& v : sw.Call(L"GetMenuItems", docType).Elements()) text += v.Text() + L"\n";
        return text;
    }
    // True means the item had a callback and it was called, not that a program started: with the
    // program deleted a click still returns true. A submenu entry gives false.
    bool Click(long docType, const std::wstring& item) { return sw.Call(L"ClickMenuItem", docType, item).Bool(); }

    // The probes' records "program|arguments|working folder|command line", once `count` are there.
    std::vector<std::wstring> Starts(size_t count) {
        // The count is the total since the test began, not the number since the last click,
        // because the log is not emptied in between. Callers check the size of the result
        // themselves, as waiting stops after kPatienceMs.
        std::vector<std::wstring> lines;
        for (const auto& p : probes.WaitForStarts(count, kPatienceMs))
            lines.push_back(p.program + L"|" + p.arguments + L"|" + p.workDir + L"|" + p.commandLine);
        return lines;
    }
    // How a program of the add-in folder was started with `arguments`.
    std::wstring Started(const std::wstring& program, const std::wstring& arguments) const {
        // The program's path is quoted, and a space follows only when there are arguments. With
        // the folder C:\t, Launcher.exe and PartSwap give
        // Launcher.exe|PartSwap|C:\t|"C:\t\Launcher.exe" PartSwap.
        std::wstring commandLine = L"\"" + dir.File(program) + L"\"";
        if (!arguments.empty()) commandLine += L" " + arguments;
        return program + L"|" + arguments + L"|" + dir.Path() + L"|" + commandLine;
    }
    // Picks the message calls out of the journal; rfind from position 0 matches a line's beginning
    // only. The journal runs through the whole test, so the result holds every message since
    // SetUp, in order.
    std::vector<std::wstring> Messages() {
        std::vector<std::wstring> r;
        for (const auto& l : JournalLines(journal))
            if (l.rfind(L"SldWorks.SendMsgToUser2(", 0) == 0) r.push_back(l);
        return r;
    }
    // The modules loaded in the stand-in's process whose file is `path`.
    bool LoadedInStub(const std::wstring& path) {
        DWORD pid = static_cast<DWORD>(sw.Call(L"GetProcessID").Int());
        HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
        if (snap == INVALID_HANDLE_VALUE) return false;
        // dwSize is the first member and must hold the structure's size, or Module32FirstW fails;
        // the remaining members start as zero.
        MODULEENTRY32W me{sizeof me};
        bool found = false;
        for (BOOL ok = Module32FirstW(snap, &me); ok && !found; ok = Module32NextW(snap, &me))
            found = _wcsicmp(me.szExePath, path.c_str()) == 0;
        CloseHandle(snap);
        return found;
    }

    TempDir dir;
    // Must stay above journal, probes and toolJournal, whose initialisers use it: members are
    // initialised in the order of their declaration. Keeping the logs apart from dir leaves only
    // installed files beside the add-in.
    TempDir logs;
    std::wstring addin;
    std::wstring journal = logs.File(L"journal.txt");
    ScopedProbeLog probes{logs.File(L"probe.txt")};
    std::wstring toolJournal = logs.File(L"tool.txt");
    ole::Dispatch sw;
};

} // namespace

TEST_F(AddinInSolidWorks, EveryDocumentTypeGetsTheMenuAndItsItemsStartTheProgramsFromTheAddinFolder) {
    ASSERT_EQ(sw.Call(L"LoadAddIn", addin).Int(), 0);
    // SolidWorks numbers the document types 0 for none, 1 for a part, 2 for an assembly and 3 for
    // a drawing.
    for (long docType = 0; docType <= 3; ++docType) EXPECT_EQ(Menu(docType), kMenuListing) << "document type " << docType;
    // The module handle arrives whole, naming the add-in's own file.
    EXPECT_TRUE(SameText(sw.Call(L"GetAddinModule", addin).Text(), addin)) << sw.Call(L"GetAddinModule", addin).Text();
    // The submenu entries have no callback to click.
    EXPECT_FALSE(Click(1, L"辅助工具@Brevanto"));

    struct Case {
        const wchar_t* item;
        const wchar_t* program;
        const wchar_t* arguments;
    };
    // Six of the eight items go through Launcher.exe, so there only the arguments show that the
    // right callback ran. The quotes in the -BomImport argument must reach the program unchanged.
    const Case cases[] = {
        {L"参数化设计@Brevanto", L"Brevanto.exe", L""},
        {L"打开@文件管理器@Brevanto", L"BrevTools.exe", L""},
        {L"合并汇总文件@文件管理器@Brevanto", L"Launcher.exe", L"-BomImport \"jhjhj.jj\""},
        {L"工程图批量转换@辅助工具@Brevanto", L"Launcher.exe", L"ExportDraw"},
        {L"替换依赖文件@辅助工具@Brevanto", L"Launcher.exe", L"PartSwap"},
        {L"批量打印SolidWorks图纸@辅助工具@Brevanto", L"Launcher.exe", L"PrintSlddrw"},
        {L"批量打印AutoCAD图纸@辅助工具@Brevanto", L"Launcher.exe", L"DwgPlot"},
        {L"替换图纸格式和标准@辅助工具@Brevanto", L"Launcher.exe", L"Standard"},
    };
    std::vector<std::wstring> expected;
    long docType = 0;
    for (const auto& c : cases) {
        // One start after the other, so the probe's lines come in the clicks' order.
        ASSERT_TRUE(Click(docType, c.item)) << c.item;
        // Goes round 0, 1, 2, 3, 0 and so on, so the eight clicks use each document type twice.
        docType = (docType + 1) % 4;
        expected.push_back(Started(c.program, c.arguments));
        auto lines = Starts(expected.size());
        ASSERT_EQ(lines.size(), expected.size()) << c.item << " started nothing";
    }
    auto lines = Starts(expected.size());
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(SameText(lines[i], expected[i])) << lines[i] << "\n" << expected[i];
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(sw.Call(L"UnloadAddIn", addin).Int(), 0);
}

TEST_F(AddinInSolidWorks, ProgramsAreStartedByTheFullPathThatWasChecked) {
    // The shell gets the checked path, never the bare name that a search could resolve to
    // another program of that name: the stand-in, started anew, logs its starts.
    sw.Reset();
    ASSERT_TRUE(WaitForStubs(0));
    std::wstring startLog = logs.File(L"starts.txt");
    SetEnvironmentVariableW(L"BREV_START_LOG", startLog.c_str());
    StartSolidWorks();
    ASSERT_EQ(sw.Call(L"LoadAddIn", addin).Int(), 0);
    ASSERT_TRUE(Click(1, L"替换依赖文件@辅助工具@Brevanto"));
    ASSERT_TRUE(Click(2, L"参数化设计@Brevanto"));
    // These lines hold what was handed to the shell, so the folder still has its trailing
    // backslash, which the probes' records lack. The log is read without waiting, unlike theirs:
    // the test relies on a start being logged by the time Click returns.
    EXPECT_EQ(Utf8ToWide(ReadFileBytes(startLog)),
              L"shell||" + dir.File(L"Launcher.exe") + L"|PartSwap|" + dir.Path() + L"\\|1\n" +
              L"shell||" + dir.File(L"Brevanto.exe") + L"||" + dir.Path() + L"\\|1\n");
    EXPECT_EQ(sw.Call(L"UnloadAddIn", addin).Int(), 0);
}

TEST_F(AddinInSolidWorks, AMissingProgramGivesItsMessageAndStartsNothing) {
    ASSERT_EQ(sw.Call(L"LoadAddIn", addin).Int(), 0);
    // Deleted only after the add-in has built its menu, so the clicks below show that a program's
    // presence is checked at each click and not just once at loading.
    ASSERT_TRUE(DeleteFileW(dir.File(L"Launcher.exe").c_str()));
    ASSERT_TRUE(DeleteFileW(dir.File(L"Brevanto.exe").c_str()));
    EXPECT_EQ(Menu(2), kMenuListing) << "the menu stays";
    EXPECT_TRUE(Click(2, L"合并汇总文件@文件管理器@Brevanto"));
    EXPECT_TRUE(Click(3, L"替换图纸格式和标准@辅助工具@Brevanto"));
    EXPECT_TRUE(Click(1, L"参数化设计@Brevanto"));
    EXPECT_TRUE(Click(0, L"打开@文件管理器@Brevanto")) << "BrevTools is still there";
    // The one program still present is clicked last. A single record, that of BrevTools.exe,
    // therefore shows that the three clicks before it started nothing.
    auto lines = Starts(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(SameText(lines[0], Started(L"BrevTools.exe", L""))) << lines[0];
    // In the order of the clicks: two items that need Launcher.exe share one text, the missing
    // Brevanto.exe has its own, and the BrevTools.exe click adds none.
    std::vector<std::wstring> expected = {
        L"SldWorks.SendMsgToUser2(\"找不到文件,请重新安装以解决问题!\", 2, 2)",
        L"SldWorks.SendMsgToUser2(\"找不到文件,请重新安装以解决问题!\", 2, 2)",
        L"SldWorks.SendMsgToUser2(\"没有安装这部分功能!\", 2, 2)",
    };
    EXPECT_EQ(Messages(), expected);
    EXPECT_EQ(sw.Call(L"UnloadAddIn", addin).Int(), 0);
}

TEST_F(AddinInSolidWorks, UnloadingRemovesTheMenusAndLoadingAgainAddsThem) {
    ASSERT_EQ(sw.Call(L"LoadAddIn", addin).Int(), 0);
    EXPECT_EQ(sw.Call(L"LoadAddIn", addin).Int(), 2) << "already loaded";
    EXPECT_TRUE(LoadedInStub(addin));
    EXPECT_EQ(sw.Call(L"UnloadAddIn", addin).Int(), 0);
    for (long docType = 0; docType <= 3; ++docType) EXPECT_EQ(Menu(docType), L"") << "document type " << docType;
    EXPECT_FALSE(LoadedInStub(addin)) << "nothing keeps the DLL loaded";
    std::vector<std::wstring> removed;
    for (const auto& l : JournalLines(journal))
        if (l.rfind(L"SldWorks.RemoveMenu(", 0) == 0) removed.push_back(l);
    // One call per document type, naming the top menu alone; the empty Menu() results above show
    // that the submenus and items go with it.
    EXPECT_EQ(removed, (std::vector<std::wstring>{L"SldWorks.RemoveMenu(0, \"Brevanto\", \"\")",
                                                  L"SldWorks.RemoveMenu(1, \"Brevanto\", \"\")",
                                                  L"SldWorks.RemoveMenu(2, \"Brevanto\", \"\")",
                                                  L"SldWorks.RemoveMenu(3, \"Brevanto\", \"\")"}));

    // Twice more, as SolidWorks reloads it; each time the menus come back and work.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(sw.Call(L"LoadAddIn", addin).Int(), 0);
        for (long docType = 0; docType <= 3; ++docType) EXPECT_EQ(Menu(docType), kMenuListing);
        EXPECT_TRUE(SameText(sw.Call(L"GetAddinModule", addin).Text(), addin));
        EXPECT_TRUE(Click(3, L"批量打印AutoCAD图纸@辅助工具@Brevanto"));
        // The probe log is kept across the rounds, so round n waits for n records and the last one
        // belongs to this round's click.
        auto lines = Starts(round);
        ASSERT_EQ(lines.size(), static_cast<size_t>(round));
        EXPECT_TRUE(SameText(lines.back(), Started(L"Launcher.exe", L"DwgPlot"))) << lines.back();
        EXPECT_EQ(sw.Call(L"UnloadAddIn", addin).Int(), 0);
        EXPECT_EQ(Menu(3), L"");
    }
}

TEST_F(AddinInSolidWorks, UnsealBesideTheAddinGetsItsItemAndIsHostedUntilClosed) {
    // A tool DLL under unseal's name.
    ASSERT_TRUE(CopyFileW((TestsDir() + L"\\fixturetool.dll").c_str(), dir.File(L"unseal.dll").c_str(), FALSE));
    ASSERT_EQ(sw.Call(L"LoadAddIn", addin).Int(), 0);
    for (long docType = 0; docType <= 3; ++docType)
        EXPECT_EQ(Menu(docType), kMenuListing + kUnsealEntry) << "document type " << docType;

    ASSERT_TRUE(Click(2, L"Unseal 解密@Brevanto"));
    // The host window takes the tool's caption and embeds the tool window.
    HWND host = nullptr;
    // The window belongs to another process and gets its caption some time after the click, so the
    // test looks every 50 ms until it is found or kPatienceMs has passed.
    for (DWORD waited = 0; waited < kPatienceMs && !(host = FindWindowW(nullptr, L"Brevanto - 测试工具")); waited += 50) Sleep(50);
    ASSERT_TRUE(host) << "the host window, with the tool's caption";
    EXPECT_TRUE(IsWindowVisible(host));
    // FindWindowExW searches direct children only, so finding the tool window here proves that the
    // host is its parent.
    HWND tool = FindWindowExW(host, nullptr, L"TFixtureFrm", nullptr);
    EXPECT_TRUE(tool) << "the tool window, embedded in the host";
    // A second click brings the same window forward rather than hosting the DLL twice.
    ASSERT_TRUE(Click(1, L"Unseal 解密@Brevanto"));
    EXPECT_EQ(FindWindowW(nullptr, L"Brevanto - 测试工具"), host);
    EXPECT_EQ(FindWindowExW(host, nullptr, L"TFixtureFrm", nullptr), tool);

    // Unloaded while the window is open: the menus go, the window and the add-in's code stay.
    EXPECT_EQ(sw.Call(L"UnloadAddIn", addin).Int(), 0);
    EXPECT_EQ(Menu(2), L"");
    EXPECT_TRUE(IsWindow(host));
    EXPECT_TRUE(LoadedInStub(addin)) << "its window still runs the add-in's code";

    // Closing the host frees it: the tool is released and its DLL unloaded.
    PostMessageW(host, WM_CLOSE, 0, 0);
    std::wstring journalText;
    // Unload is the last entry to wait for. If it never comes, the loop runs out and the checks
    // below report what is missing.
    for (DWORD waited = 0; waited < kPatienceMs; waited += 50) {
        journalText = Utf8ToWide(ReadFileBytes(toolJournal));
        if (journalText.find(L"Unload") != std::wstring::npos) break;
        Sleep(50);
    }
    // "Export" and its line break make seven characters. A shorter or empty journal gives a
    // shorter string, so the comparison fails without an exception.
    EXPECT_EQ(journalText.substr(0, 7), L"Export\n");
    size_t release = journalText.find(L"Release\n"), unload = journalText.find(L"Unload\n");
    EXPECT_NE(release, std::wstring::npos);
    EXPECT_NE(unload, std::wstring::npos);
    // The tool must be released while its code is still loaded, hence Release before Unload.
    EXPECT_LT(release, unload);
    // The journal is written while the window is being destroyed: give it a moment to go.
    for (DWORD waited = 0; waited < kPatienceMs && IsWindow(host); waited += 20) Sleep(20);
    EXPECT_FALSE(IsWindow(host));

    ASSERT_EQ(sw.Call(L"LoadAddIn", addin).Int(), 0) << "loaded again";
    EXPECT_EQ(Menu(2), kMenuListing + kUnsealEntry);
    // unseal gone after the menu was made: the item says so.
    ASSERT_TRUE(DeleteFileW(dir.File(L"unseal.dll").c_str()));
    EXPECT_TRUE(Click(0, L"Unseal 解密@Brevanto"));
    // The journal covers the whole test, so this also shows that the earlier clicks on the item
    // gave no message.
    EXPECT_EQ(Messages(), std::vector<std::wstring>{L"SldWorks.SendMsgToUser2(\"没有找到相关dll文件!\", 2, 2)"});
    EXPECT_EQ(sw.Call(L"UnloadAddIn", addin).Int(), 0);
}

TEST_F(AddinInSolidWorks, TheDocumentTestAndTheTestItemAskSolidWorks) {
    // The model opened below, Block.sldprt, is among these files. They go to the log folder to
    // keep the installation folder as it is installed.
    MakeFixtures(logs.Path());
    ASSERT_EQ(sw.Call(L"LoadAddIn", addin).Int(), 0);
    // No document: not a model.
    EXPECT_EQ(sw.Call(L"CallAddinMethod", addin, L"DocItemUpdate").Int(), 0);
    long errors = 0, warnings = 0;
    ole::Dispatch part = sw.Call(L"OpenDoc6", logs.File(L"Block.sldprt"), 1, 0, L"", ole::Ref(errors),
                                 ole::Ref(warnings)).Object();
    ASSERT_TRUE(part);
    EXPECT_EQ(sw.Call(L"CallAddinMethod", addin, L"DocItemUpdate").Int(), 1) << "the active part is a model";
    // Let go before the documents are closed, so that the test holds no reference to a closed one.
    part.Reset();
    sw.Call(L"CloseAllDocuments", true);
    EXPECT_EQ(sw.Call(L"CallAddinMethod", addin, L"DocItemUpdate").Int(), 0);

    // No menu entry names MyItemCall, so it is called directly instead of through a click.
    sw.Call(L"CallAddinMethod", addin, L"MyItemCall");
    EXPECT_EQ(Messages(), std::vector<std::wstring>{L"SldWorks.SendMsgToUser2(\"调用子项成功\", 2, 2)"});
    EXPECT_EQ(sw.Call(L"CallAddinMethod", addin, L"AllItemUpdate").Int(), 1);
    EXPECT_EQ(sw.Call(L"UnloadAddIn", addin).Int(), 0);
}

TEST_F(AddinInSolidWorks, AFailingSolidWorksCallFailsTheConnection) {
    // The three calls belong to successive stages of connecting, so a later failure has more to
    // undo: when AddMenuItem2 fails, the menu may already have been added and must be taken away
    // again.
    for (const wchar_t* call : {L"SldWorks.SetAddinCallbackInfo2", L"SldWorks.AddMenu", L"SldWorks.AddMenuItem2"}) {
        SCOPED_TRACE(call);
        sw.Call(L"FailCall", call);
        EXPECT_EQ(sw.Call(L"LoadAddIn", addin).Int(), -1) << "SolidWorks is told the add-in failed";
        EXPECT_EQ(Menu(0), L"") << "nothing of the connection stays";
    }
    sw.Call(L"FailCall", L"");
    ASSERT_EQ(sw.Call(L"LoadAddIn", addin).Int(), 0);
    EXPECT_EQ(Menu(3), kMenuListing);
    EXPECT_EQ(sw.Call(L"UnloadAddIn", addin).Int(), 0);
}

TEST_F(AddinInSolidWorks, UnsealFindsTheDllsItLinksBesideItself) {
    // Installed as the suite installs: what unseal links lies beside it, where SolidWorks'
    // own search (its folder, the current folder, PATH) does not look.
    ASSERT_TRUE(CopyFileW((TestsDir() + L"\\fixturetool.dll").c_str(), dir.File(L"unseal.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((BinDir() + L"\\breveditor.dll").c_str(), dir.File(L"breveditor.dll").c_str(), FALSE));
    sw.Reset();
    ASSERT_TRUE(WaitForStubs(0));
    {
        ScopedSearchPathWithout bin(BinDir());
        StartSolidWorks();
    }
    ASSERT_EQ(sw.Call(L"LoadAddIn", addin).Int(), 0);
    ASSERT_TRUE(Click(1, L"Unseal 解密@Brevanto"));
    std::wstring journalText;
    // Windows refuses to load a DLL when one it links cannot be found, so any entry in the tool's
    // journal means that breveditor.dll was found.
    for (DWORD waited = 0; waited < kPatienceMs && journalText.empty(); waited += 50) {
        journalText = Utf8ToWide(ReadFileBytes(toolJournal));
        Sleep(50);
    }
    EXPECT_EQ(journalText.substr(0, 7), L"Export\n") << "unseal loaded and its export called";
    // The test has not waited for the tool's caption, so it looks for the host under both titles
    // and closes whichever it finds before unloading the add-in.
    if (HWND host = FindWindowW(nullptr, L"AddinForm")) PostMessageW(host, WM_CLOSE, 0, 0);
    if (HWND host = FindWindowW(nullptr, L"Brevanto - 测试工具")) PostMessageW(host, WM_CLOSE, 0, 0);
    EXPECT_EQ(sw.Call(L"UnloadAddIn", addin).Int(), 0);
}
