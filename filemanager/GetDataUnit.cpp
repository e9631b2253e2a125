/*
 * Reads the component tree of the assembly open in SolidWorks into the working tables. GetSldData
 * checks the session and the options, then lets a TreeReader walk the tree inside one transaction
 * and refreshes the grid after the commit. AsmFiles gets one row per configuration, file name and
 * kind, with a count; BomAsmFiles, when in use, keeps such rows per parent. The user's questions,
 * messages, progress and grid are reached through the FetchHost, so the code here knows no window.
 */
#include "GetDataUnit.h"

#include <nlohmann/json.hpp>

#include "BrevError.h"
#include "Database.h"
#include "OleConstUnit.h"
#include "ReadOptionUnit.h"
#include "commonfunction.h"

namespace {

// Both lists hold one entry for each property column, in the order of props_; the inserts rely on
// that when they bind by index.
struct PropValues {
    std::vector<std::wstring> value, resolved;
};

// One walk over the component tree, with the row statements prepared once.
class TreeReader {
public:
    // The connection, properties and host are kept as references and must outlive the reader. The
    // column names in `pairs` and the marks in `marks` are built in one loop, so the order of
    // columns and parameters stays the same.
    TreeReader(db::Connection& c, const std::vector<PropColumn>& props, int mode, const PropColumn* diff,
               bool useBomList, const FetchHost& host)
        : c_(c), props_(props), mode_(mode), diff_(diff), useBomList_(useBomList), host_(host) {
        std::wstring pairs, marks;
        for (const auto& p : props_) {
            pairs += p.id + L", " + p.id + L"_VAL, ";
            marks += L"?, ?, ";
        }
        findWork_ = c_.Prepare(L"SELECT id FROM AsmFiles WHERE ConfigName = ? AND filepath = ? AND fileType = ?");
        countWork_ = c_.Prepare(L"UPDATE AsmFiles SET filecount = filecount + 1 WHERE ConfigName = ? AND FullPath = ?");
        insertWork_ = c_.Prepare(L"INSERT INTO AsmFiles (ConfigName, filepath, FullPath, filecount, havedrw, " + pairs +
                                 L"fileType) VALUES (?, ?, ?, ?, ?, " + marks + L"?)");
        // Without the parent list the statements below stay unprepared; Read uses them only under
        // the same flag.
        if (!useBomList_) return;
        findBom_ = c_.Prepare(L"SELECT id FROM BomAsmFiles WHERE ConfigName = ? AND FullPath = ? AND parent = ?");
        std::wstring count = L"UPDATE BomAsmFiles SET filecount = filecount + 1 WHERE parent = ? AND FullPath = ?";
        countBomDiff_ = c_.Prepare(count + (diff_ ? L" AND " + diff_->id + L" = ?" : std::wstring()));
        countBomFile_ = c_.Prepare(count);
        countBomConfig_ = c_.Prepare(count + L" AND ConfigName = ?");
        insertBom_ = c_.Prepare(L"INSERT INTO BomAsmFiles (parent, ConfigName, filepath, FullPath, filecount, havedrw, " +
                                pairs + L"fileType) VALUES (?, ?, ?, ?, ?, ?, " + marks + L"?)");
    }

