// UACBrev: starts one of the suite's programs with administrator rights. It asks for them
// itself (its manifest), so the program it starts inherits them; that is why it starts only
// the suite's own programs, by name, from its own folder, and nothing else.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

constexpr const wchar_t* kSuitePrograms[] = {
    L"Brevanto.exe", L"BrevTools.exe", L"Launcher.exe", L"Actuator.exe",
    L"Actupack.exe", L"bvtsetup.exe",  L"BrevUpChkr.exe",
};

bool SameText(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// With its trailing backslash.
std::wstring OwnFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

// The full path of the suite program that `arg` names, by its name or by a path into
// `folder`; empty for anything else.
std::wstring SuiteProgram(const std::wstring& arg, const std::wstring& folder) {
    if (arg.empty()) return L"";
    const bool relative = arg.find(L':') == std::wstring::npos && arg.rfind(L"\\\\", 0) != 0 && arg[0] != L'\\' &&
                          arg[0] != L'/';
    const std::wstring joined = relative ? folder + arg : arg;
    wchar_t* namePart = nullptr;
    DWORD n = GetFullPathNameW(joined.c_str(), 0, nullptr, nullptr);
    if (n == 0) return L"";
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(joined.c_str(), n, full.data(), &namePart);
    if (n == 0 || n >= full.size() || !namePart) return L"";
    full.resize(n);
    const std::wstring dir = full.substr(0, full.size() - wcslen(namePart));
    const std::wstring name = namePart;
    if (!SameText(dir, folder)) return L"";
    for (const wchar_t* p : kSuitePrograms)
        if (SameText(name, p)) return folder + p;
    return L"";
}

bool Start(const std::wstring& program, const std::wstring& parameters, const std::wstring& folder) {
    SHELLEXECUTEINFOW sei{sizeof(sei)};
    sei.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    sei.lpVerb = L"open";
    sei.lpFile = program.c_str();
    sei.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    sei.lpDirectory = folder.c_str();
    sei.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&sei) != FALSE;
}

bool Run() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return false;
    const int count = argc - 1;
    std::wstring program, parameters;
    const std::wstring folder = OwnFolder();
    if (count == 0) program = folder + L"Brevanto.exe";
    else if (count <= 3) program = SuiteProgram(argv[1], folder);
    if (count == 2) parameters = argv[2];
    else if (count == 3) parameters = std::wstring(argv[2]) + L" " + argv[3];
    LocalFree(argv);
    if (program.empty()) return false;
    return Start(program, parameters, folder);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    try {
        return Run() ? 0 : 1;
    } catch (...) {
        return 1;
    }
}
