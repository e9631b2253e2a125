#pragma once
// A helper program that works for this one over its standard input and output: the suite
// runs scripts in one because the script engine cannot be interrupted and a thread cannot be
// stopped safely, while a process can be ended at any moment. The helper lives in a job that
// ends it with this program, even when it is stuck in a loop. Where this program's own job
// allows it no job of its own (Windows 7 has no nested jobs; some launchers and remote
// sessions allow no breakaway), the helper runs without one: its users then end it with its
// call or their run, and the helper ends by itself when this program ends (EndWithStarter).
//
// The helper's replies are read without ever blocking this program: what has come in is
// gathered in the background (an overlapped read whose event ReplyEvent gives), and a reply
// is taken once it is whole.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The messages over the pipes: a count of texts, then each text as its length and its UTF-16
// characters. A message of more than kMaxFields texts, or with a text longer than
// kMaxFieldChars, is no message: the reader takes it for a broken pipe.
inline constexpr uint32_t kMaxFields = 16;
inline constexpr uint32_t kMaxFieldChars = 16u << 20;
bool WriteFields(HANDLE pipe, const std::vector<std::wstring>& fields);
// Blocks until a message is whole; for the helper's side, which has nothing else to do.
bool ReadFields(HANDLE pipe, std::vector<std::wstring>& fields);

// An environment block (each "name=value" ended by a null, the block by one more) with the
// variable `name` set to `value`: an entry of that name in any letter case goes, and the new
// one stands where Windows keeps it, among the names sorted without regard to letter case.
std::vector<wchar_t> EnvironmentWith(const wchar_t* block, std::wstring_view name, std::wstring_view value);

// For the helper's side, first thing: the helper ends as soon as the program that started it
// ends, however that ends, even while it is stuck in a script. A program not started by a
// PipeProcess is left alone.
void EndWithStarter();

class PipeProcess {
public:
    PipeProcess() = default;
    ~PipeProcess() { Stop(); }
    PipeProcess(const PipeProcess&) = delete;
    PipeProcess& operator=(const PipeProcess&) = delete;

    // Starts `program` with `arguments` (the text after the quoted program path), without a
    // window. The helper inherits its two pipe ends and a handle of this program to wait on
    // (EndWithStarter), nothing else; its standard error is not the reply pipe.
    bool Start(const std::wstring& program, const std::wstring& arguments = L"");
    // Started and not ended.
    bool Running() const;
    // Started and ended since.
    bool Ended() const;
    HANDLE Process() const { return process_; }
    // The helper is in its job, which ends it with this program; otherwise it is this
    // program's to end, and it ends by itself only when this program has ended.
    bool InJob() const { return job_ != nullptr; }

    bool Send(const std::vector<std::wstring>& fields) { return toChild_ && WriteFields(toChild_, fields); }

    enum class Reply {
        None,  // nothing whole has come in yet
        Whole, // `fields` holds the reply
        Lost,  // the pipe broke, or what came in is no message
    };
    // Takes what has come in, without waiting.
    Reply TakeReply(std::vector<std::wstring>& fields);
    // Signalled when something comes in or the pipe breaks, while TakeReply's last answer was
    // None: to be waited for together with the window's messages.
    HANDLE ReplyEvent() const { return readEvent_; }

    // A whole reply waits, or something that is no reply came from a helper still running
    // (Receive then says false). A helper that ended without a reply is Ended.
    bool ReplyWaiting();
    // The reply that came in; waits for it at most `waitMs`. False when none came in time or
    // the helper is lost.
    bool Receive(std::vector<std::wstring>& fields, DWORD waitMs = 5000);

    // Closes its input, so an idle helper ends by itself; one still busy after `graceMs` is ended.
    void Stop(DWORD graceMs = 200);

private:
    // Gathers what the pipe holds; leaves a read pending unless the pipe broke.
    void Pull();
    Reply Parse(std::vector<std::wstring>& fields);

    HANDLE process_ = nullptr;
    HANDLE job_ = nullptr;
    HANDLE toChild_ = nullptr;
    HANDLE fromChild_ = nullptr;
    HANDLE readEvent_ = nullptr;
    OVERLAPPED read_{};
    bool reading_ = false;
    bool broken_ = false;
    std::vector<char> chunk_;
    std::vector<char> inbox_;
    size_t inboxStart_ = 0;
    std::optional<std::vector<std::wstring>> held_; // taken by ReplyWaiting, for Receive
};
