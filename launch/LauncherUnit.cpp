/*
 * Builds the start window from a table of buttons, each of which launches a program from the
 * suite's folder and then closes the window. Two labels and F1 open help topics instead and leave
 * it open. A one-second timer, set at the end of construction, reaches Timer1Timer through
 * onMessage and launches the update checker.
 */
#include "LauncherUnit.h"

#include "ConstUnit.h"
#include "ShellStart.h"

namespace {

constexpr UINT_PTR kTimer1 = 1;
// Ends inside the help archive's path, so each topic appended to it must begin with a slash.
constexpr const wchar_t* kHelpFile = L"Brevanto Help.chm::/Brevanto";

} // namespace

TLauncherFrm::TLauncherFrm() {
    Create({.caption = L"BrevTools  — SolidWorks设计师辅助软件",
            .clientSize = {436, 270},
            .borderStyle = ui::bsDialog,
            .borderIcons = ui::biSystemMenu,
            .className = L"TLauncherFrm",
            .mainForm = true,
            .keyPreview = true});
    struct Entry {
        ui::Button& button;
        ui::Bounds bounds;
        const wchar_t* caption;
        const wchar_t* program;
        const wchar_t* parameters;
    };
    // The import entry needs its second argument because ParseLauncherCommand accepts -BomImport
    // only with exactly two; as jhjhj.jj lacks the .bvs extension, it is not handed to a merge
    // window already open.
    const Entry entries[] = {
        {Button1, {6, 12, 188, 42}, L"文件管理器", L"BrevTools.exe", L""},
        {Button7, {6, 60, 188, 42}, L"合并汇总文件", L"Launcher.exe", L"-BomImport \"jhjhj.jj\""},
        {Button2, {6, 108, 188, 42}, L"工程图批量转换", L"Launcher.exe", L"ExportDraw"},
        {Button6, {6, 156, 188, 42}, L"替换依赖文件", L"Launcher.exe", L"PartSwap"},
        {Button4, {201, 12, 229, 42}, L"批量打印SolidWorks图纸", L"Launcher.exe", L"PrintSlddrw"},
        {Button5, {201, 60, 229, 42}, L"批量打印AutoCAD图纸", L"Launcher.exe", L"DwgPlot"},
        {Button3, {201, 108, 229, 42}, L"替换图纸格式和标准", L"Launcher.exe", L"Standard"},
    };
    for (const Entry& e : entries) {
        e.button.Create(*this, {.bounds = e.bounds, .text = e.caption, .commandLink = true});
        // Captures copies, since the table is gone by the time of a click; the bare program
        // pointer stays valid because it refers to a string literal.
        e.button.onClick = [this, program = e.program, parameters = std::wstring(e.parameters)] {
            StartAndClose(program, parameters);
        };
    }
    Label1.Create(*this, {.bounds = {16, 236, 0, 0}, .text = L"Brevanto 介绍"});
    Label4.Create(*this, {.bounds = {390, 236, 0, 0}, .text = L"帮助"});
    for (ui::Label* l : {&Label1, &Label4}) {
        l->SetTextColor(RGB(0, 0, 255));
        l->SetCursor(LoadCursorW(nullptr, IDC_HAND));
    }
    Label1.onClick = [this] { ShowTopic(L"/1.入门/1.什么是Brevanto.htm"); };
    Label4.onClick = [this] { ShowTopic(L"/4.BrevTools 工具/1.什么是BrevTools.htm"); };
    onKeyUp = [this](WORD key) {
        if (key == VK_F1) ShowTopic(L"/4.BrevTools%20工具/1.什么是BrevTools.htm");
    };
    onMessage = [this](UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
        if (msg != WM_TIMER || wp != kTimer1) return false;
        Timer1Timer();
        result = 0;
        return true;
    };
    // Zero means no timer could be set; then the update checker is not started and the destructor
    // has nothing to kill.
    timer_ = SetTimer(Handle(), kTimer1, 1000, nullptr);
}

TLauncherFrm::~TLauncherFrm() {
    if (timer_ && Handle()) KillTimer(Handle(), kTimer1);
}

void TLauncherFrm::Timer1Timer() {
    // Fires once: the update checker decides for itself whether a check is due.
    KillTimer(Handle(), kTimer1);
    // Tells the destructor that the timer is already gone.
    timer_ = 0;
    shell::ShellStart({.owner = Handle(), .verb = L"open", .file = AppPath + L"BrevUpChkr.exe", .arguments = L"-hide"});
}

void TLauncherFrm::StartAndClose(const wchar_t* program, const std::wstring& parameters) {
    // A program that does not start is not reported; the start window closes anyway.
    shell::ShellStart({.owner = Handle(), .verb = L"open", .file = AppPath + program, .arguments = parameters});
    Close();
}

void TLauncherFrm::ShowTopic(const std::wstring& topic) { shell::ShowHelpTopic(Handle(), AppPath + kHelpFile + topic); }
