#pragma once
// The formula editor of the design program: a menu bar of insert commands (operators,
// functions, statement skeletons and the SolidWorks values of the project script) above a
// VBScript code editor. The three SolidWorks commands can be switched off where they make
// no sense.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Containers.h"
#include "MenuBar.h"
#include "Menus.h"
#include "VbsMemo.h"

class TVbsEditor : public ui::Panel {
public:
    struct CreateArgs {
        ui::Bounds bounds{0, 0, 200, 150};
        ui::Align align = ui::Align::None;
        unsigned anchors = ui::kAnchorsDefault;
    };
    TVbsEditor() = default;
    // The parent must sit on a form (the insert commands are the form's actions).
    void Create(ui::Container& parent, const CreateArgs& args);

    std::vector<std::wstring> Lines() const { return fVbsMemo.Lines(); }
    void SetLines(const std::vector<std::wstring>& lines) { fVbsMemo.SetLines(lines); }
    std::wstring Text() const { return fVbsMemo.Text(); }
    void SetText(std::wstring_view text) { fVbsMemo.SetText(text); }
    void Clear() { fVbsMemo.Clear(); }
    // Every change of the text, typed or set.
    std::function<void()> OnChange;

    bool SldSuppressEnable() const { return SldSuppress.Enabled(); }
    void SetSldSuppressEnable(bool on) { SldSuppress.SetEnabled(on); }
    bool SldUnSuppressEnable() const { return SldUnSuppress.Enabled(); }
    void SetSldUnSuppressEnable(bool on) { SldUnSuppress.SetEnabled(on); }
    bool SldConfigEnable() const { return SldConfig.Enabled(); }
    void SetSldConfigEnable(bool on) { SldConfig.SetEnabled(on); }

    void SetEnabled(bool enabled) override;
    ui::TVbsMemo& Memo() { return fVbsMemo; }
    ui::MenuBar& MenuBar() { return fMenuBar; }

    // The insert commands, in the order of the bar's menus.
    ui::Action ForAdd, ForReduce, ForCheng, ForVbsChu, ForVBSZhengChu, ForVBSmi, ForVBSMod;
    ui::Action ForVBSdengyu, ForVbsDayu, ForVbsDayuDengyu, ForVBSXiaoyu, ForVBSXiaoyudengyu, ForVBSBudengyu;
    ui::Action ForVBSand, ForVBSOr, ForVBSNot;
    ui::Action ForVBSSin, ForVBSCos, FORVBStan, ForVBScotan, ForVBSArcSin, ForVBSArcCos, ForVBSatn;
    ui::Action ForVBSABS, ForVbsFix, ForVBSlog, ForVBSRound, ForVBSsqr;
    ui::Action ForVBSPi;
    ui::Action ForVBSIfThenElse, ForVBSSelectCase, ForVBSForNext, ForVBSDoLoop, ForVBSWhileWend;
    ui::Action ForVBSConst, ForVBSDim, ForVBSStringJoin, ForVBSInstr, ForVBSMid, ForVBSReplace, ForVBSLen;
    ui::Action SldSuppress, SldUnSuppress, SldConfig;

private:
    void Insert(std::wstring_view text);
    void Wrap(std::wstring_view prefix, std::wstring_view suffix);

    ui::Panel fCoolBar;
    ui::MenuBar fMenuBar;
    ui::TVbsMemo fVbsMemo;
};
