/*
 * Converts a snapshot of drawings to PDF, DXF and DWG through SolidWorks automation, and reads and
 * writes the settings for it. ExportDrawings opens each drawing, rebuilds it if the mode asks for
 * that, saves each chosen format through SaveExport and closes it again. Every drawing it reaches
 * ends in exactly one of notOpened, failed or done, while the host callbacks report along the way.
 * ExportClosingText turns that result into the final message.
 */
#include "ExportDrawRun.h"

#include <map>

#include "Database.h"
#include "DrawOptions.h"
#include "ReadOptionUnit.h"
#include "commonfunction.h"

namespace {

// swDocDRAWING, swOpenDocOptions_ReadOnly, swSaveAsOptions_Silent
constexpr long kDrawingDoc = 3;
constexpr long kOpenReadOnly = 2;
constexpr long kSaveSilent = 1;
// swDxfFormat (1: the version preference applies), swDxfVersion
constexpr long kDxfFormatPreference = 1;
constexpr long kDxfVersionPreference = 0;

// A dot counts only after the last separator: "C:\a.b\part" has its dot at 4 and its slash at 6,
// so ".pdf" is appended, while "C:\d\x.slddrw" becomes "C:\d\x.pdf".
std::wstring ChangeFileExt(const std::wstring& path, const std::wstring& ext) {
    size_t slash = path.find_last_of(L"\\/:");
    size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return path + ext;
    return path.substr(0, dot) + ext;
}

// The break stands before each path, so the first one starts on its own line below the heading.
std::wstring Listed(const std::vector<std::wstring>& paths) {
    std::wstring s;
    for (const auto& p : paths) s += L"\r\n" + p;
    return s;
}

// SolidWorks writes the new file beside the old one under a passing name; the old file is
// replaced only once the new one is there, so a failed export loses nothing.
bool SaveExport(const ole::Dispatch& doc, const std::wstring& out) {
    const std::wstring folder = ExtractFileDir(out);
    // The prefix goes in front of the name so that the extension stays last, since SolidWorks
    // picks the format from it: "D:\out\x.pdf" is written as "D:\out\~$x.pdf". Staying in the same
    // folder makes the later move a plain rename.
    const std::wstring temp = IncludeTrailingBackslash(folder) + L"~$" + ExtractFileName(out);
    // A leftover from an earlier run would otherwise pass the FileExists test below as if it were
    // new.
    DeleteFileW(temp.c_str());
    long error = doc.Call(L"SaveAs3", temp, 0L, 0L).Int();
    if (error != 0 || !FileExists(temp)) {
        DeleteFileW(temp.c_str());
        return false;
    }
    if (!MoveFileExW(temp.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

// Database errors go to the caller; the options dialog catches them and falls back to defaults.
ConvertOptions ReadConvertOptions() {
    db::Connection db;
    OpenConfigDb(db);
    ConvertOptions o;
    o.pdf = GetOptionBool(db, L"DC_chkpdf", false);
    o.dxf = GetOptionBool(db, L"DC_chkdxf", false);
    o.dwg = GetOptionBool(db, L"DC_chkdwg", false);
    o.exportPath = GetOptionText(db, L"DC_ExportFilePath", L"");
    o.newDir = GetOptionBool(db, L"DC_newdir", false);
    return o;
}

void WriteConvertOptions(const ConvertOptions& o) {
    try {
        db::Connection db;
        OpenConfigDb(db);
        // The five values are committed together, so an error partway does not commit half of the
        // new choices.
        db::Transaction t(db);
        SetOptionBool(db, L"DC_chkpdf", o.pdf);
        SetOptionBool(db, L"DC_chkdxf", o.dxf);
        SetOptionBool(db, L"DC_chkdwg", o.dwg);
        SetOptionText(db, L"DC_ExportFilePath", o.exportPath);
        SetOptionBool(db, L"DC_newdir", o.newDir);
        t.Commit();
    } catch (const BrevError&) {
        // Not reported: the dialog goes on with the choices on screen.
    }
}

// Returns the stored numbers unchecked; ExportDrawings maps an unknown open mode to 0 and passes
// the DXF version on as it is.
DrawSettings ReadDrawSettings() {
    db::Connection db;
    OpenConfigDb(db);
    return {static_cast<int>(GetOptionInt(db, L"DrawReadOnlyOpen", kDrawReadOnlyOpenDefault)),
            static_cast<int>(GetOptionInt(db, L"DrawToDXFVer", kDrawToDXFVerDefault))};
}

ExportResult ExportDrawings(const ole::Dispatch& sw, const ExportSnapshot& snap, const DrawSettings& settings,
                            ExportHost& host) {
    ExportResult r;
    // Modes the settings do not offer open read-only, the mode that changes nothing.
    const int mode = settings.openMode == 1 || settings.openMode == 2 ? settings.openMode : 0;
    std::map<std::wstring, std::wstring> written; // flat output of this run, by lower-case path
    // Goes from the last drawing to the first, so a host can remove the finished entry from its
    // list without shifting the indices still to come. Three drawings run as 2, 1, 0; an empty
    // snapshot does nothing.
    for (size_t i = snap.drawings.size(); i-- > 0;) {
        // Asked between drawings, so a stop lets the current one finish. Drawings not reached
        // appear in none of the result lists.
        if (host.stopped && host.stopped()) break;
        const std::wstring& path = snap.drawings[i];
        auto failed = [&](std::vector<std::wstring>& list) {
            list.push_back(path);
            if (host.drawingFailed) host.drawingFailed(path, i);
        };
        long errors = 0, warnings = 0;
        // Only the document this call opened is worked on and saved.
        ole::Dispatch doc = sw.Call(L"OpenDoc6", path, kDrawingDoc, mode == 0 ? kOpenReadOnly : 0L, L"",
                                    ole::Ref(errors), ole::Ref(warnings))
                                .Object();
        // Progress is reported here as well, so a drawing that will not open still counts as one
        // step.
        if (!doc) {
            if (host.progress) host.progress();
            failed(r.notOpened);
            continue;
        }
        bool ok = true;
        if (mode != 0) {
            bool rebuilt = doc.Call(L"EditRebuild3").Bool();
            // A failed rebuild is a warning and not a failure: the export goes on with the
            // document as it stands.
            if (!rebuilt && host.warn) host.warn(mode == 1 ? L"文件重建失败！" : L"文件重建失败，将不保存本次更新！");
            if (mode == 2 && rebuilt) {
                long e = 0, w = 0;
                // A failed save marks the drawing as failed, yet its exports are still attempted.
                ok = doc.Call(L"Save3", kSaveSilent, ole::Ref(e), ole::Ref(w)).Bool();
            }
        }
        // The target comes from the path SolidWorks reports for the open document. With flat
        // output only its file name is kept and put under the chosen folder.
        std::wstring target = doc.Call(L"GetPathName").Text();
        if (snap.newDir) target = IncludeTrailingBackslash(snap.folder) + ExtractFileName(target);
        if (host.progress) host.progress();

        bool preferencesSet = false;
        for (auto [chosen, ext] : {std::pair{snap.pdf, L".pdf"}, std::pair{snap.dxf, L".dxf"}, std::pair{snap.dwg, L".dwg"}}) {
            if (!chosen) continue;
            // PDF does not need the DXF preferences. They are set once per drawing, before the
            // first DXF or DWG save, and DWG uses them too.
            if (std::wstring(ext) != L".pdf" && !preferencesSet) {
                sw.Call(L"SetUserPreferenceIntegerValue", kDxfFormatPreference, 1L);
                sw.Call(L"SetUserPreferenceIntegerValue", kDxfVersionPreference, static_cast<long>(settings.dxfVersion));
                preferencesSet = true;
            }
            const std::wstring out = ChangeFileExt(target, ext);
            if (!SaveExport(doc, out)) {
                // One failed format does not stop the others, so a drawing listed as failed may
                // still have left some new files.
                ok = false;
                continue;
            }
            if (snap.newDir) {
                // Detects drawings of the same name from different folders: "C:\a\x.slddrw" and
                // "C:\b\x.slddrw" both give "x.pdf" in the flat folder. The second insertion is
                // not fresh, so the file is reported as replaced. Lower case is used because
                // Windows file names ignore case.
                auto [at, fresh] = written.emplace(LowerCase(out), path);
                if (!fresh) r.replaced.push_back(out);
            }
        }
        // Our reference is let go before SolidWorks is told to close the document.
        doc.Reset();
        sw.Call(L"CloseDoc", path);
        if (!ok) {
            failed(r.failed);
            continue;
        }
        r.done.push_back(path);
        if (host.drawingDone) host.drawingDone(path, i);
    }
    return r;
}

// The first line appears whatever the outcome; each list follows only if it has entries. The note
// on replaced files names drawings higher in the list as the later ones, which holds because
// ExportDrawings runs from the end.
std::wstring ExportClosingText(const ExportResult& r) {
    std::wstring text = L"转换完成！      ";
    if (!r.notOpened.empty()) text += L"\r\n\r\n以下工程图无法打开，仍留在列表中：" + Listed(r.notOpened);
    if (!r.failed.empty()) text += L"\r\n\r\n以下工程图保存或转换失败，原有的输出文件未被替换，仍留在列表中：" + Listed(r.failed);
    if (!r.replaced.empty())
        text += L"\r\n\r\n以下输出文件在平铺输出时同名，后转换的工程图（列表中靠前的）替换了先前的：" + Listed(r.replaced);
    return text;
}
