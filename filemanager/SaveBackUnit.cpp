/*
 * Writes the edited working table back into the SolidWorks files: units, custom properties,
 * quantities and new file names, with drawings copied along on request. SaveRun first plans a
 * target for every file and lets the user decide about clashes, then opens, changes and saves the
 * files row by row from the highest id down, and finally saves again those assemblies whose
 * components were renamed after them. Files are tracked across rows by their upper-case path, rows
 * by their id. The outcome collects what was written, skipped, failed or held back, and
 * CellsSavedBy and SaveClosingMessage turn it into the new saved state and the closing text.
 */
#include "SaveBackUnit.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "BrevError.h"
#include "Database.h"
#include "GetDataUnit.h"
#include "OleConstUnit.h"
#include "ReadOptionUnit.h"
#include "commonfunction.h"


namespace {

constexpr long kSaveSilent = 1; // swSaveAsOptions_Silent

// Ordinal comparison without case, so the result does not depend on the user's locale. The lengths
// are passed explicitly, and two empty texts are equal.
bool SameText(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Makes a path absolute and resolves "." and ".." without looking at the disk. If the call fails
// or the result does not fit the buffer, the path comes back unchanged.
std::wstring FullPathOf(const std::wstring& path) {
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 4, buf, nullptr);
    return n > 0 && n < MAX_PATH * 4 ? std::wstring(buf, n) : path;
}

bool SamePath(const std::wstring& a, const std::wstring& b) { return SameText(FullPathOf(a), FullPathOf(b)); }

// The key of the maps and sets by file: two spellings of a path that differ only in case share one
// entry. Unlike SamePath it does not make the path absolute.
std::wstring UpperKey(const std::wstring& s) {
    std::wstring u = s;
    if (!u.empty()) CharUpperBuffW(u.data(), static_cast<DWORD>(u.size()));
    return u;
}

struct WorkRow {
    int64_t id = 0;
    std::wstring filepath, config, fullPath;
    int kind = 0;
    int64_t count = 0;
    std::vector<std::wstring> values; // one per property, the expression column
};

std::vector<WorkRow> ReadRows(db::Connection& c, const std::vector<PropColumn>& props) {
    std::wstring cols;
    for (const auto& p : props) cols += L", " + p.id;
    db::Statement st =
        c.Prepare(L"SELECT id, filepath, fileType, filecount, ConfigName, FullPath" + cols + L" FROM AsmFiles ORDER BY id");
    std::vector<WorkRow> rows;
    while (st.Step()) {
        WorkRow r;
        r.id = st.Int(0);
        r.filepath = st.Text(1);
        r.kind = static_cast<int>(st.Int(2));
        r.count = st.Int(3);
        r.config = st.Text(4);
        r.fullPath = st.Text(5);
        // The property columns follow the six fixed ones in the query, so values[i] belongs to
        // props[i]. The query's column list and these indexes must change together.
        for (size_t i = 0; i < props.size(); ++i) r.values.push_back(st.Text(static_cast<int>(6 + i)));
        rows.push_back(std::move(r));
    }
    return rows;
}

// The counting mode of the working table and the column that tells rows apart in mode 0.
struct CountSetup {
    int mode = 2;
    std::wstring diffId;
};

CountSetup ReadCountSetup(db::Connection& c) {
    CountSetup s;
    auto mode = c.QueryInt(L"SELECT OptionInt FROM BvsOptions WHERE OptionName = ?", L"CountConfig");
    std::wstring diff = c.QueryText(L"SELECT OptionText FROM BvsOptions WHERE OptionName = ?", L"DiffCol").value_or(L"");
    // Without a stored CountConfig the mode is 2.
    s.mode = mode ? static_cast<int>(*mode) : 2;
    if (!Trim(diff).empty()) {
        // The option holds the inside of a JSON array, so the brackets are added before parsing.
        // Only the first column of the result is used.
        std::vector<PropColumn> d = ParsePropColumns(L"[" + diff + L"]");
        if (!d.empty()) s.diffId = d[0].id;
    }
    // Mode 0 needs a column to compare; without one it would put an empty name into the SELECT of
    // CountRows, so it falls back to mode 2.
    if (s.mode == 0 && s.diffId.empty()) s.mode = 2;
    return s;
}

// Gives a quantity for each row id, starting from the row's own filecount. Mode 1 returns these
// counts as they are; the other modes add counts across the configurations of one file.
std::map<int64_t, int64_t> CountRows(db::Connection& c, const std::vector<WorkRow>& rows, const CountSetup& setup) {
    std::map<int64_t, int64_t> qty;
    for (const auto& r : rows) qty[r.id] = r.count;
    if (setup.mode == 1) return qty;
    std::map<int64_t, std::wstring> diff;
    if (setup.mode == 0) {
        db::Statement st = c.Prepare(L"SELECT id, " + setup.diffId + L" FROM AsmFiles");
        while (st.Step()) diff[st.Int(0)] = st.Text(1);
    }
    std::set<int64_t> counted;
    for (const auto& r : rows) {
        if (counted.count(r.id)) continue;
        counted.insert(r.id);
        // A row whose own text in the comparing column is empty sets no condition: it then gathers
        // the file's other configurations whatever they hold in that column.
        bool withCondition = setup.mode == 0 && !diff[r.id].empty();
        auto meets = [&](const WorkRow& o) { return !withCondition || diff[o.id] == diff[r.id]; };
        // The group's other configurations, each counted once.
        int64_t sum = 0;
        for (const auto& o : rows)
            if (!counted.count(o.id) && !SameText(o.config, r.config) && SameText(o.fullPath, r.fullPath) &&
                o.kind == r.kind && meets(o)) {
                counted.insert(o.id);
                sum += qty[o.id];
            }
        for (const auto& o : rows) {
            bool inGroup = setup.mode == 0   ? SameText(o.fullPath, r.fullPath) && meets(o)
                           : setup.mode == 2 ? SameText(o.fullPath, r.fullPath)
                                             : SameText(o.config, r.config) && SameText(o.fullPath, r.fullPath);
            if (inGroup) qty[o.id] += sum;
        }
    }
    return qty;
}

bool HasConfigRow(const std::vector<WorkRow>& rows, const std::wstring& config, const std::wstring& fullPath, int kind) {
    return std::any_of(rows.begin(), rows.end(), [&](const WorkRow& r) {
        return SameText(r.config, config) && SameText(r.fullPath, fullPath) && r.kind == kind;
    });
}

// Reads the chosen index of a unit category, the second element of its array, as a number or as
// integer text: both ["x", 2] and ["x", "2"] give 2. A missing category, a shorter array or any
// other content gives -1, which the caller takes as no choice.
int UnitIndex(const nlohmann::json& units, const char* category) {
    auto it = units.find(category);
    if (it == units.end() || !it->is_array() || it->size() < 2) return -1;
    const auto& v = (*it)[1];
    if (v.is_number()) return v.get<int>();
    if (v.is_string()) {
        std::wstring t = Utf8ToWide(v.get<std::string>());
        if (IsIntegerText(t)) return _wtoi(t.c_str());
    }
    return -1;
}

// One file's plan: where it goes and whether it may be saved.
struct FilePlan {
    // The target and drawing paths stay empty for a missing file and for one whose rows disagree
    // on the name. SaveRow skips any file marked missing or clash before it would use them.
    std::wstring target, oldDrawing, newDrawing;
    bool renamed = false;
    bool withDrawing = false;
    bool missing = false;
    bool clash = false;
};

// How one row writes one property column: where, and which value; held back: not at all.
struct PropWrite {
    // An empty writeTo or deleteFrom stands for the file's own properties, any other text for the
    // configuration of that name.
    std::wstring writeTo, deleteFrom, value;
    bool held = false;
};

// One save over the whole table. The maps, counters and outcome fill up during Run and are not
// reset, so an object serves one Run. It keeps references to everything it is given, which must
// therefore outlive it.
class SaveRun {
public:
    SaveRun(db::Connection& c, const std::vector<PropColumn>& props, const SaveChoices& ch, const SaveOptions& o,
            const SaveHost& h, const EditableCells& fetched)
        : c_(c), props_(props), ch_(ch), o_(o), h_(h), fetched_(fetched) {}

