// Test host for the page test in a browser: builds the input page of a fixture project with
// BuildInputPage, keeps a copy of it, and answers its requests until told to stop.
// Usage: inputpage_host <work folder>
// Writes <work>\page.html and preview.html (the page in the template UIHtml), then <work>\ready.txt (the port); logs every script lookup to
// <work>\requests.txt; ends when <work>\stop.txt appears (or after five minutes).
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>

#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "InputPageBuilder.h"
#include "InputPageEndpoint.h"
#include "commonfunction.h"

namespace {

const wchar_t* kPageHtml = LR"(<table>
<tr><td>宽度</td><td><input type="text" id="w" name="w" vartype="num" value="10"></td></tr>
<tr><td>名称</td><td><input type="text" id="t" name="t" vartype="text" value='say "hi"'></td></tr>
<tr><td>结果</td><td><input type="text" id="out1" name="out1" vartype="text" value=""></td></tr>
<tr><td>锁定</td><td><input type="text" id="out2" name="out2" vartype="text" value="x"></td></tr>
<tr><td>隐藏</td><td><input type="text" id="out3" name="out3" vartype="text" value="y"></td></tr>
<tr><td>方向</td><td><input type="radio" class="bvx_r" name="r" id="r1" value="left" vartype="text" checked>左
<input type="radio" class="bvx_r" name="r" id="r2" value="right" vartype="text">右</td></tr>
<tr><td>选项</td><td><input type="checkbox" id="c" name="c" value="yes" vartype="text" checked></td></tr>
<tr><td>材料</td><td><select id="s" name="s" vartype="text"><option value="old">旧</option></select></td></tr>
<tr><td>未列出</td><td><input type="text" id="x" name="x" vartype="text" value="free"></td></tr>
</table>)";

const wchar_t* kUiVars = LR"({"w":{"varname":"w","vartype":"num"},"t":{"varname":"t","vartype":"text"},)"
                         LR"("out1":{"varname":"out1","vartype":"text"},"out2":{"varname":"out2","vartype":"text"},)"
                         LR"("out3":{"varname":"out3","vartype":"text"},"c":{"varname":"c","vartype":"text"},)"
                         LR"("s":{"varname":"s","vartype":"text"}})";

const wchar_t* kScriptOfW = LR"(  out1.value = w.revalue & "!" & Len(t.revalue)
  out2.disabled = True
  out3.display = False
  r.disabled = "TRUE"
  c.value = "no"
  s.input = "SELECT"
  s.clear
  s.add "钢", "steel"
  s.add "铝", "al"
  s.value = "al")";

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteText(const std::wstring& path, const std::string& text, bool append = false) {
    if (FILE* f = _wfopen(path.c_str(), append ? L"ab" : L"wb")) {
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::wstring work = argv[1];
    std::wstring project = work + L"\\page.bvx";
    try {
        brev::CreateProjectDb(project, L"页面测试", L"C:\\m\\top.sldasm");
        db::Connection conn;
        conn.Open(project, DbKeyText());
        conn.Execute(L"UPDATE ProjInfo SET UIWidth = 700, UIHeight = 500, UIVars = ?, UIhtml = ? WHERE id = 1",
                     std::wstring(kUiVars), std::wstring(kPageHtml));
        FindServerFormula(conn, L"w"); // creates the table
        conn.Execute(L"INSERT INTO ServerFormula (EditName, FuncName, Formula) VALUES ('w', 'w_change', ?)",
                     std::wstring(kScriptOfW));

        InputPageServices services;
        services.findServerFormula = [&](const std::wstring& id) {
            WriteText(work + L"\\requests.txt", WideToUtf8(id) + "\n", true);
            return FindServerFormula(conn, id);
        };
        services.projectFile = project;
        // The suite's programs are on the search path (WINEPATH); Actuator serves the scripts.
        wchar_t actuator[MAX_PATH] = {};
        SearchPathW(nullptr, L"Actuator.exe", nullptr, MAX_PATH, actuator, nullptr);
        services.scriptHost = actuator;
        InputPageEndpoint endpoint(services);

        InputPageHost host;
        host.project = &conn;
        host.closeWindow = [] {};
        // The browser loads the page's script files from the endpoint, by the same paths.
        host.startEndpoint = [&](bool& listening) {
            int port = endpoint.Start();
            listening = endpoint.Listening();
            host.resourceBase = L"http://127.0.0.1:" + std::to_wstring(port) + L"/";
            return port;
        };
        host.setGroupCaption = [](const std::wstring&) {};
        host.setPageSize = [](int, int) {};
        host.loadTemplate = [] { return LoadHtmlTemplate(L"breveditor.dll", L"UIHtmlEx"); };
        host.navigate = [&](const std::wstring& file) { CopyFileW(file.c_str(), (work + L"\\page.html").c_str(), FALSE); };
        host.readyState = [] { return 4; };
        if (!BuildInputPage(host) || !endpoint.Listening()) return 3;
        // The design program's preview of the same page, from the template UIHtml.
        std::wstring preview = InputPageDocument(LoadHtmlTemplate(L"breveditor.dll", L"UIHtml"), L"", kPageHtml, host.resourceBase);
        WriteText(work + L"\\preview.html", "\xEF\xBB\xBF" + WideToUtf8(preview));
        WriteText(work + L"\\ready.txt", std::to_string(endpoint.Port()));

        for (DWORD begin = GetTickCount(); !Exists(work + L"\\stop.txt") && GetTickCount() - begin < 300000;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
    } catch (const BrevError& e) {
        fwprintf(stderr, L"%ls\n", e.Text().c_str());
        return 1;
    }
    return 0;
}
