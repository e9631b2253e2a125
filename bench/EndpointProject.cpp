// endpointproject.exe <project.bvx>: the project that scripts/bench opens in Actuator.exe to
// time the input page's endpoint: a page of text boxes and one control script (of "w").
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>

#include "BrevError.h"
#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "InputPageEndpoint.h"

namespace {

// The ids tie the three constants together: each text box has an entry of the same name in
// kUiVars, and the script addresses the boxes by these names.
const wchar_t* kPageHtml = LR"(<table>
<tr><td>宽度</td><td><input type="text" id="w" name="w" vartype="num" value="10"></td></tr>
<tr><td>高度</td><td><input type="text" id="h" name="h" vartype="num" value="20"></td></tr>
<tr><td>名称</td><td><input type="text" id="t" name="t" vartype="text" value="Frame"></td></tr>
<tr><td>材料</td><td><input type="text" id="m" name="m" vartype="text" value="Q235"></td></tr>
<tr><td>结果</td><td><input type="text" id="out" name="out" vartype="text" value=""></td></tr>
</table>)";

const wchar_t* kUiVars = LR"({"w":{"varname":"w","vartype":"num"},"h":{"varname":"h","vartype":"num"},)"
                         LR"("t":{"varname":"t","vartype":"text"},"m":{"varname":"m","vartype":"text"},)"
                         LR"("out":{"varname":"out","vartype":"text"}})";

// The product is worked out before the text is joined, so the starting values 10, 20 and Frame
// give Frame-200. The second line disables h once w exceeds 100: 100 leaves it enabled, 101
// doesn't.
const wchar_t* kScriptOfW = LR"(  out.value = t.revalue & "-" & w.revalue * h.revalue
  h.disabled = w.revalue > 100)";

} // namespace

// Creates the project file, then stores the page and its variables, then the script. A wrong
// argument count returns 2 and a failure on the way 1, so the calling script can tell them apart.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: endpointproject <project.bvx>\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    try {
        const std::wstring project = argv[1];
        brev::CreateProjectDb(project, L"页面计时", L"C:\\m\\top.sldasm");
        db::Connection conn;
        conn.Open(project, DbKeyText());
        // An UPDATE adds no row, so this relies on CreateProjectDb having made the one with id 1.
        conn.Execute(L"UPDATE ProjInfo SET UIWidth = 700, UIHeight = 500, UIVars = ?, UIhtml = ? WHERE id = 1",
                     std::wstring(kUiVars), std::wstring(kPageHtml));
        FindServerFormula(conn, L"w"); // creates the table
        // EditName matches the id of the text box, which is what links the script to w.
        conn.Execute(L"INSERT INTO ServerFormula (EditName, FuncName, Formula) VALUES ('w', 'w_change', ?)",
                     std::wstring(kScriptOfW));
    } catch (const BrevError& e) {
        std::fwprintf(stderr, L"endpointproject: %ls\n", e.Text().c_str());
        return 1;
    }
    return 0;
}
