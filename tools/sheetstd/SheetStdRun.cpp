/*
 * Loads and stores the tool's options in the configuration database and carries out the
 * replacement through SolidWorks automation. ReplaceDrawings opens, changes, saves and closes one
 * drawing at a time, handing its sheets to ReplaceSheets, which uses PaperOfSheet to turn a
 * sheet's size into a template row. Files that do not open or save are collected and the run goes
 * on, while a BrevError thrown on the way ends it. The collected result feeds the closing text,
 * and the host callbacks report progress as it happens.
 */
#include "SheetStdRun.h"

#include "Database.h"
#include "ReadOptionUnit.h"
#include "commonfunction.h"

namespace {

// swDocDRAWING, swSaveAsOptions_Silent
constexpr long kDrawingDoc = 3;
constexpr long kSaveSilent = 1;
// swDwgTemplateNone, swDwgTemplateCustom
constexpr long kNoTemplate = 13;
constexpr long kCustomTemplate = 12;

// Indexed by the same row as kPaperRows and PaperChoice::row, so the order must match: upright A4
// is row 4 and A4 across is row 5.
const wchar_t* const kTemplateOptions[7] = {L"DrawPaperA0", L"DrawPaperA1",  L"DrawPaperA2",   L"DrawPaperA3",
                                            L"DrawPaperA4V", L"DrawPaperA4", L"DrawPaperOther"};

std::wstring Listed(const std::vector<std::wstring>& paths) {
    std::wstring s;
    for (const auto& p : paths) s += L"\r\n" + p;
    return s;
}

} // namespace

SheetStdOptions ReadSheetStdOptions() {
    db::Connection db;
    OpenConfigDb(db);
    SheetStdOptions o;
    o.templateFolder = GetOptionText(db, L"LastSheetStdFolder", L"");
    o.replaceStandard = GetOptionBool(db, L"ReplaceStandard", false);
    o.standardFile = GetOptionText(db, L"StandardFile", L"");
    o.replaceDraw = GetOptionBool(db, L"ReplaceDraw", false);
    for (int i = 0; i < 7; ++i) o.templates[i] = GetOptionText(db, kTemplateOptions[i], L"");
    return o;
}

std::wstring ReadSheetStdFolders() { return ReadOptionString(L"SheetStdFolders", L""); }

void WriteSheetStdOptions(const SheetStdOptions& o) {
    try {
        db::Connection db;
        OpenConfigDb(db);
        // Commit comes last, so a throw halfway leaves no mix of old and new options.
        db::Transaction t(db);
        SetOptionBool(db, L"ReplaceStandard", o.replaceStandard);
        SetOptionText(db, L"StandardFile", o.standardFile);
        SetOptionBool(db, L"ReplaceDraw", o.replaceDraw);
        SetOptionText(db, L"LastSheetStdFolder", o.templateFolder);
        for (int i = 0; i < 7; ++i) SetOptionText(db, kTemplateOptions[i], o.templates[i]);
        t.Commit();
    } catch (const BrevError&) {
        // The run starts with the choices on screen all the same.
    }
}

// Size 6 gives row 5, and an unlisted 12 gives row 6 with code 8.
PaperChoice PaperOfSheet(long size) {
    switch (size) {
    case 6: return {5, 6};
    case 7: return {4, 7};
    case 8: return {3, 8};
    case 9: return {2, 9};
    case 10: return {1, 10};
    case 11: return {0, 11};
    default: return {kOtherPaperRow, 8};
    }
}

