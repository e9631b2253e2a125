#include <gtest/gtest.h>

#include "PipeProcess.h"
#include "TestSupport.h"

namespace {

std::wstring Probe() { return BinDir() + L"\\..\\tests\\pipeprobe.exe"; }

std::vector<wchar_t> Block(const std::vector<std::wstring>& entries) {
    std::vector<wchar_t> block;
    for (const std::wstring& e : entries) block.insert(block.end(), e.c_str(), e.c_str() + e.size() + 1);
    block.push_back(L'\0');
    return block;
}

std::vector<std::wstring> Entries(const std::vector<wchar_t>& block) {
    std::vector<std::wstring> entries;
    for (const wchar_t* p = block.data(); *p; p += wcslen(p) + 1) entries.emplace_back(p);
    return entries;
}

} // namespace

// The helper's environment keeps the order Windows looks names up by: sorted without regard
// to letter case, compared as capitals ("_" after the letters, "=C:" before them), the name
// alone deciding (up to its "=", the first character aside).
TEST(PipeProcess, TheStartersVariableStandsAtItsSortedPlace) {
    const std::wstring ours = L"BrevantoStarter=1234";
    struct Case {
        const char* what;
        std::vector<std::wstring> given, expected;
    } cases[] = {
        {"an empty environment", {}, {ours}},
        {"every name before it",
         {L"=C:=C:\\work", L"ALLUSERSPROFILE=C:\\ProgramData", L"brevantoa=1", L"BrevantoStart=1"},
         {L"=C:=C:\\work", L"ALLUSERSPROFILE=C:\\ProgramData", L"brevantoa=1", L"BrevantoStart=1", ours}},
        {"every name after it",
         {L"Brevanto_X=1", L"BrevantoStarter2=a=b", L"BREVANTOSTARTERX=1", L"windir=C:\\windows"},
         {ours, L"Brevanto_X=1", L"BrevantoStarter2=a=b", L"BREVANTOSTARTERX=1", L"windir=C:\\windows"}},
        {"names on both sides",
         {L"=C:=C:\\work", L"brevantoa=1", L"Brevanto_X=1", L"windir=C:\\windows"},
         {L"=C:=C:\\work", L"brevantoa=1", ours, L"Brevanto_X=1", L"windir=C:\\windows"}},
        {"the same name in other letters", {L"APPDATA=x", L"BREVANTOSTARTER=99", L"TEMP=y"}, {L"APPDATA=x", ours, L"TEMP=y"}},
        {"the same name out of its place", {L"A=1", L"Z=2", L"brevantostarter=5"}, {L"A=1", ours, L"Z=2"}},
    };
    for (const Case& c : cases) {
        const std::vector<wchar_t> given = Block(c.given);
        const std::vector<wchar_t> block = EnvironmentWith(given.data(), L"BrevantoStarter", L"1234");
        ASSERT_GE(block.size(), 2u) << c.what;
        EXPECT_EQ(block[block.size() - 1], L'\0') << c.what;
        EXPECT_EQ(block[block.size() - 2], L'\0') << c.what;
        EXPECT_EQ(Entries(block), c.expected) << c.what;
    }
}

// What the helper's runtime writes on its standard error never reaches the replies.
TEST(PipeProcess, TheHelpersStandardErrorIsNotTheReplyPipe) {
    PipeProcess helper;
    ASSERT_TRUE(helper.Start(Probe()));
    ASSERT_TRUE(helper.Send({L"stderr"}));
    std::vector<std::wstring> reply;
    ASSERT_TRUE(helper.Receive(reply, kPatienceMs));
    EXPECT_EQ(reply, std::vector<std::wstring>{L"ok"});
}

