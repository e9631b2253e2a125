// A DLL planted under the driver's name ("brevlib.dll") in a folder that is not the suite's:
// loaded into a process, it leaves a file "planted-loaded.txt" beside itself naming the program.
#include <windows.h>

#include <string>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t self[MAX_PATH * 2], program[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(instance, self, MAX_PATH * 2);
    DWORD m = GetModuleFileNameW(nullptr, program, MAX_PATH * 2);
    std::wstring marker(self, n);
    marker = marker.substr(0, marker.find_last_of(L'\\') + 1) + L"planted-loaded.txt";
    HANDLE f = CreateFileW(marker.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(f, program, m * sizeof(wchar_t), &written, nullptr);
        CloseHandle(f);
    }
    return TRUE;
}
