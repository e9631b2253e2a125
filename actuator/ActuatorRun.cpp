// The project run: copies the model's files under their new names, changes the copies in
// SolidWorks, carries the drawings, parents and dependencies along, and moves the results
// into the output folder, writing every step to output.log.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "ActuatorUnit.h"
#include "BrevError.h"
#include "ComMessageFilter.h"
#include "Database.h"
#include "MessageBox.h"
#include "RuleApply.h"
#include "RunLog.h"
#include "RunScriptEngine.h"
#include "SwDispatch.h"
#include "commonfunction.h"

std::wstring ActuatorProjectFile;

std::wstring ReadConfigStr(db::Connection& project, const std::wstring& resultKey) {
    return project.QueryText(L"SELECT OptionText FROM ProjSettings WHERE OptionName=?", resultKey).value_or(L"");
}

bool ReadConfigBool(db::Connection& project, const std::wstring& resultKey) {
    return project.QueryInt(L"SELECT OptionBool FROM ProjSettings WHERE OptionName=?", resultKey).value_or(0) != 0;
}

int64_t ReadConfigInt(db::Connection& project, const std::wstring& resultKey) {
    return project.QueryInt(L"SELECT OptionInt FROM ProjSettings WHERE OptionName=?", resultKey).value_or(0);
}

namespace {

bool SameFile(const std::wstring& a, const std::wstring& b) { return LowerCase(a) == LowerCase(b); }

// "C:" of a drive path, "\\server\share" of a network path.
std::wstring FileDrive(const std::wstring& path) {
    if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        size_t server = path.find(L'\\', 2);
        if (server == std::wstring::npos) return path;
        size_t share = path.find(L'\\', server + 1);
        return path.substr(0, share);
    }
    return {};
}

// Unwinds a run that must end before its last file: a formula that did not end in time or
// whose helper was lost, or the user closing the window.
struct RunStop {
    ScriptEnd why;        // TimedOut, Stopped or Lost
    int64_t ruleId = -1;  // the rule whose formula ran; -1 for the program's own statements
    std::wstring failure; // Lost: why
};

struct AssemblyRow {
    std::wstring fileName;
    std::wstring configName;
};

struct ParentRow {
    std::wstring fullPath;
    int64_t outputRuleId;
};

// A stored path after the path fix; `fixedFrom` is the path that did not exist.
struct FixedPath {
    std::wstring path;
    std::optional<std::wstring> fixedFrom;
};

// Everything a file of the run will copy, worked out before the first copy is made.
struct DrawingPlan {
    FixedPath z;
    std::wstring d;
    bool sameStem = false;
};

struct CopyPlan {
    std::wstring source, target;
};

struct FilePlan {
    AssemblyRow row;
    FixedPath s;
    std::wstring name, ext;
    bool hasNameRule = false;
    std::wstring ruleValue; // the File Name rule's own value
    std::wstring newName;   // after the fallback
    std::wstring w;
    std::vector<DrawingPlan> drawings;
    std::vector<CopyPlan> parents;
    std::vector<CopyPlan> dependencies;
    std::optional<std::wstring> dependencyError; // the SolidWorks call that listed them failed
};

// The program with the statements that assign the Dimension rules' values to their variables
// (they run as the program loads) moved into procedures of their own, which the load runs in
// the same order: a formula that never ends there is then known by its rule.
struct DeferredProgram {
    std::wstring program;
    std::vector<std::wstring> steps; // the procedures, in the program's order
};

constexpr wchar_t kAssignStep[] = L"BrevAssign_";

DeferredProgram DeferDimensionAssignments(const std::wstring& program, db::Connection& db) {
    std::vector<std::pair<size_t, std::pair<int64_t, std::wstring>>> found; // position, rule, statement
    DeferredProgram d{program, {}};
    db::Statement st = db.Prepare(L"SELECT OutputRuleId, FieldName FROM OutputData WHERE type='Dimension'");
    while (st.Step()) {
        const int64_t id = st.Int(0);
        // As the program's assembly writes it, right after the rule's function.
        const std::wstring statement = st.Text(1) + L"= Formula_" + std::to_wstring(id);
        const std::wstring after = L"End Function\r\n";
        const size_t at = program.find(after + statement + L"\r\n");
        if (at != std::wstring::npos) found.push_back({at + after.size(), {id, statement}});
    }
    std::sort(found.begin(), found.end());
    // From the last to the first, so the earlier positions stay valid. The line stays, empty:
    // the lines after it keep the numbers that error boxes give.
    for (auto it = found.rbegin(); it != found.rend(); ++it) d.program.erase(it->first, it->second.second.size());
    for (const auto& [at, rule] : found) {
        const std::wstring name = kAssignStep + std::to_wstring(rule.first);
        d.program += L"Sub " + name + L"()\r\n" + rule.second + L"\r\nEnd Sub\r\n";
        d.steps.push_back(name);
    }
    return d;
}

