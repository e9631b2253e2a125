// The project run: copies the model's files under their new names, changes the copies in
// SolidWorks, carries the drawings, parents and dependencies along, and moves the results
// into the output folder, writing every step to output.log.
#include <windows.h>

#include <optional>
#include <set>
#include <vector>

#include "ActuatorUnit.h"
#include "BrevError.h"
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

struct AssemblyRow {
    std::wstring fileName;
    std::wstring configName;
};

struct ParentRow {
    std::wstring fullPath;
    int64_t outputRuleId;
};

class ProjectRun {
public:
    ProjectRun(const RunRequest& req, RunHost& host) : req_(req), host_(host), db_(*req.project) {}

    bool Run();

private:
    enum class FixLog { None, Model, Drawing };

    void Step() {
        ++step_;
        if (host_.progress) host_.progress(step_, maxStep_, true);
        Pump();
    }
    void Pump() {
        if (host_.processMessages) host_.processMessages();
    }
    void Generated(const std::wstring& path) { generated_.push_back(path); }
    std::wstring RuleValue(int64_t outputRuleId) {
        return engine_.RunScriptFunction(L"Formula_" + std::to_wstring(outputRuleId));
    }
    std::optional<std::wstring> EvalFileNameRule(const std::wstring& stem);
    std::wstring FixPath(const std::wstring& stored, FixLog kind);
    // Copies when the target is missing; false when the target is the source itself,
    // which must never be changed or moved.
    bool CopyUnlessExists(const std::wstring& source, const std::wstring& target);
    void RunFile(const AssemblyRow& row);
    void Drawings(const std::wstring& s, const std::wstring& newName, const std::wstring& w);
    void Parents(const std::wstring& s, const std::wstring& w);
    void Dependencies(const std::wstring& w);
    bool HasOtherRules(const std::wstring& name);
    std::vector<RuleRow> RuleRows(const std::wstring& name);
    void MoveGenerated();

