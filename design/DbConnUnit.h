#pragma once
// The design program's data module: its one long-lived connection to the open project's
// working copy, the two datasets of its grids, the image lists of its tabs, buttons and tree,
// and the tree's popup menu. Never shown.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Database.h"
#include "Menus.h"
#include "StatusBar.h"

// A dataset of a grid: its statement and, while active, the rows it read.
struct ProjectQuery {
    std::wstring sql;
    std::vector<std::wstring> params; // bound to the statement's parameters in order
    bool active = false;
    std::vector<std::vector<std::wstring>> rows;
    // Runs the statement again when active.
    void Refresh(db::Connection& db);
};

class Tdbconnfrm {
public:
    Tdbconnfrm();
    Tdbconnfrm(const Tdbconnfrm&) = delete;
    Tdbconnfrm& operator=(const Tdbconnfrm&) = delete;

    // The working copy the connection opens; empty while no project is open.
    std::wstring DatabaseName;
    db::Connection DimASQLite3DB;
    ProjectQuery DimASQLite3Query;
    ProjectQuery FunASQLite3Query;

    ui::ImageList Image32, Image32_d, Image16, Image16_d, ImageList1;
    ui::PopupMenu PopupMenu1;
    ui::MenuItem* MeuOpenAtSolidWorks = nullptr;
    // The tree's selected entry, for the popup's item.
    std::function<void()> onOpenAtSolidWorks;

    // Opens DatabaseName when not connected.
    void Open();
    // Closes the connection, asking again a bounded number of times; false when it still
    // reports connected afterwards.
    bool CloseConnection(int tries = 20);

private:
    void FormCreate();
    void MeuOpenAtSolidWorksClick();
};

// The fields' display texts.
std::wstring DimASQLite3QueryPrettyNameGetText(const std::string& utf8);
std::wstring FunASQLite3QueryidGetText(int recordIndex); // position in the result, 1 for the first row
std::wstring FunASQLite3QueryTypeGetText(const std::wstring& storedType);

// The rule dataset's statement without a filter.
extern const wchar_t* const kFunQueryAllRules;

// Image indexes of ImageList1 that the wizard's tabs carry.
inline constexpr int kPageNotDone = 4;
inline constexpr int kPageDone = 5;