// The rule of a load step, or -1 for the program's own statements.
int64_t RuleOfStep(const std::wstring& step) {
    if (step.rfind(kAssignStep, 0) != 0) return -1;
    return _wtoi64(step.c_str() + wcslen(kAssignStep));
}

class ProjectRun {
public:
    ProjectRun(const RunRequest& req, RunHost& host)
        : req_(req), host_(host), db_(*req.project), engine_(req.scriptHost, req.scriptLimitMs) {
        engine_.whileWaiting = [this] {
            if (host_.processMessages) host_.processMessages();
            return StopRequested();
        };
    }

    bool Run();

private:
    enum class FixLog { Model, Drawing };

    void Step() {
        ++step_;
        if (host_.progress) host_.progress(step_, maxStep_, true);
        Pump();
    }
    bool StopRequested() const { return host_.stopRequested && host_.stopRequested(); }
    void Pump() {
        if (host_.processMessages) host_.processMessages();
        if (StopRequested()) Halt({ScriptEnd::Stopped});
    }
    void Generated(const std::wstring& path) { generated_.push_back(path); }
    std::wstring RuleValue(int64_t outputRuleId) {
        ScriptValue v = engine_.RunScriptFunction(L"Formula_" + std::to_wstring(outputRuleId));
        if (v.end != ScriptEnd::Done) Halt({v.end, outputRuleId, engine_.Failure()});
        return v.text;
    }
    std::optional<std::wstring> EvalFileNameRule(const std::wstring& stem);
    FixedPath FixPath(const std::wstring& stored);
    void LogFix(const FixedPath& fixed, FixLog kind);

    FilePlan PlanFile(const AssemblyRow& row);
    void PlanDrawings(FilePlan& plan);
    void PlanParents(FilePlan& plan);
    void PlanDependencies(FilePlan& plan);
    // Every target of the run that names a file this run would not create: lines for the log.
    std::vector<std::wstring> Clashes(const std::vector<FilePlan>& plans);
    void StopForClashes(const std::vector<std::wstring>& clashes);
    // The log's end for a run stopped before it changed anything.
    void EndLogUnchanged();
    // Closing every document loses what SolidWorks has not saved: the user says first. False
    // ends the run before anything changed.
    bool MayDiscard(const std::vector<std::wstring>& unsaved);

    // Copies `source` to a target this run creates; a target the run made before is kept
    // (or, with `replace`, copied over). False when nothing may be copied there.
    bool CopyNew(const std::wstring& source, const std::wstring& target, bool replace);
    bool Created(const std::wstring& path) const { return created_.count(LowerCase(path)) > 0; }
    void RunFile(const FilePlan& plan);
    void ChangeFile(const FilePlan& plan, const std::function<void()>& nextFile);
    void Drawings(const FilePlan& plan);
    void Parents(const FilePlan& plan);
    void Dependencies(const FilePlan& plan);
    bool HasOtherRules(const std::wstring& name);
    std::vector<RuleRow> RuleRows(const std::wstring& name);
    void MoveGenerated();
    // Says in the log where the run stops and unwinds it to Run, which calls StopRun.
    [[noreturn]] void Halt(const RunStop& stop);
    // Ends a run that stopped early: its own copies go, the originals were never written.
    void StopRun(const RunStop& stop);
    std::pair<std::wstring, std::wstring> RuleTypeAndFile(int64_t ruleId);
    // Plans every file, then runs them; false when the plans clash.
    bool RunFiles();

    const RunRequest& req_;
    RunHost& host_;
    db::Connection& db_;
    std::unique_ptr<RunLog> log_;
    std::unique_ptr<SwApplication> sw_;
    RunScriptEngine engine_;
    std::wstring outDir_, storedMainFolder_, mainFolder_, mainPrefix_;
    std::vector<std::wstring> generated_;
    std::set<std::wstring> created_; // lower case: the files this run made
    std::vector<std::wstring> createdInOrder_;
    int failedFiles_ = 0;
    int unchangedFiles_ = 0; // given their own name: no copy, no rules, no parents
    int step_ = 1;
    int maxStep_ = 0;
};

std::optional<std::wstring> ProjectRun::EvalFileNameRule(const std::wstring& stem) {
    // LIKE ignores letter case; the stem's own wildcard characters are taken literally.
    std::wstring pattern;
    for (wchar_t c : stem) {
        if (c == L'%' || c == L'_' || c == L'\\') pattern += L'\\';
        pattern += c;
    }
    pattern += L".sld%";
    auto id = db_.QueryInt(L"SELECT OutputRuleId FROM OutputData WHERE type='File Name' AND AssemblyName LIKE ? "
                           L"ESCAPE '\\' LIMIT 1",
                           pattern);
    if (!id) return std::nullopt;
    return RuleValue(*id);
}