    // Depth first: writes this component, then its children with this file's name as their parent.
    // Children are walked again for each occurrence of an assembly, which is how quantities
    // multiply: a subassembly used twice with three equal screws gives one row that starts at 1
    // and is raised five times, to 6.
    void Read(const std::wstring& parentName, const ole::Dispatch& component, bool excludedAbove) {
        ole::Dispatch doc = component.Call(L"GetModelDoc2").Object();
        // Not loaded, or suppressed: nothing of it or below it counts.
        if (!doc || component.Call(L"IsSuppressed").Bool()) return;
        std::wstring path = doc.Call(L"GetPathName").Text();
        std::wstring active = doc.Call(L"GetActiveConfiguration").Object().Get(L"Name").Text();
        std::wstring cfg = component.Get(L"ReferencedConfiguration").Text();
        // Switched before the properties are read further down; a blank name, or the configuration
        // already active, needs no switch.
        if (cfg != active && !Trim(cfg).empty()) doc.Call(L"ShowConfiguration2", cfg);
        std::wstring name = GetFileNameNoExt(path);
        std::wstring ext = LowerCase(ExtractFileExt(path));
        // Handed down to the children, so parts below an excluded assembly are not counted either.
        // Excluded components still get a row, with the count 0, which a later occurrence that is
        // not excluded raises.
        bool excluded = component.Get(L"ExcludeFromBOM").Bool() || excludedAbove;

        std::wstring diffValue;
        if (mode_ == kCountByDiffValue && diff_) {
            diffValue = doc.Call(L"GetCustomInfoValue", cfg, diff_->customName).Text();
            // The configuration's own value comes first; a blank one gives way to the value of the
            // file.
            if (Trim(diffValue).empty()) diffValue = doc.Call(L"GetCustomInfoValue", L"", diff_->customName).Text();
        }

        int kind = 0;
        if (ext == L".sldprt") {
            kind = 1;
        } else if (name == parentName) {
            kind = 2;
            cfg = active;
        }

        bool haveRow = false;
        PropValues values;
        int drawing = 0;
        // Reading properties means many calls into SolidWorks, so it waits until a row must be
        // inserted and runs at most once per component, even when both tables need the values.
        auto readRow = [&] {
            if (haveRow) return;
            values = ReadProperties(doc, cfg);
            // A drawing counts as present when a file of the same name with the drawing extension
            // lies in the same folder.
            drawing = FileExists(IncludeTrailingBackslash(ExtractFileDir(path)) + name + L".slddrw") ? 1 : 0;
            haveRow = true;
        };

        findWork_.BindAll(cfg, name, kind);
        bool found = findWork_.Step();
        // Reset after the single step, so the statement is free to be bound again by the next
        // component.
        findWork_.Reset();
        if (found) {
            if (!excluded) Run(countWork_.BindAll(cfg, path));
        } else {
            readRow();
            insertWork_.BindAll(cfg, name, path, excluded ? 0 : 1, drawing);
            // The first five parameters are fixed. Two properties then take 6 and 7, 8 and 9, and
            // the kind takes 10.
            int i = 5;
            for (size_t p = 0; p < props_.size(); ++p) {
                insertWork_.Bind(++i, values.value[p]);
                insertWork_.Bind(++i, values.resolved[p]);
            }
            insertWork_.Bind(++i, kind);
            Run(insertWork_);
        }

        if (useBomList_) {
            findBom_.BindAll(cfg, path, parentName);
            bool foundBom = findBom_.Step();
            findBom_.Reset();
            if (foundBom) {
                if (!excluded) CountBom(parentName, path, cfg, diffValue);
            } else {
                readRow();
                insertBom_.BindAll(parentName, cfg, name, path, excluded ? 0 : 1, drawing);
                // The parent makes six fixed parameters here, so the properties start at 7.
                int i = 6;
                for (size_t p = 0; p < props_.size(); ++p) {
                    insertBom_.Bind(++i, values.value[p]);
                    insertBom_.Bind(++i, values.resolved[p]);
                }
                insertBom_.Bind(++i, kind);
                Run(insertBom_);
            }
        }

        if (kind == 1) {
            // Progress moves on with parts only; assemblies advance it through the parts below
            // them.
            if (host_.setProgress) host_.setProgress(++progress_);
            return;
        }
        for (const ole::Variant& v : component.Call(L"GetChildren").Elements()) {
            ole::Dispatch child = v.Object();
            if (!child) continue;
            // Loaded with reduced data: resolved fully first, so its document and children are there.
            if (child.Call(L"GetSuppression").Int() == 1) child.Call(L"SetSuppression2", 2);
            Read(name, child, excluded);
        }
    }

