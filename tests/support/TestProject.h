#pragma once
// A new project file in a temporary folder, for tests of the code that reads and writes
// projects (the test program links DLLfunc).
#include <string>

#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "TestSupport.h"

struct TestProject {
    TempDir dir;
    std::wstring path;
    explicit TestProject(const std::wstring& projName, const std::wstring& fileName = L"demo.bvx")
        : path(dir.File(fileName)) {
        brev::CreateProjectDb(path, projName, L"C:\\models\\top.SLDASM");
    }
    db::Connection Open() const {
        db::Connection c;
        c.Open(path, DbKeyText());
        return c;
    }
};
