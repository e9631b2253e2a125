/*
 * Offers a choice of how often to check for updates and keeps it in the configuration database.
 * SettingInt loads it; SettingSave without arguments wraps the other overload in its own
 * connection and transaction, while that overload leaves committing to its caller.
 */
#include "CheckUpdateConfigFrameUnit.h"

#include <windows.h>

#include "ConstUnit.h"
#include "Database.h"
#include "ReadOptionUnit.h"

void TCheckUpdateConfigFrame::Create(ui::Container& parent, const CreateArgs& a) {
    ui::Panel::Create(parent, {.bounds = a.bounds, .bevelOuter = kBevelNone, .align = a.align, .anchors = a.anchors});
    GroupBox1.Create(*this, {.caption = L"更新检查频率", .align = ui::Align::Client});
    Label1.Create(GroupBox1, {.bounds = {24, 44, 0, 0}, .text = L"频率："});
    // The stored option is the position in this list, not a number of days: 2 means every 14 days
    // and 4 means no checks, so reordering the items would change what saved settings mean.
    CbCheckDay.Create(GroupBox1, {.bounds = {80, 40, 160, 21},
                                  .items = {L"每天", L"每7天", L"每14天", L"每30天", L"不检查"},
                                  .itemIndex = 0});
}

void TCheckUpdateConfigFrame::SettingInt() {
    CbCheckDay.SetItemIndex(static_cast<int>(ReadOptionInt(L"CheckUpdateDay", 0)));
}

void TCheckUpdateConfigFrame::SettingSave() {
    db::Connection c;
    OpenConfigDb(c);
    db::Transaction t(c);
    SettingSave(c);
    t.Commit();
}

void TCheckUpdateConfigFrame::SettingSave(db::Connection& db) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    SetOptionInt(db, L"CheckUpdateDay", CbCheckDay.ItemIndex());
    SetOptionText(db, L"CheckedUpdateDay", DateToStr(now));
}