FixedPath ProjectRun::FixPath(const std::wstring& stored) {
    std::wstring x = stored;
    // A project moved as a whole: re-base what lay beside the stored main file.
    if (!x.empty() && LowerCase(FileDrive(x)) == LowerCase(FileDrive(storedMainFolder_))) {
        std::wstring rebased = CombinePath(mainFolder_, GetRelativePath(x, storedMainFolder_));
        if (!rebased.empty()) x = rebased;
    }
    if (FileExists(x)) return {x, std::nullopt};
    return {mainPrefix_ + ExtractFileName(x), x};
}

void ProjectRun::LogFix(const FixedPath& fixed, FixLog kind) {
    if (!fixed.fixedFrom) return;
    const std::wstring& x = *fixed.fixedFrom;
    if (kind == FixLog::Model)
        log_->Write(L"┝■修正文件路径：" + x, L"[警告]修正文件路径：" + x);
    else
        log_->Write(L"┝■修正工程图文件路径：" + x, L"[警告]修正工程图文件路径：" + x);
    log_->Write(L"┝■修正为：" + fixed.path, L"[警告]修正为：" + fixed.path);
}

FilePlan ProjectRun::PlanFile(const AssemblyRow& row) {
    FilePlan plan;
    plan.row = row;
    plan.s = FixPath(row.fileName);
    const std::wstring& s = plan.s.path;
    plan.name = ExtractFileName(s);
    plan.ext = LowerCase(ExtractFileExt(s));
    auto ruleId = db_.QueryInt(
        L"SELECT OutputRuleId FROM OutputData WHERE type='File Name' AND AssemblyName=? LIMIT 1", plan.name);
    if (!ruleId) return plan;
    plan.hasNameRule = true;
    plan.ruleValue = RuleValue(*ruleId);
    plan.newName = Trim(plan.ruleValue).empty() ? L"Rename " + GetFileNameNoExt(s) : plan.ruleValue;
    plan.w = mainPrefix_ + plan.newName + plan.ext;
    // A new name equal to the old one: the file is left alone, with nothing of it copied.
    if (SameFile(s, plan.w)) return plan;
    PlanDrawings(plan);
    PlanParents(plan);
    if (plan.ext == L".sldprt") PlanDependencies(plan);
    return plan;
}

void ProjectRun::PlanDrawings(FilePlan& plan) {
    const std::wstring& s = plan.s.path;
    db::Statement st = db_.Prepare(L"SELECT DrawingFileName FROM TavrinDrawings WHERE AssemblyType=?");
    st.Bind(1, ExtractFileName(s));
    while (st.Step()) {
        DrawingPlan d;
        d.z = FixPath(st.Text(0));
        d.sameStem = SameFile(GetFileNameNoExt(d.z.path), GetFileNameNoExt(s));
        d.d = d.sameStem ? mainPrefix_ + plan.newName + L".slddrw"
                         : mainPrefix_ + plan.newName + L" " + ExtractFileName(d.z.path);
        plan.drawings.push_back(std::move(d));
    }
}

void ProjectRun::PlanParents(FilePlan& plan) {
    std::vector<ParentRow> parents;
    {
        db::Statement st = db_.Prepare(
            L"SELECT OutputData.FullPath, OutputData.OutputRuleId FROM OutputData "
            L"INNER JOIN AssemblyType ON OutputData.AssemblyName=AssemblyType.AssemblyType "
            L"INNER JOIN AsmFiles ON AsmFiles.parent=AssemblyType.AssemblyType "
            L"WHERE AsmFiles.filepath=? AND OutputData.type='File Name' AND AsmFiles.fileType<>2");
        st.Bind(1, ExtractFileName(plan.s.path));
        while (st.Step()) parents.push_back({st.Text(0), st.Int(1)});
    }
    for (const ParentRow& parent : parents) {
        if (LowerCase(ExtractFileExt(parent.fullPath)) == L".sldprt") break;
        std::wstring p = FixPath(parent.fullPath).path;
        std::wstring pn = RuleValue(parent.outputRuleId);
        if (Trim(pn).empty()) pn = L"Rename " + GetFileNameNoExt(p);
        plan.parents.push_back({p, mainPrefix_ + pn + L".sldasm"});
    }
}