    const RunRequest& req_;
    RunHost& host_;
    db::Connection& db_;
    std::unique_ptr<RunLog> log_;
    std::unique_ptr<SwApplication> sw_;
    RunScriptEngine engine_;
    std::wstring outDir_, storedMainFolder_, mainFolder_, mainPrefix_;
    std::vector<std::wstring> generated_;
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

std::wstring ProjectRun::FixPath(const std::wstring& stored, FixLog kind) {
    std::wstring x = stored;
    // A project moved as a whole: re-base what lay beside the stored main file.
    if (!x.empty() && LowerCase(FileDrive(x)) == LowerCase(FileDrive(storedMainFolder_))) {
        std::wstring rebased = CombinePath(mainFolder_, GetRelativePath(x, storedMainFolder_));
        if (!rebased.empty()) x = rebased;
    }
    if (FileExists(x)) return x;
    std::wstring fixed = mainPrefix_ + ExtractFileName(x);
    if (kind == FixLog::Model) {
        log_->Write(L"┝■修正文件路径：" + x, L"[警告]修正文件路径：" + x);
        log_->Write(L"┝■修正为：" + fixed, L"[警告]修正为：" + fixed);
    } else if (kind == FixLog::Drawing) {
        log_->Write(L"┝■修正工程图文件路径：" + x, L"[警告]修正工程图文件路径：" + x);
        log_->Write(L"┝■修正为：" + fixed, L"[警告]修正为：" + fixed);
    }
    return fixed;
}

bool ProjectRun::CopyUnlessExists(const std::wstring& source, const std::wstring& target) {
    if (SameFile(source, target)) {
        log_->Write(L"┝■新文件与原文件相同：" + target, L"[警告]新文件与原文件相同：" + target);
        return false;
    }
    if (!FileExists(target)) CopyFileW(source.c_str(), target.c_str(), TRUE);
    return true;
}

void ProjectRun::Drawings(const std::wstring& s, const std::wstring& newName, const std::wstring& w) {
    log_->Write(L"┝━处理工程图", L"[提示]处理工程图");
    std::vector<std::wstring> drawings;
    {
        db::Statement st = db_.Prepare(L"SELECT DrawingFileName FROM TavrinDrawings WHERE AssemblyType=?");
        st.Bind(1, ExtractFileName(s));
        while (st.Step()) drawings.push_back(st.Text(0));
    }
    for (const std::wstring& stored : drawings) {
        std::wstring z = FixPath(stored, FixLog::Drawing);
        log_->Write(L"┝━当前工程图：" + z, L"[提示]当前工程图：" + z);
        std::wstring d;
        if (SameFile(GetFileNameNoExt(z), GetFileNameNoExt(s))) {
            d = mainPrefix_ + newName + L".slddrw";
            log_->Write(L"┝━默认名新工程图：" + d, L"[提示]默认名新工程图");
        } else {
            d = mainPrefix_ + newName + L" " + ExtractFileName(z);
            log_->Write(L"┝━不同名新工程图：" + d, L"[提示]不同名新工程图：" + d);
        }
        if (!FileExists(z)) {
            log_->Write(L"┝■找不到文件！" + z, L"[错误]找不到文件！" + z);
            continue;
        }
        if (SameFile(z, d)) {
            log_->Write(L"┝■新文件与原文件相同：" + d, L"[警告]新文件与原文件相同：" + d);
            continue;
        }
        CopyFileW(z.c_str(), d.c_str(), FALSE);
        Generated(d);
        sw_->ReplaceReferencedDocument(d, s, w);
        Pump();
    }
    log_->Write(L"┝━工程图处理完毕！", L"[提示]工程图处理完毕！");
}

void ProjectRun::Parents(const std::wstring& s, const std::wstring& w) {
    std::vector<ParentRow> parents;
    {
        db::Statement st = db_.Prepare(
            L"SELECT OutputData.FullPath, OutputData.OutputRuleId FROM OutputData "
            L"INNER JOIN AssemblyType ON OutputData.AssemblyName=AssemblyType.AssemblyType "
            L"INNER JOIN AsmFiles ON AsmFiles.parent=AssemblyType.AssemblyType "
            L"WHERE AsmFiles.filepath=? AND OutputData.type='File Name' AND AsmFiles.fileType<>2");
        st.Bind(1, ExtractFileName(s));
        while (st.Step()) parents.push_back({st.Text(0), st.Int(1)});
    }
    for (const ParentRow& parent : parents) {
        if (LowerCase(ExtractFileExt(parent.fullPath)) == L".sldprt") break;
        std::wstring p = FixPath(parent.fullPath, FixLog::None);
        std::wstring pn = RuleValue(parent.outputRuleId);
        if (Trim(pn).empty()) pn = L"Rename " + GetFileNameNoExt(p);
        std::wstring np = mainPrefix_ + pn + L".sldasm";
        if (!FileExists(p)) {
            Generated(np);
            log_->Write(L"┝■找不到文件：" + p);
            continue;
        }
        if (!CopyUnlessExists(p, np)) continue;
        Generated(np);
        // A parent copied for an earlier file only gets this reference replaced.
        sw_->ReplaceReferencedDocument(np, s, w);
        Pump();
    }
}

void ProjectRun::Dependencies(const std::wstring& w) {
    std::vector<std::wstring> pairs = sw_->GetDocumentDependencies2(w, true, true, false);
    for (size_t i = 1; i < pairs.size(); i += 2) {
        std::wstring e = FixPath(Trim(pairs[i]), FixLog::None);
        std::wstring en = EvalFileNameRule(GetFileNameNoExt(e)).value_or(L"");
        if (Trim(en).empty()) en = L"Rename " + GetFileNameNoExt(e);
        std::wstring ne = mainPrefix_ + en + ExtractFileExt(e);
        if (!FileExists(e)) {
            Generated(ne);
            log_->Write(L"┝■找不到文件：" + e);
            continue;
        }
        if (!CopyUnlessExists(e, ne)) continue;
        Generated(ne);
        sw_->ReplaceReferencedDocument(w, e, ne);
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

void ProjectRun::RunFile(const AssemblyRow& row) {
    Step();
    std::wstring s = FixPath(row.fileName, FixLog::Model);
    const std::wstring name = ExtractFileName(s);
    const std::wstring ext = LowerCase(ExtractFileExt(s));
    const int firstStep = step_;
    log_->Write(L"┍━当前文件：" + s, L"[提示]当前文件：" + s);

    auto nextFile = [&] {
        step_ = firstStep + 5; // the six steps of a file, however it ended
        if (host_.progress) host_.progress(step_, maxStep_, true);
        log_->Write(L"┕━下一文件");
        if (host_.debugClear) host_.debugClear();
    };

    auto ruleId = db_.QueryInt(L"SELECT OutputRuleId FROM OutputData WHERE type='File Name' AND AssemblyName=? LIMIT 1",
                               name);
    if (!ruleId) {
        // Without a File Name rule the file keeps its name: it is neither copied nor changed,
        // and its parents go on using it where it is.
        log_->Write(L"┝■没有文件名规则，保留原文件：" + s, L"[警告]没有文件名规则，保留原文件：" + s);
        nextFile();
        return;
    }
    std::wstring newName = RuleValue(*ruleId);
    log_->Write(L"┝━新文件名：" + newName, L"[提示]新文件名：" + newName);
    if (Trim(newName).empty()) {
        newName = L"Rename " + GetFileNameNoExt(s);
        log_->Write(L"┝■更正新文件名为：" + newName, L"[警告]更正新文件名为：" + newName);
    }
    const std::wstring w = mainPrefix_ + newName + ext;
    log_->Write(L"┝━完整新文件名：" + w, L"[提示]完整新文件名：" + w);
    if (FileExists(s)) {
        if (!CopyUnlessExists(s, w)) {
            nextFile();
            return;
        }
    } else {
        log_->Write(L"┝■找不到文件：" + s, L"[错误]找不到文件：" + s);
    }
    Generated(w);

    Step();
    Drawings(s, newName, w);
    Step();
    Parents(s, w);
    Step();
    if (ext == L".sldprt") {
        Dependencies(w);
        if (!HasOtherRules(name)) {
            nextFile();
            return;
        }
    }

    log_->Write(L"┝━打开文件：" + w, L"[提示]打开文件：" + w);
    std::unique_ptr<SwDocument> doc;
    long openErrors = 0;
    if (FileExists(w)) {
        doc = sw_->OpenDoc6(w, ext == L".sldprt" ? 1 : 2, 0, L"", openErrors);
        Pump();
        if (doc && !Trim(row.configName).empty()) doc->ShowConfiguration2(row.configName);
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
    ctx.newName = newName;
    ctx.extension = ext;
    ctx.ruleValue = [this](int64_t id) { return RuleValue(id); };
    ctx.evalFileNameRule = [this](const std::wstring& stem) { return EvalFileNameRule(stem); };
    ctx.processMessages = [this] { Pump(); };
    ApplyRules(RuleRows(name), *doc, ctx, *log_);

    log_->Write(L"┝━保存文件", L"[提示]保存文件");
    doc->ForceRebuild3(true);
    doc->Save3(openErrors);
    Pump();
    log_->Write(L"┝━关闭文件", L"[提示]关闭文件");
    doc.reset();
    sw_->CloseDoc(w);
    Step();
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
        if (CopyFileW(g.c_str(), target.c_str(), TRUE))
            DeleteFileW(g.c_str());
        else
            log_->Write(L"┝■文件" + g + L"复制出错");
    }
    log_->Write(L"┕━输出文件完毕");
    log_->DateTimeLine();
    log_->Write(L"━━━执行结束━━━");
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

    try {
        sw_ = SwApplication::Attach();
        sw_->SetVisible(true);
        sw_->CloseAllDocuments(true);
    } catch (const BrevError& e) {
        log_->Write(L"┝■无法连接SolidWorks：" + e.Text(), L"[错误]无法连接SolidWorks：" + e.Text());
        ui::ShowError(host_.owner, L"无法连接SolidWorks！");
        return false;
    }
    if (!engine_.CreateScriptEngine(req_.program)) {
        // The engine has shown why; rules evaluated now would only repeat it.
        log_->Write(L"┝■项目程序无法加载！", L"[错误]项目程序无法加载！");
        return false;
    }

    std::vector<AssemblyRow> rows;
    {
        db::Statement st = db_.Prepare(L"SELECT AssemblyFileName, ConfigName FROM AssemblyType ORDER BY id DESC");
        while (st.Step()) rows.push_back({st.Text(0), st.Text(1)});
    }
    maxStep_ = 6 * static_cast<int>(rows.size()) + 2;
    step_ = 1;
    if (host_.progress) host_.progress(0, maxStep_, true);
    for (const AssemblyRow& row : rows) RunFile(row);

    MoveGenerated();
    if (host_.progress) host_.progress(maxStep_, maxStep_, true);
    if (host_.setStatus) host_.setStatus(L"完成！");
    if (host_.build == ActuatorBuild::Actupack)
        ui::ShowMessageBox(host_.owner, L"已完成新项目输出！", L"完成", MB_ICONINFORMATION | MB_OK);
    else
        ui::ShowInfo(host_.owner, L"已完成新项目输出！");
    return true;
}

} // namespace

bool RunProject(const RunRequest& request, RunHost& host) {
    ProjectRun run(request, host);
    return run.Run();
}