namespace {

void ReplaceSheets(const ole::Dispatch& doc, const SheetStdOptions& o, long sldVersion, SheetStdHost& host) {
    for (const ole::Variant& name : doc.Call(L"GetSheetNames").Elements()) {
        std::wstring sheet = name.Text();
        // GetCurrentSheet answers for the active sheet, so each sheet is activated before it is
        // queried.
        doc.Call(L"ActivateSheet", sheet);
        std::vector<ole::Variant> props = doc.Call(L"GetCurrentSheet").Object().Call(L"GetProperties").Elements();
        // Entries up to props[6] are used below; a shorter answer ends the whole run, not just
        // this sheet.
        if (props.size() < 7) throw BrevError(L"GetProperties: " + sheet);
        PaperChoice paper = PaperOfSheet(props[0].Int());
        long paperCode = paper.code;
        std::wstring templ = IncludeTrailingBackslash(o.templateFolder) + o.templates[paper.row];
        if (!FileExists(templ)) {
            if (host.showError) host.showError(L"模板文件" + templ + L"不存在，不能进行替换。");
            continue;
        }
        // Results are not examined: a sheet SolidWorks refuses keeps its format.
        if (sldVersion <= 0) {
            // Two calls: the first sets the sheet up without a template, the second attaches
            // templ. props[2] to props[4] carry the sheet's scale and projection through both.
            doc.Call(L"SetupSheet4", sheet, ole::Ref(paperCode), kNoTemplate, props[2], props[3], props[4], L"",
                     props[5], props[6], L"");
            doc.Call(L"SetupSheet4", sheet, 0L, kCustomTemplate, props[2], props[3], props[4], ole::Ref(templ),
                     ole::Variant::Currency(0.2794), ole::Variant::Currency(0.2159), L"");
        } else {
            doc.Call(L"SetupSheet5", sheet, ole::Ref(paperCode), kNoTemplate, props[2], props[3], props[4], L"",
                     props[5], props[6], L"", true);
            doc.Call(L"SetupSheet5", sheet, 0L, kCustomTemplate, props[2], props[3], props[4], ole::Ref(templ),
                     ole::Variant::Currency(0.2794), ole::Variant::Currency(0.2159), L"", true);
        }
    }
}

} // namespace

SheetStdResult ReplaceDrawings(const ole::Dispatch& sw, const std::vector<std::wstring>& drawings,
                               const SheetStdOptions& o, long sldVersion, SheetStdHost& host) {
    SheetStdResult r;
    // i is both the index and the number still to do after this one: three drawings report 2, 1,
    // 0.
    for (size_t i = drawings.size(); i-- > 0;) {
        const std::wstring& path = drawings[i];
        long errors = 0, warnings = 0;
        // Only the document this call opened is worked on: when it does not open, whatever
        // else SolidWorks has active stays untouched.
        ole::Dispatch doc = sw.Call(L"OpenDoc6", path, kDrawingDoc, 0L, L"", ole::Ref(errors), ole::Ref(warnings)).Object();
        if (!doc) {
            r.notOpened.push_back(path);
            if (host.drawingFailed) host.drawingFailed(path, i);
            continue;
        }
        if (o.replaceStandard) doc.Get(L"Extension").Object().Call(L"LoadDraftingStandard", o.standardFile);
        if (o.replaceDraw) ReplaceSheets(doc, o, sldVersion, host);
        // Rebuilt before saving so the file holds the result of the new standard and formats.
        doc.Call(L"ForceRebuild3", false);
        long saveErrors = 0, saveWarnings = 0;
        bool saved = doc.Call(L"Save3", kSaveSilent, ole::Ref(saveErrors), ole::Ref(saveWarnings)).Bool();
        // The reference is released before the document closes, and the close comes before the
        // save result is looked at, so a drawing that failed to save is closed too.
        doc.Reset();
        sw.Call(L"CloseDoc", path);
        if (!saved) {
            r.notSaved.push_back(path);
            if (host.drawingFailed) host.drawingFailed(path, i);
            continue;
        }
        r.done.push_back(path);
        if (host.drawingDone) host.drawingDone(path, i);
    }
    return r;
}

// With both lists empty only the first sentence remains.
std::wstring SheetStdClosingText(const SheetStdResult& r) {
    std::wstring text = L"更换完成！      ";
    if (!r.notOpened.empty()) text += L"\r\n\r\n以下工程图无法打开，仍留在列表中：" + Listed(r.notOpened);
    if (!r.notSaved.empty()) text += L"\r\n\r\n以下工程图保存失败，仍留在列表中：" + Listed(r.notSaved);
    return text;
}
