#pragma once
// The design program's windows as the program block creates them, on a private recent-projects
// key and configuration file, and small projects in temporary folders.
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>

#include "BrevantoMainUnit.h"
#include "DbConnUnit.h"
#include "EditEventsUnit.h"
#include "ProjectOptionUnit.h"
#include "ShellStart.h"
#include "TestSupport.h"

namespace designtest {

// A project file with a main model that exists (an empty file is enough for the open).
struct Project {
    TempDir dir;
    std::wstring path;
    std::wstring model;
    explicit Project(const std::wstring& fileName = L"a.bvx", const std::wstring& projName = L"演示");
    std::wstring Copy() const; // the working copy's path
    std::wstring Column(const wchar_t* column) const; // ProjInfo row 1 of the project file
};

struct Workspace {
    // editorShowType: the option FckEdtorShowType the main window finds when it is created.
    explicit Workspace(int editorShowType = 0);
    ~Workspace();
    // The windows' own starts (the update check a second after) start nothing in tests.
    shell::ScopedStartRecorder quietStarts;
    std::unique_ptr<Tdbconnfrm> data;
    std::unique_ptr<TBrevantoMainFrm> main;
    // When the main window's construction ended; its last step starts the update check's timer.
    std::chrono::steady_clock::time_point mainBuilt;
    std::unique_ptr<TProjectOptionFrm> options;
    std::unique_ptr<TEditEventsFrm> events;
    std::wstring configCopy;
    TempDir configDir;
    void SetBakFileCount(int n);
};

// The text of a menu-bar item by its caption path, or its command id; 0 when missing.
WORD MenuCommand(HMENU menu, const std::vector<std::wstring>& path);
std::string Bytes(const std::wstring& path);
std::wstring Utf8(const std::string& s);

} // namespace designtest