    SaveOutcome Run() {
        rows_ = ReadRows(c_, props_);
        CountSetup setup = ReadCountSetup(c_);
        mode_ = setup.mode;
        writeQuantity_ = !ch_.updateprofile && o_.saveCount && ch_.updateFileCount;
        // A factor that cannot be used stops the save before the first file is touched.
        if (writeQuantity_) {
            factor_ = ParseFactor(ch_.factorText);
            if (factor_ == 0) {
                h_.message(kFactorError, L"警告", MB_ICONWARNING);
                return out_;
            }
        }
        // When the user declines, out_.ran stays false and neither SolidWorks nor any file has
        // been touched.
        if (!Plan()) return out_;
        out_.ran = true;
        out_.writtenFields.push_back(L"filepath");
        // A quantity column is left out because its cell text is not what gets saved: the counted
        // number is written in its place. With updateprofile set, no property is written at all,
        // so only the file name counts as written.
        if (!ch_.updateprofile)
            for (const auto& p : props_)
                if (!IsQuantity(p)) out_.writtenFields.push_back(p.id);

        h_.status(L"正在启动SolidWorks...");
        sw_ = GetOrCreateOleObject(L"SldWorks.Application");
        sw_.Put(L"Visible", true);
        h_.setProgressMax(static_cast<int>(rows_.size()));
        h_.status(L"正在预处理...");
        // The quantities and the unit list are settled before the first file is opened, so
        // unusable unit settings throw while every file is still unchanged.
        qty_ = CountRows(c_, rows_, setup);
        if (ch_.updateUnitsSystem) units_ = UnitPreferences(o_);

        // Descending id: components before the assemblies that hold them.
        for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) {
            SaveRow(*it);
            h_.stepProgress();
            h_.pump();
        }
        SaveChangedAssembliesAgain();
        // Lets go of SolidWorks here; the documents held in assemblies_ were released by the step
        // before.
        sw_ = {};
        return out_;
    }

private:
    // Targets of every file, and the files that must not be saved: a missing file, a target
    // another file of the table goes to, a target (or drawing) on disk that is not the file's own.
    bool Plan() {
        // The new names of each file's rows: a rename rule gives configuration rows their own.
        std::map<std::wstring, std::vector<std::wstring>> names; // upper path -> names, first seen first
        for (const auto& r : rows_) {
            // Names are compared in the form they will have on disk, so two rows that differ only
            // in outer blanks or in a character that gets replaced agree on one name.
            std::wstring name = Trim(ReplaceIllegalFileChars(r.filepath));
            auto& v = names[UpperKey(r.fullPath)];
            if (std::none_of(v.begin(), v.end(), [&](const std::wstring& n) { return SameText(n, name); }))
                v.push_back(name);
        }
        std::map<std::wstring, std::set<std::wstring>> byTarget, byDrawing; // upper target -> files
        std::wstring differ;
        for (const auto& r : rows_) {
            std::wstring key = UpperKey(r.fullPath);
            // The first row of a file, the one with the lowest id, makes its plan; later rows of
            // the same file find it here.
            if (plans_.count(key)) continue;
            FilePlan& p = plans_[key];
            if (!FileExists(r.fullPath)) {
                p.missing = true;
                continue;
            }
            // One file is saved under one name: which of its rows' names is meant, only the user knows.
            if (const auto& n = names[key]; n.size() > 1) {
                p.clash = true;
                differ += r.fullPath + L" -> ";
                for (size_t i = 0; i < n.size(); ++i) differ += (i ? L"、" : L"") + n[i];
                differ += L"\r\n";
                continue;
            }
            std::wstring name = Trim(ReplaceIllegalFileChars(r.filepath));
            std::wstring oldFolder = ExtractFileDir(r.fullPath);
            std::wstring folder = ch_.newPlace ? ch_.savePath : oldFolder;
            std::wstring ext = r.kind == 1 ? L".sldprt" : L".sldasm";
            std::wstring oldName = GetFileNameNoExt(r.fullPath);
            // Every kind but 1 is planned as an assembly. Kinds other than 0, 1 and 2 get a plan
            // too, but SaveRow skips them.
            p.target = IncludeTrailingBackslash(folder) + name + ext;
            p.renamed = ch_.newPlace || name != oldName;
            p.oldDrawing = IncludeTrailingBackslash(oldFolder) + oldName + L".slddrw";
            p.newDrawing = IncludeTrailingBackslash(folder) + name + L".slddrw";
            p.withDrawing = p.renamed && ch_.includeDrw && FileExists(p.oldDrawing);
            // An empty name would leave a file called just ".sldprt" or ".sldasm".
            if (name.empty()) p.clash = true;
            // An existing target is no clash when it is the file itself, which is the ordinary
            // save in place.
            if (FileExists(p.target) && !SamePath(p.target, r.fullPath)) p.clash = true;
            if (p.withDrawing && FileExists(p.newDrawing) && !SamePath(p.newDrawing, p.oldDrawing)) p.clash = true;
            // The value is a set of files, so several rows of one file going to one target do not
            // count as a clash.
            byTarget[UpperKey(p.target)].insert(key);
            if (p.withDrawing) byDrawing[UpperKey(p.newDrawing)].insert(key);
        }
        // Drawings need a check of their own: a part and an assembly both renamed to "plate" go to
        // plate.sldprt and plate.sldasm, which differ, yet both drawings would become
        // plate.slddrw. For models, D:\1\a.sldprt and D:\2\a.sldprt saved to one new folder meet
        // in the same target, and both are marked.
        for (auto* m : {&byTarget, &byDrawing})
            for (const auto& [target, files] : *m)
                if (files.size() > 1)
                    for (const auto& f : files) {
                        // The one file that stays where it is keeps its place; the others clash.
                        FilePlan& p = plans_[f];
                        if (m == &byDrawing ? !SamePath(p.newDrawing, p.oldDrawing) : UpperKey(FullPathOf(p.target)) != f)
                            p.clash = true;
                    }

        std::wstring list;
        std::set<std::wstring> listed;
        for (const auto& r : rows_) {
            // Files whose rows disagree on the name are left out here, since they appear with all
            // their names in the second part of the message. The set keeps a file with several
            // rows to one line.
            const FilePlan& p = plans_[UpperKey(r.fullPath)];
            if (!p.clash || names[UpperKey(r.fullPath)].size() > 1 || !listed.insert(UpperKey(r.fullPath)).second)
                continue;
            list += r.fullPath + L" -> " + p.target + L"\r\n";
        }
        // Missing files alone do not raise the question; they are reported at the end among the
        // skipped ones.
        if (list.empty() && differ.empty()) return true;
        std::wstring text;
        if (!list.empty()) text = L"以下文件的目标文件已经存在，或与其他文件同名，这些文件不会保存：\r\n" + list;
        if (!differ.empty()) text += (text.empty() ? L"" : L"\r\n") + std::wstring(kNamesDiffer) + L"\r\n" + differ;
        // Going on does not clear the marks: the listed files are still skipped, and only the
        // others are saved.
        return h_.askGoOn(text + L"\r\n是否保存其他文件？");
    }

