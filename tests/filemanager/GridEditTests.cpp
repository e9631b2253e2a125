// The grid's editing tools on the working table: replace in one column of all rows, the check
// for repeated values and the rename rule.
#include <windows.h>

#include <gtest/gtest.h>

#include "BrevError.h"
#include "Database.h"
#include "DbKey.h"
#include "GridEditUnit.h"
#include "WorkDbUnit.h"

namespace {

const std::vector<PropColumn> kProps = {{L"id_1", L"零件号", L"Code"}, {L"id_2", L"零件名", L"Description"}};

struct Table {
    db::Connection c;
    std::wstring path;
    Table() { path = CreateWorkDB(c, kProps, DbKeyText()); }
    ~Table() {
        c.Close();
        DeleteFileW(path.c_str());
    }
    int64_t Add(const std::wstring& name, const std::wstring& code, const std::wstring& desc, int havedrw = 0) {
        c.Execute(L"INSERT INTO AsmFiles (filepath, id_1, id_2, havedrw, FullPath) VALUES (?, ?, ?, ?, ?)", name, code,
                  desc, havedrw, L"C:\\m\\" + name + L".sldprt");
        return c.LastInsertRowId();
    }
    std::wstring Get(const std::wstring& field, int64_t id) {
        return c.QueryText(L"SELECT " + field + L" FROM AsmFiles WHERE id = ?", id).value_or(L"<none>");
    }
};

} // namespace

