/*
 * Builds a panel with a menu bar above a VBScript memo and fills the menus with commands that edit
 * the memo's text. Create makes the child controls first, then the actions on the owning form,
 * then the menus that point at those actions. Each action ends in Insert, which replaces the
 * selection, or in Wrap, which puts text around it. Both go through the memo's ReplaceSel, so an
 * inserted command takes the same path as typed text and comes back through the memo's onChange to
 * OnChange.
 */
#include "VbsEditor.h"

#include "Form.h"

namespace {
constexpr wchar_t kCrLf[] = L"\r\n";
}

void TVbsEditor::Create(ui::Container& parent, const CreateArgs& a) {
    Panel::Create(parent, {.bounds = a.bounds, .bevelOuter = ui::Panel::kBevelNone, .align = a.align, .anchors = a.anchors});
    SetWindowLongW(Handle(), GWL_STYLE, GetWindowLongW(Handle(), GWL_STYLE) | WS_TABSTOP);
    fCoolBar.Create(*this, {.bounds = {0, 0, 200, 30}, .bevelOuter = ui::Panel::kBevelNone, .align = ui::Align::Top});
    fMenuBar.Create(fCoolBar, {.bounds = {11, 2, 600, 26}, .anchors = ui::kAnchorLeft | ui::kAnchorTop | ui::kAnchorRight});
    fVbsMemo.Create(*this, {.align = ui::Align::Client});
    // OnChange is tested at the time of the call, so a handler may be assigned before or after
    // Create. The lambda keeps this, so the editor must stay at one address.
    fVbsMemo.onChange = [this] {
        if (OnChange) OnChange();
    };

    ui::Form& form = *OwnerForm();
    auto make = [&form](ui::Action& action, const wchar_t* caption, std::function<void()> run) {
        action.Create(form, {.caption = caption});
        action.onExecute = std::move(run);
    };
    // The text is copied into the inner lambda because the command runs long after Create and its
    // locals are gone.
    auto insert = [this](std::wstring text) { return [this, text] { Insert(text); }; };
    auto wrap = [this](std::wstring prefix, std::wstring suffix) { return [this, prefix, suffix] { Wrap(prefix, suffix); }; };
    // The last part also gets a line break, so the caret lands on a fresh line below the skeleton:
    // five parts give five breaks.
    auto lines = [](std::initializer_list<const wchar_t*> parts) {
        std::wstring text;
        for (const wchar_t* p : parts) text += std::wstring(p) + kCrLf;
        return text;
    };

    make(ForAdd, L"加 + &", insert(L" + "));
    make(ForReduce, L"减 - &", insert(L" - "));
    make(ForCheng, L"乘 * &", insert(L" * "));
    make(ForVbsChu, L"除 / &", insert(L" / "));
    make(ForVBSZhengChu, L"整除 \\ &", insert(L" \\ "));
    make(ForVBSmi, L"幂 ^ &", insert(L" ^ "));
    make(ForVBSMod, L"取余 Mod &", insert(L" Mod "));
    make(ForVBSdengyu, L"等于 = &", insert(L" = "));
    make(ForVbsDayu, L"大于 > &", insert(L" > "));
    make(ForVbsDayuDengyu, L"大于等于 >= &", insert(L" >= "));
    make(ForVBSXiaoyu, L"小于 < &", insert(L" < "));
    make(ForVBSXiaoyudengyu, L"小于等于 <= &", insert(L" <= "));
    make(ForVBSBudengyu, L"不等于 <> &", insert(L" <> "));
    make(ForVBSand, L"与 And &", insert(L" And "));
    make(ForVBSOr, L"或 Or &", insert(L" Or "));
    make(ForVBSNot, L"非 Not &", insert(L" Not "));
    make(ForVBSSin, L"正弦 Sin() &", wrap(L"Sin(", L")"));
    make(ForVBSCos, L"余弦 Cos() &", wrap(L"Cos(", L")"));
    make(FORVBStan, L"正切 Tan() &", wrap(L"Tan(", L")"));
    make(ForVBScotan, L"余切 Cotan()", wrap(L"Cotan(", L")"));
    make(ForVBSArcSin, L"反正弦 Arcsin() &", wrap(L"Arcsin(", L")"));
    make(ForVBSArcCos, L"反余弦 Arccos() &", wrap(L"Arccos(", L")"));
    make(ForVBSatn, L"反正切 Atn() &", wrap(L"Atn(", L")"));
    make(ForVBSABS, L"绝对值 Abs() &", wrap(L"Abs(", L")"));
    make(ForVbsFix, L"取整 Fix() &", wrap(L"Fix(", L")"));
    make(ForVBSlog, L"对数 Log() &", wrap(L"Log(", L")"));
    // The comma in the suffix leaves room for the next argument: with x selected the result is
    // Round(x,).
    make(ForVBSRound, L"四舍五入 Round(,) &", wrap(L"Round(", L",)"));
    make(ForVBSsqr, L"开平方 Sqr() &", wrap(L"Sqr(", L")"));
    make(ForVBSPi, L"圆周率 Pi &", insert(L"Pi"));
    make(ForVBSIfThenElse, L"If...then...else &", insert(lines({L"If  Then", L"", L"Else", L"", L"End If"})));
    make(ForVBSSelectCase, L"Select case &",
         insert(lines({L"Select Case", L"", L"Case", L"", L"Case Else", L"", L"End Select"})));
    make(ForVBSForNext, L"For...Next &", insert(lines({L"For I=0 To J", L"", L"Next"})));
    make(ForVBSDoLoop, L"Do...Loop &", insert(lines({L"Do ", L"", L"Loop"})));
    make(ForVBSWhileWend, L"While...Wend &", insert(lines({L"While ", L"", L"Wend"})));
    make(ForVBSConst, L"Const &", insert(L"Const"));
    make(ForVBSDim, L"Dim &", insert(L"Dim"));
    make(ForVBSStringJoin, L"字符串连接 ＆ &", insert(L" & "));
    make(ForVBSInstr, L"Instr(,) &", wrap(L"Instr(", L",)"));
    make(ForVBSMid, L"Mid(,,) &", wrap(L"Mid(", L",,)"));
    make(ForVBSReplace, L"Replace(,,) &", wrap(L"Replace(", L",,)"));
    make(ForVBSLen, L"Len() &", wrap(L"Len(", L")"));
    make(SldSuppress, L"压缩 &", insert(L"Suppress"));
    make(SldUnSuppress, L"解压缩 &", insert(L"UnSuppress"));
    make(SldConfig, L"配置零部件 &", insert(L"CompConfig(\"\")"));

    // Takes actions that make has already created and adds them in the order listed, which is the
    // order shown.
    auto menu = [this](const wchar_t* caption, std::initializer_list<ui::Action*> actions) -> ui::PopupMenu& {
        ui::PopupMenu& m = fMenuBar.Add(caption);
        for (ui::Action* action : actions) m.Add(*action);
        return m;
    };
    menu(L"算术运算&", {&ForAdd, &ForReduce, &ForCheng, &ForVbsChu, &ForVBSZhengChu, &ForVBSmi, &ForVBSMod});
    menu(L"比较运算&", {&ForVBSdengyu, &ForVbsDayu, &ForVbsDayuDengyu, &ForVBSXiaoyu, &ForVBSXiaoyudengyu, &ForVBSBudengyu});
    menu(L"逻辑运算&", {&ForVBSand, &ForVBSOr, &ForVBSNot});
    // Built by hand rather than with menu, because its first entry is a submenu and not an action.
    ui::PopupMenu& functions = fMenuBar.Add(L"函数&");
    ui::MenuItem& trig = functions.Add(L"三角函数&");
    for (ui::Action* action : {&ForVBSSin, &ForVBSCos, &FORVBStan, &ForVBScotan, &ForVBSArcSin, &ForVBSArcCos, &ForVBSatn})
        trig.Add(*action);
    for (ui::Action* action : {&ForVBSABS, &ForVbsFix, &ForVBSlog, &ForVBSRound, &ForVBSsqr}) functions.Add(*action);
    menu(L"常数&", {&ForVBSPi});
    menu(L"语句&", {&ForVBSIfThenElse, &ForVBSSelectCase, &ForVBSForNext, &ForVBSDoLoop, &ForVBSWhileWend});
    menu(L"其他&", {&ForVBSConst, &ForVBSDim, &ForVBSStringJoin, &ForVBSInstr, &ForVBSMid, &ForVBSReplace, &ForVBSLen});
    menu(L"SolidWorks &", {&SldSuppress, &SldUnSuppress, &SldConfig});
}

// The actions belong to the form and not to this panel, so the window's enabled state is tested
// here before the text is touched.
void TVbsEditor::Insert(std::wstring_view text) {
    if (!IsWindowEnabled(Handle())) return;
    fVbsMemo.ReplaceSel(text);
    fVbsMemo.SetFocusToEditor();
}

// With a+b selected, Sin( and ) give Sin(a+b); with nothing selected they give Sin(). The
// selection has to be read before ReplaceSel overwrites it.
void TVbsEditor::Wrap(std::wstring_view prefix, std::wstring_view suffix) {
    if (!IsWindowEnabled(Handle())) return;
    std::wstring text = std::wstring(prefix) + fVbsMemo.SelText() + std::wstring(suffix);
    fVbsMemo.ReplaceSel(text);
    fVbsMemo.SetFocusToEditor();
}

// The memo and the bar are told separately. The enabled state of the actions is not changed here,
// so the SolidWorks switches keep their values.
void TVbsEditor::SetEnabled(bool enabled) {
    Panel::SetEnabled(enabled);
    fVbsMemo.SetEnabled(enabled);
    fMenuBar.SetEnabled(enabled);
}