    // Called once for each row, so a file with several rows is entered only the first time.
    void Skip(const std::wstring& path) {
        if (std::none_of(out_.skipped.begin(), out_.skipped.end(), [&](const std::wstring& s) { return SameText(s, path); }))
            out_.skipped.push_back(path);
    }

    // Handles one row: open, change, save, then the drawing. A file with several rows goes through
    // this once for each of them, because each row may write into its own configuration; savedAs_,
    // failed_ and drawingsDone_ carry the state from one row to the next.
    void SaveRow(const WorkRow& r) {
        std::wstring key = UpperKey(r.fullPath);
        FilePlan& p = plans_[key];
        if (failed_.count(key)) return; // its save failed once already, with its message
        if (p.missing || p.clash || (r.kind != 0 && r.kind != 1 && r.kind != 2)) {
            Skip(r.fullPath);
            return;
        }
        // A file of several rows that an earlier row saved under a new name is open under that name.
        std::wstring openPath = r.fullPath;
        if (auto s = savedAs_.find(key); s != savedAs_.end()) openPath = s->second;
        long type = r.kind == 1 ? 1 : 2, errors = 0, warnings = 0;
        ole::Dispatch doc = sw_.Call(L"OpenDoc6", openPath, type, 0, L"", ole::Ref(errors), ole::Ref(warnings)).Object();
        if (!doc) {
            Skip(r.fullPath);
            return;
        }
        h_.status(ExtractFileName(openPath));
        h_.pump();

        for (const auto& [pref, value] : units_) doc.Call(L"SetUserPreferenceIntegerValue", pref, value);
        if (!ch_.updateprofile) {
            // Must run before WriteProperties, which reads the places and values from writes_. The
            // first row of a file settles them for all its rows; for later rows the call returns
            // at once.
            PlanWrites(doc, key);
            WriteProperties(doc, r);
        }

        long saveErrors = 0, saveWarnings = 0;
        bool saved = doc.Call(L"SaveAs4", p.target, 0, 0, ole::Ref(saveErrors), ole::Ref(saveWarnings)).Bool();
        if (!saved) {
            // The drawing would point at a model that was not written: it stays as it is.
            h_.message(p.target + kSaveError, L"警告", MB_ICONWARNING);
            failed_.insert(key);
            out_.failed.push_back(p.target);
            return;
        }
        // Counts rows, not files, in step with writtenRows, so that SaveChangedAssembliesAgain can
        // take rows out of both.
        ++out_.saved;
        out_.writtenRows.push_back(r.id);
        // Compared with the path the document was opened under, so a file counts as renamed once:
        // its next row opens it under the new name already, and the two paths are equal.
        if (!SamePath(p.target, openPath)) ++renames_;
        if (r.kind != 1) {
            auto [at, fresh] = assemblyAt_.try_emplace(key, assemblies_.size());
            if (fresh) assemblies_.emplace_back();
            // A later row of the same assembly replaces the entry, because only the last save
            // matters. The assembly's own rename is already in renames_ here, so it does not cause
            // a second save by itself.
            assemblies_[at->second] = {doc, p.target, key, renames_};
        }
        savedAs_[key] = p.target;
        if (!p.withDrawing || drawingsDone_.count(key)) return;
        // Marked before the copy is tried, so a failed copy is neither repeated nor reported again
        // for the file's other rows.
        drawingsDone_.insert(key);
        // The copy leaves the old drawing in place. It would overwrite an existing file, which is
        // why Plan marks a file as a clash when its new drawing already exists and is not its own.
        if (!CopyFileW(p.oldDrawing.c_str(), p.newDrawing.c_str(), FALSE)) {
            h_.message(p.newDrawing + kSaveError, L"警告", MB_ICONWARNING);
            return;
        }
        // The copied drawing still refers to the model under its original path, hence r.fullPath
        // and not openPath. A failure is reported, but the model's row still counts as saved.
        if (!sw_.Call(L"ReplaceReferencedDocument", p.newDrawing, r.fullPath, p.target).Bool())
            h_.message(p.newDrawing + kReplaceError, L"警告", MB_ICONWARNING);
    }