void ProjectRun::PlanDependencies(FilePlan& plan) {
    // The new part starts as a copy of the old one: the old one's dependencies are its own.
    if (!FileExists(plan.s.path)) return;
    std::vector<std::wstring> pairs;
    try {
        pairs = sw_->GetDocumentDependencies2(plan.s.path, true, true, false);
    } catch (const BrevError& e) {
        plan.dependencyError = e.Text();
        return;
    }
    for (size_t i = 1; i < pairs.size(); i += 2) {
        std::wstring e = FixPath(Trim(pairs[i])).path;
        std::wstring en = EvalFileNameRule(GetFileNameNoExt(e)).value_or(L"");
        if (Trim(en).empty()) en = L"Rename " + GetFileNameNoExt(e);
        plan.dependencies.push_back({e, mainPrefix_ + en + ExtractFileExt(e)});
    }
}

std::vector<std::wstring> ProjectRun::Clashes(const std::vector<FilePlan>& plans) {
    std::vector<std::wstring> lines;
    std::map<std::wstring, std::wstring> sources; // target -> source, both in lower case
    std::set<std::wstring> reported;
    auto check = [&](const std::wstring& source, const std::wstring& target) {
        // A copy onto its own source is never made (logged at its step).
        if (SameFile(source, target)) return;
        const std::wstring key = LowerCase(target);
        if (reported.count(key)) return;
        auto [it, added] = sources.emplace(key, LowerCase(source));
        if (FileExists(target)) {
            lines.push_back(L"┝■新文件与已有文件同名：" + target);
            reported.insert(key);
        } else if (!added && it->second != LowerCase(source)) {
            lines.push_back(L"┝■两个文件的新文件同名：" + target);
            reported.insert(key);
        }
    };
    for (const FilePlan& plan : plans) {
        if (!plan.hasNameRule || SameFile(plan.s.path, plan.w)) continue;
        check(plan.s.path, plan.w);
        for (const DrawingPlan& d : plan.drawings)
            if (FileExists(d.z.path)) check(d.z.path, d.d);
        for (const CopyPlan& c : plan.parents) check(c.source, c.target);
        for (const CopyPlan& c : plan.dependencies) check(c.source, c.target);
    }
    return lines;
}

void ProjectRun::EndLogUnchanged() {
    log_->Write(L"┕━执行已停止，没有改动任何文件");
    log_->DateTimeLine();
    log_->Write(L"━━━执行结束━━━");
}

void ProjectRun::StopForClashes(const std::vector<std::wstring>& clashes) {
    std::wstring list;
    for (const std::wstring& line : clashes) {
        log_->Write(line, L"[错误]" + line.substr(2));
        list += L"\r\n" + line.substr(line.find(L'：') + 1);
    }
    EndLogUnchanged();
    ui::ShowError(host_.owner, L"新文件与已有文件同名，执行已停止，没有改动任何文件：" + list);
}

