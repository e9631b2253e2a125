#include "PageScriptHosts.h"

#include <algorithm>
#include <chrono>

#include "PipeProcess.h"

namespace {

// Helpers kept between requests: as many as the requests a page sends at once, about.
constexpr size_t kMaxIdle = 8;

} // namespace

PageScriptHosts::PageScriptHosts(std::wstring hostProgram, DWORD limitMs)
    : hostProgram_(std::move(hostProgram)), limitMs_(limitMs) {
    watchdog_ = std::thread([this] { Watch(); });
}

PageScriptHosts::~PageScriptHosts() { Stop(); }

void PageScriptHosts::Stop() {
    std::vector<std::unique_ptr<PipeProcess>> idle;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        // The callers read from these helpers; their reads fail once the helpers are gone.
        for (Busy* b : busy_) TerminateProcess(b->host->Process(), 1);
        idle.swap(idle_);
    }
    changed_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
    for (auto& host : idle) host->Stop(0);
}

std::unique_ptr<PipeProcess> PageScriptHosts::Take() {
    std::vector<std::unique_ptr<PipeProcess>> ended;
    std::unique_ptr<PipeProcess> host;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return nullptr;
        while (!host && !idle_.empty()) {
            std::unique_ptr<PipeProcess> h = std::move(idle_.back());
            idle_.pop_back();
            if (h->Running()) host = std::move(h);
            else ended.push_back(std::move(h));
        }
    }
    for (auto& h : ended) h->Stop(0);
    if (host) return host;
    // Helpers start side by side: each inherits only its own two pipe ends.
    host = std::make_unique<PipeProcess>();
    if (!host->Start(hostProgram_, kRunScriptHostSwitch)) return nullptr;
    return host;
}

PageScriptResult PageScriptHosts::Evaluate(const std::wstring& program) {
    PageScriptResult result;
    std::unique_ptr<PipeProcess> host = Take();
    Busy busy{host.get(), GetTickCount64() + limitMs_};
    {
        std::lock_guard lock(mutex_);
        if (!host || stopped_) {
            result.end = stopped_ ? PageScriptResult::End::Stopped : PageScriptResult::End::Lost;
            if (host) host->Stop(0);
            return result;
        }
        busy_.push_back(&busy);
    }
    changed_.notify_all();

    std::vector<std::wstring> reply;
    // No bound of its own: the watchdog ends the helper at the limit, which ends the read.
    const bool answered = host->Send({scripthost::kPage, program}) && host->Receive(reply, INFINITE);
    bool stopped = false;
    {
        std::lock_guard lock(mutex_);
        busy_.erase(std::find(busy_.begin(), busy_.end(), &busy));
        stopped = stopped_;
    }

    using End = PageScriptResult::End;
    if (busy.timedOut) {
        result.end = End::TimedOut;
    } else if (!answered) {
        result.end = stopped ? End::Stopped : End::Lost;
    } else if (reply.size() == 2 && reply[0] == scripthost::kValue) {
        result.end = End::Value;
        result.value = std::move(reply[1]);
    } else if (reply.size() == 7 && reply[0] == scripthost::kFailed) {
        result.end = End::Error;
        result.error = {reply[1], reply[2], reply[3], reply[4], reply[5], reply[6]};
    } else if (reply.size() == 1 && reply[0] == scripthost::kNoControl) {
        result.end = End::NoControl;
    } else {
        result.end = End::Lost;
    }

    // A helper outside a job ends with its call: nothing but this program would end it.
    if (host->InJob() && (result.end == End::Value || result.end == End::Error || result.end == End::NoControl)) {
        std::lock_guard lock(mutex_);
        if (!stopped_ && idle_.size() < kMaxIdle) {
            idle_.push_back(std::move(host));
            return result;
        }
    }
    host->Stop(0);
    return result;
}

void PageScriptHosts::Watch() {
    std::unique_lock lock(mutex_);
    while (!stopped_) {
        const ULONGLONG now = GetTickCount64();
        ULONGLONG next = 0;
        for (Busy* b : busy_) {
            if (b->timedOut) continue;
            if (b->deadline <= now) {
                // The script engine cannot be interrupted: the helper goes with the script.
                TerminateProcess(b->host->Process(), 1);
                b->timedOut = true;
            } else if (!next || b->deadline < next) {
                next = b->deadline;
            }
        }
        if (next) changed_.wait_for(lock, std::chrono::milliseconds(next - now));
        else changed_.wait(lock);
    }
}