    // A file saved under a new name after an assembly that holds it (a part used again in a
    // sub-assembly read later, or any file with "保存到新地址") is its new name in the open
    // assembly in SolidWorks' memory only, which marks the assembly changed: such an assembly
    // is saved again, so that on disk it names the new file too.
    void SaveChangedAssembliesAgain() {
        for (const SavedAssembly& a : assemblies_) {
            // An equal count means that no file got a new name after this assembly's last save. If
            // it was saved at count 2 and a third file was renamed later, 2 differs from 3 and
            // SolidWorks is asked whether the assembly has changed.
            if (a.renamesBefore == renames_ || !a.doc.Call(L"GetSaveFlag").Bool()) continue;
            h_.status(ExtractFileName(a.path));
            h_.pump();
            long errors = 0, warnings = 0;
            if (a.doc.Call(L"Save3", kSaveSilent, ole::Ref(errors), ole::Ref(warnings)).Bool()) continue;
            h_.message(a.path + kSaveError, L"警告", MB_ICONWARNING);
            // On disk it still names the old files: none of its rows counts as saved.
            out_.failed.push_back(a.path);
            auto& written = out_.writtenRows;
            for (const WorkRow& r : rows_) {
                auto at = std::find(written.begin(), written.end(), r.id);
                // Only rows entered as written are taken back, so `saved` falls by exactly the
                // number of ids erased.
                if (at == written.end() || UpperKey(r.fullPath) != a.key) continue;
                written.erase(at);
                --out_.saved;
            }
        }
        // Releases the document references that were held for this pass.
        assemblies_.clear();
    }