TEST(GridEdit, ReplaceTextFoldsTheCaseOfEveryScript) {
    struct Case {
        const wchar_t *text, *find, *repl;
        bool matchCase;
        const wchar_t* want;
    } cases[] = {
        {L"AB-ab", L"ab", L"x", false, L"x-x"},
        {L"AB-ab", L"ab", L"x", true, L"AB-x"},
        {L"Ärger-ärger", L"ä", L"a", false, L"arger-arger"},
        {L"ДЕТАЛЬ деталь", L"деталь", L"零件", false, L"零件 零件"},
        {L"ＡＢ-ａｂ", L"ａｂ", L"x", false, L"x-x"},
        {L"aaa", L"aa", L"b", false, L"ba"}, // left to right, no overlaps
        {L"abc", L"", L"x", false, L"abc"},  // nothing to find
        {L"cd", L"ab", L"x", false, L"cd"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(ReplaceText(k.text, k.find, k.repl, k.matchCase), k.want) << k.text << L" / " << k.find;
}

TEST(GridEdit, ReplaceAllReachesEveryRowTheReplacementChanges) {
    Table t;
    int64_t a = t.Add(L"p1", L"AB-ab", L"ÄRGER");
    int64_t b = t.Add(L"p2", L"cd", L"ärger");
    int64_t c = t.Add(L"p3", L"aB", L"Ärger");
    EXPECT_EQ(ReplaceAllInColumn(t.c, L"id_1", L"ab", L"x", false), 2);
    EXPECT_EQ(t.Get(L"id_1", a), L"x-x");
    EXPECT_EQ(t.Get(L"id_1", b), L"cd");
    EXPECT_EQ(t.Get(L"id_1", c), L"x");
    // Only the chosen column changes; the non-ASCII pair is found without case.
    EXPECT_EQ(t.Get(L"id_2", a), L"ÄRGER");
    EXPECT_EQ(ReplaceAllInColumn(t.c, L"id_2", L"ärger", L"Zorn", false), 3);
    EXPECT_EQ(t.Get(L"id_2", a), L"Zorn");
    EXPECT_EQ(t.Get(L"id_2", b), L"Zorn");
    // With case only the exact spelling.
    EXPECT_EQ(ReplaceAllInColumn(t.c, L"filepath", L"P1", L"q", true), 0);
    EXPECT_EQ(ReplaceAllInColumn(t.c, L"filepath", L"p1", L"q", true), 1);
    EXPECT_EQ(t.Get(L"filepath", a), L"q");
}

TEST(GridEdit, ColumnNamesOutsideTheTableAreRefused) {
    Table t;
    t.Add(L"p1", L"a", L"b");
    for (const wchar_t* bad : {L"id_1; DROP TABLE AsmFiles", L"id", L"havedrw", L"id_", L"id_x_VAL", L"id_1_VAL--"}) {
        EXPECT_ANY_THROW(ReplaceAllInColumn(t.c, bad, L"a", L"b", false)) << bad;
        EXPECT_ANY_THROW(FindRepeats(t.c, bad)) << bad;
    }
    EXPECT_EQ(t.c.QueryInt(L"SELECT COUNT(*) FROM AsmFiles").value_or(0), 1);
}

// The grid shows the value columns, FullPath and ConfigName read-only: replace leaves them
// alone (FullPath decides which file the save-back opens), the repeat check reads them.
TEST(GridEdit, ReplaceAllWritesOnlyTheColumnsTheGridLetsTheUserEdit) {
    Table t;
    int64_t id = t.Add(L"a", L"a", L"a");
    t.c.Execute(L"UPDATE AsmFiles SET id_1_VAL = 'a', ConfigName = 'a'");
    for (const wchar_t* readOnly : {L"id_1_VAL", L"FullPath", L"ConfigName"}) {
        EXPECT_FALSE(IsEditableColumn(readOnly)) << readOnly;
        EXPECT_THROW(ReplaceAllInColumn(t.c, readOnly, L"a", L"b", false), BrevError) << readOnly;
        EXPECT_NO_THROW(FindRepeats(t.c, readOnly)) << readOnly;
    }
    EXPECT_EQ(t.Get(L"id_1_VAL", id), L"a");
    EXPECT_EQ(t.Get(L"FullPath", id), L"C:\\m\\a.sldprt");
    EXPECT_EQ(t.Get(L"ConfigName", id), L"a");
    for (const wchar_t* editable : {L"filepath", L"id_1", L"id_2"}) EXPECT_TRUE(IsEditableColumn(editable)) << editable;
}

// Replace all writes each row as an edit of its cell would: a file's new name reaches every
// row of that file, and a pick-list entry becomes its link.
TEST(GridEdit, ReplaceAllGoesThroughTheFieldRules) {
    Table t;
    int64_t a = t.Add(L"Tri", L"x", L"");
    int64_t b = t.Add(L"Tri", L"y", L"");
    int64_t other = t.Add(L"Quad", L"x", L"");
    // The B row of Tri still carries an older name, as after a rename rule.
    t.c.Execute(L"UPDATE AsmFiles SET filepath = 'Tri-B' WHERE id = ?", b);
    EXPECT_EQ(ReplaceAllInColumn(t.c, L"filepath", L"tri", L"Tri2", false), 2);
    EXPECT_EQ(t.Get(L"filepath", a), t.Get(L"filepath", b)) << "one name on every row of the file";
    EXPECT_EQ(t.Get(L"filepath", other), L"Quad");
    EXPECT_EQ(ReplaceAllInColumn(t.c, L"id_1", L"x", L"质量 -=>\"SW-Mass@%s%s\"", false), 2);
    EXPECT_EQ(t.Get(L"id_1", other), L"\"SW-Mass@Quad.sldprt\"");
    EXPECT_EQ(t.Get(L"id_1", b), L"y");
}

TEST(GridEdit, RepeatsNameTheRowsIdsAlsoAfterADeletedRow) {
    Table t;
    int64_t gone = t.Add(L"p0", L"zz", L"");
    int64_t a1 = t.Add(L"p1", L"A", L"  ");
    int64_t a2 = t.Add(L"p2", L"A", L"  ");
    int64_t a3 = t.Add(L"p3", L"A", L"");
    t.Add(L"p4", L"a", L"");
    t.c.Execute(L"DELETE FROM AsmFiles WHERE id = ?", gone);
    auto r = FindRepeats(t.c, L"id_1");
    ASSERT_EQ(r.size(), 2u); // a and A are different values
    EXPECT_EQ(RepeatMessage(r[0], L"零件号"),
              L"发现\"零件号\"重复，序号" + std::to_wstring(a1) + L"和序号" + std::to_wstring(a2) + L"内容都是：A");
    EXPECT_EQ(r[1].firstId, a2);
    EXPECT_EQ(r[1].nextId, a3);
    EXPECT_EQ(a2, 3); // ids, not list positions (the deleted row was the first)
    // Blank and empty values are never reported.
    EXPECT_TRUE(FindRepeats(t.c, L"id_2").empty());
    EXPECT_EQ(std::wstring(kNoRepeatMessage), L"没有发现重复。      ");
}

TEST(GridEdit, RenameRuleFillsPlaceholdersWithoutCase) {
    Table t;
    int64_t withDrw = t.Add(L"old1", L"1001", L"底座", 1);
    int64_t noDrw = t.Add(L"old2", L"1002", L"盖板", 0);
    int64_t other = t.Add(L"old3", L"1003", L"轴", 1);
    // Keys in another case still match; an unknown placeholder stays as typed.
    const std::vector<PropColumn> mixed = {{L"id_1", L"Part", L"Code"}, {L"id_2", L"零件名", L"Description"}};
    EXPECT_EQ(ApplyRenameRule(t.c, mixed, L"%PART%-%零件名%%x%", false), 3);
    EXPECT_EQ(t.Get(L"filepath", withDrw), L"1001-底座%x%");
    EXPECT_EQ(ApplyRenameRule(t.c, kProps, L"%零件号%-%零件名%", false), 3);
    EXPECT_EQ(t.Get(L"filepath", withDrw), L"1001-底座");
    EXPECT_EQ(t.Get(L"filepath", other), L"1003-轴");
    // Only rows with a drawing.
    EXPECT_EQ(ApplyRenameRule(t.c, kProps, L"%零件名%", true), 2);
    EXPECT_EQ(t.Get(L"filepath", withDrw), L"底座");
    EXPECT_EQ(t.Get(L"filepath", noDrw), L"1002-盖板");
}