    void SetProgress(int position) {
        progress_ = position;
        if (host_.setProgress) host_.setProgress(position);
    }

private:
    // Steps to the end and resets, leaving the prepared statement ready for its next binding.
    static void Run(db::Statement& st) {
        while (st.Step()) {
        }
        st.Reset();
    }

    // Chooses which rows of this file under this parent are raised: those whose property column
    // equals the value, all of them, or those of the same configuration. Counting by value with a
    // blank value falls back to all of them.
    void CountBom(const std::wstring& parent, const std::wstring& path, const std::wstring& cfg,
                  const std::wstring& diffValue) {
        if (mode_ == kCountByDiffValue && diff_ && !diffValue.empty())
            Run(countBomDiff_.BindAll(parent, path, diffValue));
        else if (mode_ == kCountByDiffValue || mode_ == kCountConfigsTogether)
            Run(countBomFile_.BindAll(parent, path));
        else
            Run(countBomConfig_.BindAll(parent, path, cfg));
    }

    // The expression and the evaluated value of each property; a configuration whose value
    // evaluates to blank text gives way to the file's own property.
    PropValues ReadProperties(const ole::Dispatch& doc, const std::wstring& cfg) {
        PropValues v;
        if (props_.empty()) return v;
        ole::Dispatch extension = doc.Get(L"Extension").Object();
        ole::Dispatch manager = extension.Get(L"CustomPropertyManager", cfg).Object();
        ole::Dispatch own;
        for (const auto& p : props_) {
            PropertyText t = ReadPropertyText(manager, p.customName);
            if (!t.Held()) {
                // The file's own manager is fetched at the first blank value and reused for the
                // remaining properties of this component.
                if (!own) own = extension.Get(L"CustomPropertyManager", L"").Object();
                t = ReadPropertyText(own, p.customName);
            }
            v.value.push_back(t.value);
            v.resolved.push_back(t.resolved);
        }
        return v;
    }

    db::Connection& c_;
    const std::vector<PropColumn>& props_;
    int mode_;
    const PropColumn* diff_;
    bool useBomList_;
    const FetchHost& host_;
    int progress_ = 0;
    db::Statement findWork_, countWork_, insertWork_, findBom_, countBomDiff_, countBomFile_, countBomConfig_,
        insertBom_;
};

// Deleting first leaves one row per name. GetSldData calls this inside its transaction, so the
// options change together with the rows they describe.
void ReplaceBvsOption(db::Connection& c, const std::wstring& name, const std::wstring& text) {
    c.Execute(L"DELETE FROM BvsOptions WHERE OptionName = ?", name);
    c.Execute(L"INSERT INTO BvsOptions (OptionName, OptionText) VALUES (?, ?)", name, text);
}

void ReplaceBvsOption(db::Connection& c, const std::wstring& name, int64_t value) {
    c.Execute(L"DELETE FROM BvsOptions WHERE OptionName = ?", name);
    c.Execute(L"INSERT INTO BvsOptions (OptionName, OptionInt) VALUES (?, ?)", name, value);
}

void ClearRows(db::Connection& c) {
    c.Exec(L"DELETE FROM AsmFiles");
    c.Exec(L"DELETE FROM BomAsmFiles");
}

bool HasRows(db::Connection& c) { return c.QueryInt(L"SELECT COUNT(*) FROM AsmFiles").value_or(0) > 0; }

} // namespace

bool PropertyText::Held() const { return !Trim(resolved).empty(); }

PropertyText ReadPropertyText(const ole::Dispatch& manager, const std::wstring& name) {
    PropertyText t;
    // SolidWorks fills both texts through the references: the expression as entered and its
    // evaluated result.
    manager.Call(L"Get2", name, ole::Ref(t.value), ole::Ref(t.resolved));
    return t;
}

std::wstring NonBlankOrDefault(const std::wstring& text, const std::wstring& defaultValue) {
    return Trim(text).empty() ? defaultValue : text;
}