    // Deletes, adds, then sets. The places to delete from and write to can differ, so the property
    // may still exist at writeTo; AddCustomInfo3 does not change an existing property, and the
    // final Put gives it the new value in that case too.
    void WriteProperty(const ole::Dispatch& doc, const std::wstring& writeTo, const std::wstring& deleteFrom,
                       const std::wstring& name, const std::wstring& value) {
        doc.Call(L"DeleteCustomInfo2", deleteFrom, name);
        doc.Call(L"AddCustomInfo3", writeTo, name, 30, value);
        doc.Put(L"CustomInfo2", writeTo, name, value);
    }

    // False whenever this run writes no quantity; a column with that property name is then saved
    // like any other.
    bool IsQuantity(const PropColumn& p) const { return writeQuantity_ && SameText(p.customName, o_.countPropName); }

    // The save location's configuration to write into and to delete from. `manager`: the
    // configuration's CustomPropertyManager, taken when first needed.
    std::pair<std::wstring, std::wstring> Places(const ole::Dispatch& doc, const std::wstring& cfg,
                                                 ole::Dispatch& manager, const std::wstring& name) {
        // The first of the pair is where to write, the second where to delete. Cases 2 and 4 move
        // a property: 2 from the file's own into the configuration, 4 the other way round.
        switch (ch_.whereProp) {
        case 1: return {cfg, cfg};
        case 2: return {cfg, L""};
        case 3: return {L"", L""};
        case 4: return {L"", cfg};
        default: {
            // Where the fetch read the value from: a link in the configuration that evaluates
            // to blank text stays as it is.
            if (!manager) manager = doc.Get(L"Extension").Object().Get(L"CustomPropertyManager", cfg).Object();
            std::wstring place = ReadPropertyText(manager, name).Held() ? cfg : L"";
            return {place, place};
        }
        }
    }

    // Cell 0 of a fetched row is the file name, so property `prop` is at prop + 1. A row or cell
    // without a fetched text to compare with counts as edited.
    bool Edited(const WorkRow& r, size_t prop) const {
        auto f = fetched_.find(r.id);
        return f == fetched_.end() || prop + 1 >= f->second.size() || f->second[prop + 1] != r.values[prop];
    }