bool ProjectRun::MayDiscard(const std::vector<std::wstring>& unsaved) {
    constexpr size_t kListed = 15; // a longer list would push the buttons off the screen
    std::wstring list;
    for (size_t i = 0; i < unsaved.size() && i < kListed; ++i) list += unsaved[i] + L"\r\n";
    if (unsaved.size() > kListed) list += L"……（共 " + std::to_wstring(unsaved.size()) + L" 个文件）\r\n";
    const std::wstring text = L"SolidWorks 中以下文件有未保存的更改：\r\n" + list +
                              L"\r\n执行会关闭所有文件，这些未保存的更改将会丢失。是否继续？";
    if (ui::ShowMessageBox(host_.owner, text, L"询问", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
        return true;
    log_->Write(L"┝■SolidWorks 中有未保存的文件，执行已取消", L"[警告]SolidWorks 中有未保存的文件，执行已取消");
    EndLogUnchanged();
    return false;
}

bool ProjectRun::CopyNew(const std::wstring& source, const std::wstring& target, bool replace) {
    if (SameFile(source, target)) {
        log_->Write(L"┝■新文件与原文件相同：" + target, L"[警告]新文件与原文件相同：" + target);
        return false;
    }
    if (FileExists(target)) {
        if (!Created(target)) {
            // Appeared since the run checked its targets: never written over.
            log_->Write(L"┝■新文件与已有文件同名：" + target, L"[错误]新文件与已有文件同名：" + target);
            return false;
        }
        if (!replace) return true;
    }
    // The first copy of a target never writes over a file: one that appeared since the check
    // above is not the run's own, and would be deleted as such if the run stopped.
    const bool first = !Created(target);
    if (!CopyFileW(source.c_str(), target.c_str(), first)) {
        if (first && GetLastError() == ERROR_FILE_EXISTS) {
            log_->Write(L"┝■新文件与已有文件同名：" + target, L"[错误]新文件与已有文件同名：" + target);
            return false;
        }
        return true;
    }
    if (created_.insert(LowerCase(target)).second) createdInOrder_.push_back(target);
    return true;
}

void ProjectRun::Drawings(const FilePlan& plan) {
    log_->Write(L"┝━处理工程图", L"[提示]处理工程图");
    for (const DrawingPlan& drawing : plan.drawings) {
        LogFix(drawing.z, FixLog::Drawing);
        const std::wstring& z = drawing.z.path;
        const std::wstring& d = drawing.d;
        log_->Write(L"┝━当前工程图：" + z, L"[提示]当前工程图：" + z);
        if (drawing.sameStem)
            log_->Write(L"┝━默认名新工程图：" + d, L"[提示]默认名新工程图");
        else
            log_->Write(L"┝━不同名新工程图：" + d, L"[提示]不同名新工程图：" + d);
        if (!FileExists(z)) {
            log_->Write(L"┝■找不到文件！" + z, L"[错误]找不到文件！" + z);
            continue;
        }
        if (!CopyNew(z, d, true)) continue;
        Generated(d);
        sw_->ReplaceReferencedDocument(d, plan.s.path, plan.w);
        Pump();
    }
    log_->Write(L"┝━工程图处理完毕！", L"[提示]工程图处理完毕！");
}

void ProjectRun::Parents(const FilePlan& plan) {
    for (const CopyPlan& parent : plan.parents) {
        if (!FileExists(parent.source)) {
            Generated(parent.target);
            log_->Write(L"┝■找不到文件：" + parent.source);
            continue;
        }
        if (!CopyNew(parent.source, parent.target, false)) continue;
        Generated(parent.target);
        // A parent copied for an earlier file only gets this reference replaced.
        sw_->ReplaceReferencedDocument(parent.target, plan.s.path, plan.w);
        Pump();
    }
}

void ProjectRun::Dependencies(const FilePlan& plan) {
    if (plan.dependencyError) throw BrevError(*plan.dependencyError);
    for (const CopyPlan& dep : plan.dependencies) {
        if (!FileExists(dep.source)) {
            Generated(dep.target);
            log_->Write(L"┝■找不到文件：" + dep.source);
            continue;
        }
        if (!CopyNew(dep.source, dep.target, false)) continue;
        Generated(dep.target);
        sw_->ReplaceReferencedDocument(plan.w, dep.source, dep.target);
        Pump();
    }
}

bool ProjectRun::HasOtherRules(const std::wstring& name) {
    return db_.QueryInt(L"SELECT COUNT(*) FROM OutputData WHERE AssemblyName=? AND type<>'File Name'", name)
               .value_or(0) > 0;
}

std::vector<RuleRow> ProjectRun::RuleRows(const std::wstring& name) {
    std::vector<RuleRow> rows;
    db::Statement st = db_.Prepare(
        L"SELECT OutputData.type, OutputData.OutputRuleId, OutputData.FieldName, tab_PartParams.Parameter "
        L"FROM OutputData INNER JOIN tab_PartParams ON OutputData.FieldName=tab_PartParams.PrettyName "
        L"AND OutputData.AssemblyName=tab_PartParams.ComponentName "
        L"WHERE OutputData.AssemblyName=? ORDER BY OutputData.type, OutputData.OutputRuleId");
    st.Bind(1, name);
    while (st.Step()) rows.push_back({st.Text(0), st.Int(1), st.Text(2), st.Text(3)});
    return rows;
}

void ProjectRun::RunFile(const FilePlan& plan) {
    Step();
    const std::wstring& s = plan.s.path;
    const int firstStep = step_;
    LogFix(plan.s, FixLog::Model);
    log_->Write(L"┍━当前文件：" + s, L"[提示]当前文件：" + s);

    auto nextFile = [&] {
        step_ = firstStep + 5; // the six steps of a file, however it ended
        if (host_.progress) host_.progress(step_, maxStep_, true);
        log_->Write(L"┕━下一文件");
        if (host_.debugClear) host_.debugClear();
    };

    if (!plan.hasNameRule) {
        // Without a File Name rule the file keeps its name: it is neither copied nor changed,
        // and its parents go on using it where it is.
        log_->Write(L"┝■没有文件名规则，保留原文件：" + s, L"[警告]没有文件名规则，保留原文件：" + s);
        nextFile();
        return;
    }
    log_->Write(L"┝━新文件名：" + plan.ruleValue, L"[提示]新文件名：" + plan.ruleValue);
    if (plan.newName != plan.ruleValue)
        log_->Write(L"┝■更正新文件名为：" + plan.newName, L"[警告]更正新文件名为：" + plan.newName);
    const std::wstring& w = plan.w;
    log_->Write(L"┝━完整新文件名：" + w, L"[提示]完整新文件名：" + w);
    if (SameFile(s, w)) ++unchangedFiles_;
    if (FileExists(s)) {
        if (!CopyNew(s, w, false)) {
            nextFile();
            return;
        }
    } else {
        log_->Write(L"┝■找不到文件：" + s, L"[错误]找不到文件：" + s);
    }
    Generated(w);
    ChangeFile(plan, nextFile);
}

// The file's SolidWorks work: a call that fails ends this file only, with its text in the
// log and its document closed; the run goes on with the next file.
void ProjectRun::ChangeFile(const FilePlan& plan, const std::function<void()>& nextFile) {
    const std::wstring& w = plan.w;
    std::unique_ptr<SwDocument> doc;
    try {
        Step();
        Drawings(plan);
        Step();
        Parents(plan);
        Step();
        if (plan.ext == L".sldprt") {
            Dependencies(plan);
            if (!HasOtherRules(plan.name)) {
                nextFile();
                return;
            }
        }

        log_->Write(L"┝━打开文件：" + w, L"[提示]打开文件：" + w);
        long openErrors = 0;
        // Only a file this run made is ever opened for change.
        if (FileExists(w) && Created(w)) {
            doc = sw_->OpenDoc6(w, plan.ext == L".sldprt" ? 1 : 2, 0, L"", openErrors);
            Pump();
            if (doc && !Trim(plan.row.configName).empty()) doc->ShowConfiguration2(plan.row.configName);
        } else {
            log_->Write(L"┝■没有新生成的文件：" + w, L"[错误]没有新生成的文件：" + w);
        }
        if (!doc) {
            log_->Write(L"┝■打开文件失败！", L"[错误]打开文件失败！");
            if (host_.build == ActuatorBuild::Actupack)
                ui::ShowError(host_.owner, L"打开文件失败！");
            else
                ui::ShowWarning(host_.owner, L"打开文件失败！");
            nextFile();
            return;
        }

        Step();
        RuleContext ctx;
        ctx.newName = plan.newName;
        ctx.extension = plan.ext;
        ctx.ruleValue = [this](int64_t id) { return RuleValue(id); };
        ctx.evalFileNameRule = [this](const std::wstring& stem) { return EvalFileNameRule(stem); };
        ctx.processMessages = [this] { Pump(); };
        ApplyRules(RuleRows(plan.name), *doc, ctx, *log_);

        log_->Write(L"┝━保存文件", L"[提示]保存文件");
        doc->ForceRebuild3(true);
        doc->Save3(openErrors);
        Pump();
        log_->Write(L"┝━关闭文件", L"[提示]关闭文件");
        doc.reset();
        sw_->CloseDoc(w);
        Step();
    } catch (const RunStop&) {
        // The document is closed unsaved; the run removes its copy.
        if (doc) {
            doc.reset();
            log_->Write(L"┝━关闭文件（不保存）", L"[提示]关闭文件（不保存）");
            try {
                sw_->CloseDoc(w);
            } catch (const BrevError& closing) {
                log_->Write(L"┝■SolidWorks调用失败：" + closing.Text(), L"[错误]SolidWorks调用失败：" + closing.Text());
            }
        }
        throw;
    } catch (const BrevError& e) {
        ++failedFiles_;
        log_->Write(L"┝■SolidWorks调用失败：" + e.Text(), L"[错误]SolidWorks调用失败：" + e.Text());
        if (doc) {
            doc.reset();
            log_->Write(L"┝━关闭文件", L"[提示]关闭文件");
            try {
                sw_->CloseDoc(w);
            } catch (const BrevError& closing) {
                log_->Write(L"┝■SolidWorks调用失败：" + closing.Text(), L"[错误]SolidWorks调用失败：" + closing.Text());
            }
        }
    }
    nextFile();
}
void ProjectRun::MoveGenerated() {
    log_->Write(L"┍━输出文件");
    const std::wstring outLower = LowerCase(outDir_);
    std::set<std::wstring> seen;
    for (const std::wstring& g : generated_) {
        // A parent assembly is listed once for every file inside it; move it once.
        if (!seen.insert(LowerCase(g)).second) continue;
        if (LowerCase(IncludeTrailingBackslash(ExtractFileDir(g))) == outLower) continue;
        std::wstring target = outDir_ + ExtractFileName(g);
        if (!CopyFileW(g.c_str(), target.c_str(), TRUE)) {
            log_->Write(L"┝■文件" + g + L"复制出错");
        } else if (!DeleteFileW(g.c_str())) {
            // The result is in the output folder, but a copy stays beside the model's files.
            ++failedFiles_;
            log_->Write(L"┝■文件" + g + L"删除出错");
        }
    }
    log_->Write(L"┕━输出文件完毕");
    if (failedFiles_) log_->Write(L"■处理失败的文件数：" + std::to_wstring(failedFiles_));
    log_->DateTimeLine();
    log_->Write(L"━━━执行结束━━━");
}

bool ProjectRun::RunFiles() {
    std::vector<AssemblyRow> rows;
    {
        db::Statement st = db_.Prepare(L"SELECT AssemblyFileName, ConfigName FROM AssemblyType ORDER BY id DESC");
        while (st.Step()) rows.push_back({st.Text(0), st.Text(1)});
    }
    maxStep_ = 6 * static_cast<int>(rows.size()) + 2;
    step_ = 1;
    if (host_.progress) host_.progress(0, maxStep_, true);

    // Every target is known before the first copy: a run that would write over a file it did
    // not make stops here, with nothing changed.
    std::vector<FilePlan> plans;
    for (const AssemblyRow& row : rows) {
        plans.push_back(PlanFile(row));
        Pump();
    }
    std::vector<std::wstring> clashes = Clashes(plans);
    if (!clashes.empty()) {
        StopForClashes(clashes);
        return false;
    }
    for (const FilePlan& plan : plans) RunFile(plan);
    return true;
}

std::pair<std::wstring, std::wstring> ProjectRun::RuleTypeAndFile(int64_t ruleId) {
    db::Statement st = db_.Prepare(L"SELECT type, AssemblyName FROM OutputData WHERE OutputRuleId=?");
    st.Bind(1, ruleId);
    if (!st.Step()) return {};
    return {st.Text(0), st.Text(1)};
}

void ProjectRun::Halt(const RunStop& stop) {
    std::wstring line;
    if (stop.why == ScriptEnd::Stopped) {
        line = L"执行被用户停止";
    } else if (stop.why == ScriptEnd::Lost) {
        if (stop.ruleId >= 0) {
            const auto [type, file] = RuleTypeAndFile(stop.ruleId);
            line = L"规则 " + std::to_wstring(stop.ruleId) + L"（" + type + L"，" + file + L"）：" + stop.failure +
                   L"，执行在此停止";
        } else {
            line = L"项目程序：" + stop.failure + L"，执行在此停止";
        }
    } else {
        const std::wstring seconds = std::to_wstring(engine_.LimitMs() / 1000);
        if (stop.ruleId >= 0) {
            const auto [type, file] = RuleTypeAndFile(stop.ruleId);
            line = L"规则 " + std::to_wstring(stop.ruleId) + L"（" + type + L"，" + file + L"）的公式运行超过 " + seconds +
                   L" 秒仍未结束，执行在此停止";
        } else {
            line = L"项目程序运行超过 " + seconds + L" 秒仍未结束，执行在此停止";
        }
    }
    log_->Write(L"┝■" + line, L"[错误]" + line);
    throw stop;
}

void ProjectRun::StopRun(const RunStop& stop) {
    const std::wstring seconds = std::to_wstring(engine_.LimitMs() / 1000);
    // The copies so far are an unfinished set: they go, newest first.
    for (auto it = createdInOrder_.rbegin(); it != createdInOrder_.rend(); ++it) {
        if (DeleteFileW(it->c_str()))
            log_->Write(L"┝■删除未完成的新文件：" + *it);
        else
            log_->Write(L"┝■无法删除新文件：" + *it);
    }
    log_->Write(L"┕━执行已停止，原文件没有改动");
    log_->DateTimeLine();
    log_->Write(L"━━━执行结束━━━");
    if (host_.setStatus) host_.setStatus(L"已停止");
    if (stop.why == ScriptEnd::Stopped) return;

    std::wstring text;
    if (stop.why == ScriptEnd::Lost)
        text = L"描述:" + stop.failure + L"，执行已停止";
    else if (stop.ruleId >= 0)
        text = L"描述:公式运行超过 " + seconds + L" 秒仍未结束，执行已停止（公式中是否有不会结束的循环？）";
    else
        text = L"描述:项目程序运行超过 " + seconds + L" 秒仍未结束，执行已停止（是否有不会结束的循环？）";
    if (stop.ruleId >= 0) {
        const auto [type, file] = RuleTypeAndFile(stop.ruleId);
        text += L"\r\n规则:" + std::to_wstring(stop.ruleId) + L"\r\n类型:" + type + L"\r\n文件:" + file;
    }
    ui::ShowMessageBox(host_.owner, text, L"错误", MB_OK | MB_ICONERROR);
}

bool ProjectRun::Run() {
    outDir_ = IncludeTrailingBackslash(req_.outDir);
    DeleteFileW(RunLog::FileName(outDir_).c_str());

    std::wstring mainFile = req_.mainFile;
    storedMainFolder_ = ExtractFileDir(mainFile);
    if (!req_.relativePath.empty()) mainFile = CombinePath(ExtractFileDir(req_.projectFile), req_.relativePath);
    mainFolder_ = ExtractFileDir(mainFile);

    if (!FileExists(mainFile)) {
        const std::wstring text = L"关联的 SolidWorks 文件不存在或者被移动了位置，请查找关联！\r\n"
                                  L"将本文件与SolidWorks图纸放在同一个目录能够解决这个问题。";
        if (host_.build == ActuatorBuild::Actupack)
            ui::ShowMessageBox(host_.owner, text, L"提示", MB_ICONQUESTION | MB_OK);
        else
            ui::ShowInfo(host_.owner, text);
        std::wstring picked = host_.chooseMainFile ? host_.chooseMainFile(ExtractFileName(mainFile)) : L"";
        if (!picked.empty() && FileExists(picked)) {
            mainFile = picked;
            mainFolder_ = ExtractFileDir(mainFile);
        }
    }
    if (!FileExists(mainFile)) {
        ui::ShowError(host_.owner, L"找不到SolidWorks文件！      ");
        return false;
    }

    mainPrefix_ = mainFolder_ + L"\\";
    log_ = std::make_unique<RunLog>(outDir_, host_.debugLine);
    log_->Write(L"━━━ Brevanto 执行开始━━━");
    log_->DateTimeLine();
    log_->Write(L"当前目录：" + mainFolder_);
    log_->Write(L"项目文件：" + mainFile);
    log_->Write(std::wstring(29, L'━'));
    if (host_.debugClear) host_.debugClear();
    log_->Twin(L"[提示]当前目录：" + mainFolder_);
    log_->Twin(L"[提示]项目文件：" + mainFile);

    struct Cleanup {
        ProjectRun& run;
        ~Cleanup() {
            if (run.host_.progress) run.host_.progress(0, run.maxStep_, false);
            run.engine_.ReleaseScriptEngine();
            run.sw_.reset();
        }
    } cleanup{*this};

    // A busy SolidWorks turns calls away for a while: they are tried again for a bounded time.
    ole::ScopedMessageFilter busyRetry(req_.busyRetryMs);
    try {
        sw_ = SwApplication::Attach();
        sw_->SetVisible(true);
        const std::vector<std::wstring> unsaved = sw_->UnsavedDocuments();
        if (!unsaved.empty() && !MayDiscard(unsaved)) return false;
        sw_->CloseAllDocuments(true);
    } catch (const BrevError& e) {
        log_->Write(L"┝■无法连接SolidWorks：" + e.Text(), L"[错误]无法连接SolidWorks：" + e.Text());
        ui::ShowError(host_.owner, L"无法连接SolidWorks！");
        return false;
    }
    bool loaded = false;
    // The program's own statements and the Dimension rules run as it loads.
    try {
        DeferredProgram program = DeferDimensionAssignments(req_.program, db_);
        ScriptEnd end = engine_.CreateScriptEngine(program.program, loaded, program.steps);
        if (end != ScriptEnd::Done) Halt({end, RuleOfStep(engine_.LoadStep()), engine_.Failure()});
    } catch (const RunStop& stop) {
        StopRun(stop);
        return false;
    }
    if (!loaded) {
        // The engine has shown why; rules evaluated now would only repeat it.
        log_->Write(L"┝■项目程序无法加载！", L"[错误]项目程序无法加载！");
        return false;
    }
    try {
        if (!RunFiles()) return false;
    } catch (const RunStop& stop) {
        StopRun(stop);
        return false;
    }

    MoveGenerated();
    if (host_.progress) host_.progress(maxStep_, maxStep_, true);
    if (host_.setStatus) host_.setStatus(L"完成！");
    std::wstring done = L"已完成新项目输出！";
    UINT icon = MB_ICONINFORMATION;
    if (failedFiles_) {
        done += L"\r\n" + std::to_wstring(failedFiles_) + L"个文件处理失败，详见output.log。";
        icon = MB_ICONWARNING;
    }
    if (unchangedFiles_) {
        done += L"\r\n" + std::to_wstring(unchangedFiles_) + L"个文件的新文件名与原文件名相同，没有改动，详见output.log。";
        icon = MB_ICONWARNING;
    }
    if (host_.build == ActuatorBuild::Actupack)
        ui::ShowMessageBox(host_.owner, done, L"完成", icon | MB_OK);
    else
        ui::ShowMessageBox(host_.owner, done, icon == MB_ICONWARNING ? L"警告" : L"信息", icon | MB_OK);
    return true;
}

} // namespace

bool RunProject(const RunRequest& request, RunHost& host) {
    ProjectRun run(request, host);
    return run.Run();
}