// The first flag of the result says whether there are rows to show, the second whether this call
// fetched them. Declining a new fetch gives true and false and touches nothing.
FetchOutcome GetSldData(const FetchRequest& request, const FetchHost& host) {
    db::Connection& c = *request.work;
    // Its destructor sets the progress back to 0 on each way out, including refusals and errors.
    struct ProgressReset {
        const FetchHost& host;
        ~ProgressReset() {
            if (host.setProgress) host.setProgress(0);
        }
    } progressReset{host};

    if (request.dataFetched && !host.askRefetch()) return {true, false};

    // The fetch cannot start: the tables are emptied, as the messages say there is nothing to show.
    auto refuse = [&](const wchar_t* text, const wchar_t* caption, UINT icon) {
        host.message(text, caption, icon);
        ClearRows(c);
        host.refreshGrid();
        return FetchOutcome{};
    };

    try {
        ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
        sw.Put(L"Visible", true);
        ole::Dispatch doc = sw.Get(L"ActiveDoc").Object();
        if (!doc) return refuse(kNoOpenDocument, L"信息", MB_ICONINFORMATION);
        std::wstring docPath = doc.Call(L"GetPathName").Text();
        std::wstring ext = LowerCase(ExtractFileExt(docPath));
        if (ext == L".slddrw" || ext == L".sldprt") return refuse(kNotAnAssembly, L"信息", MB_ICONINFORMATION);
        bool useBomList = ReadOptionBool(L"UseBomList", false);
        if (ReadOptionInt(L"sldVersion", 0) <= 0) return refuse(kNoSwVersion, L"错误", MB_ICONERROR);
        int mode = static_cast<int>(ReadOptionInt(L"CountConfig", 0));
        std::wstring diffJson;
        std::vector<PropColumn> diff;
        if (mode == kCountByDiffValue) {
            diffJson = GetDiffedCustomPropNameJson();
            // The function gives a single object, while ParsePropColumns is handed an array, hence
            // the brackets.
            if (!diffJson.empty()) diff = ParsePropColumns(L"[" + diffJson + L"]");
            if (diff.empty()) {
                // Without a usable property the count goes over to all configurations together.
                // The changed mode is also what is stored below, so the table records the rule
                // really used.
                mode = kCountConfigsTogether;
                diffJson.clear();
            }
        }

        {
            // One transaction for the whole fetch: a failure leaves the earlier rows as they were.
            db::Transaction t(c);
            ReplaceBvsOption(c, L"TableFormat", request.propColumnsJson);
            ReplaceBvsOption(c, L"CountConfig", mode);
            ReplaceBvsOption(c, L"DiffCol", diffJson);
            ClearRows(c);
            // Declared after the transaction, so its prepared statements are destroyed before the
            // transaction ends its scope.
            TreeReader reader(c, request.props, mode, diff.empty() ? nullptr : &diff[0], useBomList, host);
            reader.SetProgress(0);
            ole::Dispatch root = doc.Call(L"GetActiveConfiguration").Object().Call(L"GetRootComponent").Object();
            if (host.setProgressMax) host.setProgressMax(doc.Call(L"GetComponentCount", false).Int());
            reader.SetProgress(1);
            reader.Read(GetFileNameNoExt(docPath), root, false);
            t.Commit();
        }
        // Refreshed after the commit, when the new rows are final.
        host.refreshGrid();
        return {true, true};
    } catch (const BrevError& e) {
        host.message(e.Text(), L"错误", MB_ICONERROR);
    } catch (const std::exception& e) {
        host.message(Utf8ToWide(e.what()), L"错误", MB_ICONERROR);
    }
    // After a failure the earlier rows may still be there, so the table is asked whether anything
    // can be shown. An error in this step is swallowed, as the first one was already reported, and
    // leaves the answer at false.
    bool usable = false;
    try {
        host.refreshGrid();
        usable = HasRows(c);
    } catch (...) {
    }
    return {usable, false};
}