    // Where every row of one file writes each property column, settled before the first of them
    // writes anything. Rows that write one property into the file's own properties leave one
    // value there: a user's edit wins over rows left as fetched; rows edited to different values
    // write none of them, and the closing message names the file and the property.
    void PlanWrites(const ole::Dispatch& doc, const std::wstring& key) {
        // Once for each file, and before its first write: the default case of Places looks at what
        // the document holds, and that would change as soon as one row had written.
        if (!plannedFiles_.insert(key).second) return;
        // Built on first use. The pointers stay valid because rows_ is not changed after Run has
        // read it.
        if (rowsOf_.empty())
            for (const WorkRow& r : rows_) rowsOf_[UpperKey(r.fullPath)].push_back(&r);
        const std::vector<const WorkRow*>& rows = rowsOf_[key];
        for (const WorkRow* r : rows) {
            std::vector<PropWrite>& w = writes_[r->id];
            // A new manager for each row, since it belongs to the row's configuration; the row's
            // properties share it.
            ole::Dispatch manager;
            for (size_t i = 0; i < props_.size(); ++i) {
                auto [writeTo, deleteFrom] = Places(doc, r->config, manager, props_[i].customName);
                w.push_back({writeTo, deleteFrom, r->values[i]});
            }
        }
        for (size_t i = 0; i < props_.size(); ++i) {
            // The cell's text is not written for a quantity column, so differing texts there are
            // no conflict. Its entry in writes_ is still needed for the place to delete from.
            if (IsQuantity(props_[i])) continue;
            std::vector<const WorkRow*> own;
            std::vector<std::wstring> edits;
            for (const WorkRow* r : rows) {
                // Rows that write into a configuration do not take part in this comparison.
                if (!writes_[r->id][i].writeTo.empty()) continue;
                own.push_back(r);
                if (Edited(*r, i) && std::find(edits.begin(), edits.end(), r->values[i]) == edits.end())
                    edits.push_back(r->values[i]);
            }
            // Three rows fetched as "A", with the second edited to "B", leave one edit: all three
            // now write "B", so a row saved later does not put "A" back. Edits to "B" and "C" go
            // to the other branch and neither is written. Without edits each row writes its text
            // as fetched.
            if (edits.size() == 1) {
                for (const WorkRow* r : own) writes_[r->id][i].value = edits[0];
            } else if (edits.size() > 1) {
                std::wstring text = rows[0]->fullPath + L" -> " + props_[i].keyName + L"：";
                for (size_t e = 0; e < edits.size(); ++e) text += (e ? L"、" : L"") + edits[e];
                out_.differingEdits.push_back(text);
                for (const WorkRow* r : own) {
                    writes_[r->id][i].held = true;
                    // Also noted by row and column, so that CellsSavedBy does not take these cells
                    // as saved.
                    out_.heldBack.push_back({r->id, props_[i].id});
                }
            }
        }
    }

    void WriteProperties(const ole::Dispatch& doc, const WorkRow& r) {
        const std::vector<PropWrite>& w = writes_[r.id];
        for (size_t i = 0; i < props_.size(); ++i) {
            const std::wstring& name = props_[i].customName;
            // Only the old value is removed here; the counted quantity is written further down,
            // once for the row.
            if (IsQuantity(props_[i]))
                doc.Call(L"DeleteCustomInfo2", w[i].deleteFrom, name);
            else if (!w[i].held)
                WriteProperty(doc, w[i].writeTo, w[i].deleteFrom, name, w[i].value);
        }
        // Shared by the extra properties, which all concern this row's configuration; Places fills
        // it only if it has to look.
        ole::Dispatch manager;
        for (const auto& e : ch_.extraProps) {
            std::wstring name = Trim(e.name);
            // The grid's placeholder row is no property.
            if (!e.checked || name.empty() || name == kPropFilePlaceholder || Trim(e.value).empty()) continue;
            auto [writeTo, deleteFrom] = Places(doc, r.config, manager, e.name);
            WriteProperty(doc, writeTo, deleteFrom, e.name, e.value);
        }
        if (writeQuantity_) {
            std::wstring qtyCfg = ch_.whereProp <= 2 ? r.config : L"";
            std::wstring place;
            if (mode_ == 0)
                place = HasConfigRow(rows_, qtyCfg, r.fullPath, r.kind) ? qtyCfg : L"";
            else if (mode_ == 1)
                place = qtyCfg;
            else
                place = o_.countSaveTo == 2 ? qtyCfg : L"";
            // A counted quantity of 3 with factor 2 writes "6". When several rows of a file write
            // to the file's own properties, each overwrites the one before, and the row with the
            // lowest id, saved last, leaves its number.
            WriteProperty(doc, place, place, o_.countPropName, std::to_wstring(qty_[r.id] * factor_));
        }
        if (!o_.donotAddPoweredBy) WriteProperty(doc, L"", L"", L"Powered by", o_.poweredBy);
    }

