#pragma once
// What the file manager's tests share: a configuration database of their own with the
// options and custom properties a fetch reads, the fetch fixtures made into a folder, and the
// SolidWorks stand-in with one of them as its active document.
#include <windows.h>

#include <string>
#include <vector>

#include "Database.h"
#include "OleAuto.h"
#include "TestSupport.h"

namespace tools_test {

struct PropRow {
    int id;
    std::wstring keyName, customName;
    bool diffed = false;
};
// 名称 (Description), 代号 (Code), 材料 (Material); 代号 tells rows apart.
std::vector<PropRow> ThreeProps();

// A copy of the seed brevanto.cfg as ConfigDbPath, with the reader's options.
class ToolsConfig {
public:
    ToolsConfig();
    void SetProps(const std::vector<PropRow>& props);
    void SetOptions(bool useBomList, int sldVersion, int countConfig);

private:
    TempDir dir_;
};

// The documents of testing/models/fetch, made once per test program.
const std::wstring& FetchModels();

// The running stand-in with `document` of FetchModels() open and active; empty: no document.
class ActiveDocument {
public:
    explicit ActiveDocument(const std::wstring& document);
    ~ActiveDocument();
    ole::Dispatch& Sw() { return sw_; }

private:
    ole::Dispatch sw_;
};

// The rows of a table as "filepath|ConfigName|fileType|filecount|havedrw" ("parent/" first
// for BomAsmFiles), in id order.
std::vector<std::wstring> Rows(db::Connection& c, const std::wstring& table);
std::wstring BvsOptionsText(db::Connection& c); // "TableFormat=...;CountConfig=2;DiffCol=..."

// Characters as a user types them into the window in front, one key (Shift for capitals and
// signs) every `gapMs` while the window works them off. `queued`: the program is busy
// meanwhile, so every key waits in its input queue before the first is read.
void TypeKeys(const std::wstring& text, unsigned long gapMs = 20, bool queued = false);
// One key down and up, without waiting for it (for a box's own loop).
void SendKey(unsigned short vk);
// Lets the windows work off what reached them.
void Settle(int rounds = 10);


} // namespace tools_test
