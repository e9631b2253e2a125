/*
 * Lets tests answer modal forms, file dialogs and popup menus without a user. The active driver
 * records each request and hands out the next queued answer; a program with no driver in its
 * process can be answered through environment variables instead.
 */
#include "Modal.h"

#include <windows.h>

#include <cstdio>

#include "commonfunction.h"

namespace ui {
namespace {

// Modal forms run on the main thread only, so the active driver needs no lock.
ScopedModalDriver* gActive = nullptr;

#ifdef BREV_TEST_SEAMS
std::wstring EnvText(const wchar_t* name) {
    // The first call counts the terminating null and the second does not: for "abc" they give 4
    // and 3, so the last resize drops the null.
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (!n) return {};
    std::wstring s(n, L'\0');
    n = GetEnvironmentVariableW(name, s.data(), n);
    s.resize(n);
    return s;
}
#endif

} // namespace

// Drivers nest: each remembers the one before it and puts it back, so they must be destroyed in
// reverse order.
ScopedModalDriver::ScopedModalDriver() : previous_(gActive) { gActive = this; }

ScopedModalDriver::~ScopedModalDriver() { gActive = previous_; }

ScopedModalDriver* ScopedModalDriver::Active() { return gActive; }

ScopedModalDriver::FormDriver ScopedModalDriver::TakeForm(const ModalRecord& r) {
    records_.push_back(r);
    if (forms_.empty()) return {};
    // The driver leaves the queue before it runs, so a modal form it opens takes the next one.
    FormDriver d = std::move(forms_.front());
    forms_.pop_front();
    return d;
}

std::vector<std::wstring> ScopedModalDriver::TakeFiles(const ModalRecord& r) {
    records_.push_back(r);
    if (files_.empty()) return {};
    auto paths = std::move(files_.front());
    files_.pop_front();
    return paths;
}

std::wstring ScopedModalDriver::TakeChoice(const ModalRecord& r) {
    records_.push_back(r);
    if (choices_.empty()) return {};
    std::wstring c = std::move(choices_.front());
    choices_.pop_front();
    return c;
}

std::optional<std::vector<std::wstring>> LoggedFileAnswer(const ModalRecord& r) {
#ifndef BREV_TEST_SEAMS
    (void)r;
    return std::nullopt;
#else
    std::wstring log = EnvText(L"BREV_DIALOG_LOG");
    if (log.empty()) return std::nullopt;
    std::string line = WideToUtf8(r.kind + L"|" + r.title + L"|" + r.filter) + "\n";
    if (FILE* f = _wfopen(log.c_str(), L"ab")) {
        fwrite(line.data(), 1, line.size(), f);
        fclose(f);
    }
    std::vector<std::wstring> paths;
    std::wstring answer = EnvText(L"BREV_FILE_ANSWER");
    size_t start = 0;
    // Empty parts are dropped: "a||b|" gives a and b. The last round starts at 5, the length of
    // the text, where substr still allows an empty result.
    while (!answer.empty() && start <= answer.size()) {
        size_t bar = answer.find(L'|', start);
        std::wstring p = answer.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start);
        if (!p.empty()) paths.push_back(p);
        if (bar == std::wstring::npos) break;
        start = bar + 1;
    }
    return paths;
#endif
}

} // namespace ui
