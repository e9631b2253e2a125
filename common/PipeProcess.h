#pragma once
// A helper program that works for this one over its standard input and output: the suite
// runs scripts in one because the script engine cannot be interrupted and a thread cannot be
// stopped safely, while a process can be ended at any moment. The helper lives in a job that
// ends it with this program, even when it is stuck in a loop.
#include <windows.h>

#include <string>
#include <vector>

// The messages over the pipes: a count of texts, then each text as its length and its UTF-16
// characters.
bool WriteFields(HANDLE pipe, const std::vector<std::wstring>& fields);
bool ReadFields(HANDLE pipe, std::vector<std::wstring>& fields);

class PipeProcess {
public:
    PipeProcess() = default;
    ~PipeProcess() { Stop(); }
    PipeProcess(const PipeProcess&) = delete;
    PipeProcess& operator=(const PipeProcess&) = delete;

    // Starts `program` with `arguments` (the text after the quoted program path), without a window.
    bool Start(const std::wstring& program, const std::wstring& arguments = L"");
    // Started and not ended.
    bool Running() const;
    // Started and ended since.
    bool Ended() const;
    HANDLE Process() const { return process_; }

    bool Send(const std::vector<std::wstring>& fields) { return toChild_ && WriteFields(toChild_, fields); }
    // A reply (or a part of one) is waiting to be read.
    bool ReplyWaiting() const;
    bool Receive(std::vector<std::wstring>& fields) { return fromChild_ && ReadFields(fromChild_, fields); }

    // Closes its input, so an idle helper ends by itself; one still busy after `graceMs` is ended.
    void Stop(DWORD graceMs = 200);

private:
    HANDLE process_ = nullptr;
    HANDLE job_ = nullptr;
    HANDLE toChild_ = nullptr;
    HANDLE fromChild_ = nullptr;
};