    db::Connection& c_;
    const std::vector<PropColumn>& props_;
    const SaveChoices& ch_;
    const SaveOptions& o_;
    const SaveHost& h_;
    const EditableCells& fetched_;
    std::vector<WorkRow> rows_;
    std::map<std::wstring, FilePlan> plans_;
    // From a file's original path in upper case to the path it was last saved under; a file
    // without an entry is still at its original path.
    std::map<std::wstring, std::wstring> savedAs_;
    // All three hold original paths in upper case: drawings already tried, files whose save
    // failed, and files whose writes are settled.
    std::set<std::wstring> drawingsDone_, failed_, plannedFiles_;
    std::map<std::wstring, std::vector<const WorkRow*>> rowsOf_; // upper path -> the file's rows
    std::map<int64_t, std::vector<PropWrite>> writes_; // by row id, for the files planned
    // Each saved assembly as it was last saved: its document, its file, and how many files had
    // been saved under a new name by then.
    struct SavedAssembly {
        ole::Dispatch doc;
        std::wstring path, key;
        int renamesBefore = 0;
    };
    std::vector<SavedAssembly> assemblies_;
    // Positions in assemblies_ by upper-case path. They stay valid while the vector grows, because
    // entries are replaced in place and not removed one by one.
    std::map<std::wstring, size_t> assemblyAt_;
    // Only ever grows during a run; the assemblies compare their stored value with it.
    int renames_ = 0;
    std::map<int64_t, int64_t> qty_;
    std::vector<std::pair<long, long>> units_;
    ole::Dispatch sw_;
    SaveOutcome out_;
    int mode_ = 2;
    int factor_ = 1;
    bool writeQuantity_ = false;
};

} // namespace

std::wstring DefaultPoweredByText() { return std::wstring(L"Brevanto(") + BREV_HOME_PAGE + L")"; }

SaveOptions ReadSaveOptions() {
    SaveOptions o;
    o.customUnits = ReadOptionString(L"CustomUnits", L"");
    o.unitsSystem = static_cast<int>(ReadOptionInt(L"UnitsSystem", 0));
    o.countPropName = ReadOptionString(L"CountPropName", L"");
    o.saveCount = ReadOptionBool(L"SaveCount", false);
    o.countSaveTo = static_cast<int>(ReadOptionInt(L"CountSaveTo", 0));
    o.donotAddPoweredBy = ReadOptionBool(L"DonotAddPoweredBy", false);
    o.unitsDecimals = static_cast<int>(ReadOptionInt(L"UnitsDecimals", 2));
    o.poweredBy = ReadOptionString(L"PoweredByText", DefaultPoweredByText());
    return o;
}

// Replaces the characters Windows forbids in file names one for one with similar allowed ones:
// "12*30" becomes "12×30" and "A/B" becomes "A／B". A path must not be passed in, since its
// separators and drive colon would be replaced as well.
std::wstring ReplaceIllegalFileChars(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t ch : text) {
        switch (ch) {
        case L'/': out += L'\xFF0F'; break;
        case L'\\': out += L'\xFF3C'; break;
        case L':': out += L'\xFF1A'; break;
        case L'*': out += L'\x00D7'; break;
        case L'?': out += L'\xFF1F'; break;
        case L'"': out += L'\x201C'; break;
        case L'<': out += L'\xFF1C'; break;
        case L'>': out += L'\xFF1E'; break;
        case L'|': out += L'\xFF5C'; break;
        default: out += ch;
        }
    }
    return out;
}

