#pragma once
// The stand-in's fixture models in a folder with a project on one of them, the main window
// reading it, and the rows the read leaves in the working copy.
#include <windows.h>

#include <string>
#include <vector>

#include "BrevantoMainUnit.h"
#include "DesignTestSupport.h"
#include "TestSupport.h"

namespace designtest {

struct ModelFolder {
    TempDir dir;
    ModelFolder(); // Block.sldprt, Frame.sldasm, Bracket.sldasm, ... made by the stand-in
    std::wstring File(const std::wstring& name) const { return dir.File(name); }
    // A new project whose main file is `model`.
    std::wstring Project(const std::wstring& model, const std::wstring& fileName = L"p.bvx") const;
    // A document made from a model given as JSON text.
    void Make(const std::wstring& document, const std::string& json) const;
};

// The stand-in starts afresh for a test, writing its journal beside the models, and is gone
// after it.
struct Stand {
    std::wstring journal;
    explicit Stand(const ModelFolder& models);
    ~Stand();
    // The journal's lines that hold `containing`.
    std::vector<std::wstring> Lines(const std::wstring& containing) const;
};

// Starts the reader as the button does and processes messages until it has ended.
void ReadAndWait(TBrevantoMainFrm& main, DWORD timeoutMs = kPatienceMs);
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = kPatienceMs);

// "parent|filepath|configname|fileType" of each AsmFiles row, in id order.
std::vector<std::wstring> AsmRows(const std::wstring& db);
// The first column of each row of a query without parameters.
std::vector<std::wstring> Column(const std::wstring& db, const std::wstring& sql);
void Exec(const std::wstring& db, const std::wstring& sql);
void SetConfigInt(Workspace& ws, const wchar_t* name, int value);

} // namespace designtest
