// Test host for the editor test in a browser: runs the design program's editor server on
// breveditor's resources and builds preview pages from the template UIHtml on request.
// Usage: editor_host <work folder>
// Writes <work>\ready.txt (the port) once the server listens; for each <work>\preview-request.txt
// (a page as UTF-8) writes <work>\preview.html and then <work>\preview-done.txt; ends when
// <work>\stop.txt appears (or after five minutes).
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>

#include "BrevError.h"
#include "EditorServer.h"
#include "HtmlUIPage.h"
#include "InputPageBuilder.h"
#include "InputPageEndpoint.h"
#include "commonfunction.h"

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadBytes(const std::wstring& path) {
    std::string bytes;
    if (FILE* f = _wfopen(path.c_str(), L"rb")) {
        char buf[16384];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0) bytes.append(buf, n);
        fclose(f);
    }
    return bytes;
}

void WriteText(const std::wstring& path, const std::string& text) {
    if (FILE* f = _wfopen(path.c_str(), L"wb")) {
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring work = argv[1];
    HMODULE module = LoadLibraryExW(L"breveditor.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return 3;
    EditorServer server(module);
    bool listening = false;
    const int port = StartEditorServer(server, EditorServerPort, listening);
    if (!listening) return 4;
    const std::wstring base = L"http://127.0.0.1:" + std::to_wstring(port) + L"/";
    try {
        const std::wstring templ = LoadHtmlTemplate(L"breveditor.dll", L"UIHtml");
        WriteText(work + L"\\ready.txt", std::to_string(port));
        for (DWORD begin = GetTickCount(); !Exists(work + L"\\stop.txt") && GetTickCount() - begin < 300000;) {
            const std::wstring request = work + L"\\preview-request.txt";
            if (Exists(request)) {
                std::wstring page = Utf8ToWide(ReadBytes(request));
                DeleteFileW(request.c_str());
                WriteUtf8WithBom(work + L"\\preview.html", PreviewPageText(templ, page, base));
                WriteText(work + L"\\preview-done.txt", "1");
            }
            Sleep(50);
        }
    } catch (const BrevError& e) {
        fwprintf(stderr, L"%ls\n", e.Text().c_str());
        return 1;
    }
    server.Stop();
    FreeLibrary(module);
    return 0;
}