// Returns 0 for text that is no usable factor, which is free as a signal because the valid range
// is 1 to 1000. The limit of four digits keeps the conversion from overflowing: "0010" gives 10,
// while "0", "1001" and "2.5" give 0.
int ParseFactor(const std::wstring& text) {
    std::wstring t = Trim(text);
    if (t.empty() || t.size() > 4 || !std::all_of(t.begin(), t.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return 0;
    int v = _wtoi(t.c_str());
    return v >= 1 && v <= 1000 ? v : 0;
}

// The same counting that a save uses, before the factor is applied. No property columns are needed
// for it, so none are read.
std::map<int64_t, int64_t> CountedQuantities(db::Connection& work) {
    return CountRows(work, ReadRows(work, {}), ReadCountSetup(work));
}

// Builds the pairs of preference number and value that SaveRow sets on each document it opens. The
// decimals are set even where the category has no chosen unit.
std::vector<std::pair<long, long>> UnitPreferences(const SaveOptions& o) {
    nlohmann::json units = nlohmann::json::object();
    if (!Trim(o.customUnits).empty()) {
        // With exceptions switched off, malformed JSON comes back as a discarded value; it and
        // JSON that is not an object both end in a BrevError. Blank settings are allowed and give
        // no unit choices.
        units = nlohmann::json::parse(WideToUtf8(o.customUnits), nullptr, false);
        if (units.is_discarded() || !units.is_object()) throw BrevError(L"CustomUnits: " + o.customUnits);
    }
    long decimals = o.unitsDecimals;
    std::vector<std::pair<long, long>> prefs;
    // A category the settings hold no choice for is left as the document has it.
    auto unit = [&](long pref, const char* category, int plus) {
        // `plus` shifts the stored index to the value of the preference: index 2 for "质量" becomes
        // 3, while for "长度" it stays 2.
        int index = UnitIndex(units, category);
        if (index >= 0) prefs.push_back({pref, index + plus});
    };
    unit(47, "长度", 0);
    prefs.push_back({49, decimals});
    unit(254, "双尺寸长度", 0);
    prefs.push_back({256, decimals});
    unit(51, "角度", 0);
    prefs.push_back({52, decimals});
    unit(258, "长度", 0);
    unit(259, "质量", 1);
    prefs.push_back({261, decimals});
    unit(260, "单位体积", 1);
    unit(337, "时间", 1);
    prefs.push_back({338, decimals});
    unit(262, "力", 1);
    prefs.push_back({332, decimals});
    unit(335, "功率", 1);
    prefs.push_back({336, decimals});
    unit(333, "能量", 1);
    prefs.push_back({334, decimals});
    // Systems 3 and 5 leave this preference out; the others are stored one higher, so 0 becomes 1.
    if (o.unitsSystem != 3 && o.unitsSystem != 5) prefs.push_back({263, o.unitsSystem + 1});
    return prefs;
}

// A new SaveRun for each call, so nothing carries over from an earlier save. Exceptions that
// SaveRun does not catch reach the caller, and the outcome gathered so far is then lost.
SaveOutcome ExecuteSaveAllFile(db::Connection& work, const std::vector<PropColumn>& props, const SaveChoices& choices,
                               const SaveOptions& options, const SaveHost& host, const EditableCells& fetched) {
    SaveRun run(work, props, choices, options, host, fetched);
    return run.Run();
}

// Gives the cells that count as saved after a run: `saved` with the texts of `now` copied in for
// each written row and column. Everything else keeps its earlier text, so a skipped or failed row
// still differs where it was edited.
EditableCells CellsSavedBy(const SaveOutcome& outcome, const std::vector<PropColumn>& props, EditableCells saved,
                           const EditableCells& now) {
    // Position 0 is the file name and i + 1 is props[i], the same layout as the cell rows.
    std::vector<bool> written(props.size() + 1);
    for (const auto& f : outcome.writtenFields) {
        if (f == L"filepath") written[0] = true;
        for (size_t i = 0; i < props.size(); ++i)
            if (props[i].id == f) written[i + 1] = true;
    }
    auto heldBack = [&](int64_t id, size_t i) {
        // The file name at position 0 is never held back; the check for i > 0 also keeps props[i -
        // 1] in range.
        return i > 0 && std::find(outcome.heldBack.begin(), outcome.heldBack.end(),
                                  std::pair<int64_t, std::wstring>{id, props[i - 1].id}) != outcome.heldBack.end();
    };
    for (int64_t id : outcome.writtenRows) {
        auto n = now.find(id);
        if (n == now.end()) continue;
        std::vector<std::wstring>& row = saved[id];
        // A row that was not in `saved` starts out empty and gets blank cells, which stay blank in
        // the columns that were not written.
        row.resize(n->second.size());
        for (size_t i = 0; i < row.size() && i < written.size(); ++i)
            if (written[i] && !heldBack(id, i)) row[i] = n->second[i];
    }
    return saved;
}

// Returns an empty text when nothing was skipped, failed or held back, so the caller can tell a
// save without incidents from one that needs a message.
std::wstring SaveClosingMessage(const SaveOutcome& outcome) {
    std::wstring text;
    auto list = [&](const std::wstring& heading, const std::vector<std::wstring>& lines) {
        if (lines.empty()) return;
        // The opening words go before the first list that has entries, whichever it is; later
        // lists are set apart by a blank line.
        text += (text.empty() ? L"保存完毕，" : L"\r\n") + heading + L"\r\n";
        for (const auto& line : lines) text += line + L"\r\n";
    };
    const auto count = [](const std::vector<std::wstring>& v) { return std::to_wstring(v.size()); };
    list(L"以下" + count(outcome.skipped) + L"个文件不存在、无法打开或与其他文件冲突，没有保存：", outcome.skipped);
    list(L"以下" + count(outcome.failed) + L"个文件保存失败：", outcome.failed);
    list(kDifferingEdits, outcome.differingEdits);
    return text;
}