// A reply that never comes whole holds the waiting program no longer than it allows: the
// reply is not taken, and the helper is still there to be ended.
TEST(PipeProcess, AReplyCutShortNeverBlocksTheReader) {
    PipeProcess helper;
    ASSERT_TRUE(helper.Start(Probe()));
    ASSERT_TRUE(helper.Send({L"cut"}));
    Sleep(500); // its start is in
    std::vector<std::wstring> reply;
    EXPECT_FALSE(helper.ReplyWaiting());
    EXPECT_EQ(helper.TakeReply(reply), PipeProcess::Reply::None);
    const uint64_t started = GetTickCount64();
    EXPECT_FALSE(helper.Receive(reply, 300));
    const uint64_t took = GetTickCount64() - started;
    EXPECT_GE(took, 250u);
    EXPECT_LT(took, 300u + kSlackMs);
    EXPECT_TRUE(helper.Running());

    // Ended, the reply stays cut: the helper is lost.
    TerminateProcess(helper.Process(), 3);
    WaitForSingleObject(helper.Process(), kPatienceMs);
    EXPECT_FALSE(helper.ReplyWaiting());
    EXPECT_TRUE(helper.Ended());
    EXPECT_EQ(helper.TakeReply(reply), PipeProcess::Reply::Lost);
    EXPECT_FALSE(helper.Receive(reply, 300));
}

// Replies one after another, looked for as the design program's formula test does: each is
// seen waiting, then taken whole.
TEST(PipeProcess, RepliesInTurnAreSeenWaitingThenTakenWhole) {
    PipeProcess helper;
    ASSERT_TRUE(helper.Start(Probe()));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const std::vector<std::wstring> request{L"echo", std::wstring(i * 7 + 1, L'x'), std::to_wstring(i)};
        ASSERT_TRUE(helper.Send(request));
        const uint64_t started = GetTickCount64();
        while (!helper.ReplyWaiting() && GetTickCount64() - started < kPatienceMs) Sleep(5);
        EXPECT_TRUE(helper.ReplyWaiting()) << "asked again, it still waits";
        std::vector<std::wstring> reply;
        ASSERT_TRUE(helper.Receive(reply, 0));
        EXPECT_EQ(reply, request);
        EXPECT_FALSE(helper.ReplyWaiting());
    }
}

// Where this program's own job allows its helpers none, a helper works without one, and it
// still goes when its user is done with it.
TEST(PipeProcess, AHelperThatCannotHaveItsJobWorksWithoutOne) {
    {
        PipeProcess helper;
        ASSERT_TRUE(helper.Start(Probe()));
        EXPECT_TRUE(helper.InJob());
    }
    ScopedEnvironmentVariable noJob(L"BREV_HELPER_JOB_FAILS", L"1");
    HANDLE process = nullptr;
    {
        PipeProcess helper;
        ASSERT_TRUE(helper.Start(Probe()));
        EXPECT_FALSE(helper.InJob());
        const std::vector<std::wstring> request{L"echo", L"x"};
        ASSERT_TRUE(helper.Send(request));
        std::vector<std::wstring> reply;
        ASSERT_TRUE(helper.Receive(reply, kPatienceMs));
        EXPECT_EQ(reply, request);
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), helper.Process(), GetCurrentProcess(), &process, SYNCHRONIZE,
                                    FALSE, 0));
    }
    EXPECT_EQ(WaitForSingleObject(process, kPatienceMs), WAIT_OBJECT_0) << "ended with its PipeProcess";
    CloseHandle(process);
}

// A helper without its job, busy and never reading again, ends by itself when the program that
// started it ends, even when nothing of that program's own runs at its end.
TEST(PipeProcess, AHelperWithoutItsJobEndsWithTheProgramThatStartedIt) {
    ScopedEnvironmentVariable noJob(L"BREV_HELPER_JOB_FAILS", L"1");
    PipeProcess starter;
    ASSERT_TRUE(starter.Start(Probe()));
    ASSERT_TRUE(starter.Send({L"starter"}));
    std::vector<std::wstring> reply;
    ASSERT_TRUE(starter.Receive(reply, kPatienceMs));
    ASSERT_EQ(reply.size(), 2u);
    EXPECT_EQ(reply[1], L"nojob");
    HANDLE helper = OpenProcess(SYNCHRONIZE, FALSE, std::stoul(reply[0]));
    ASSERT_TRUE(helper);
    EXPECT_EQ(WaitForSingleObject(helper, 1000), WAIT_TIMEOUT) << "it stays while its starter runs";
    TerminateProcess(starter.Process(), 1);
    EXPECT_EQ(WaitForSingleObject(helper, kPatienceMs), WAIT_OBJECT_0) << "gone with its starter";
    CloseHandle(helper);
}
