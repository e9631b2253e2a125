/*
 * Runs the option and property-name readers and writers against a private copy of the seed
 * database. The fixture points the global path and password at that copy and keeps one connection
 * open. The functions that take a connection use this one, while ReadOption* and the JSON getters
 * find the file through the globals. Tests often write one way and read the other, which shows
 * that both see the same stored rows.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <nlohmann/json.hpp>

#include "ConstUnit.h"
#include "Database.h"
#include "DbKey.h"
#include "ReadOptionUnit.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

// A copy of the built seed file as the user's configuration database.
struct ConfigFixture : testing::Test {
    // Declared before db, so it is destroyed after it: the connection goes first, then the folder
    // that holds its file.
    TempDir dir;
    db::Connection db;
    void SetUp() override {
        // Both globals must be set before a test body runs, because the readers without a
        // connection argument depend on them.
        ConfigDbPath = dir.File(L"brevanto.cfg");
        ConfigDbPassword = DbKeyText();
        // A failed copy ends SetUp here, and the test body is then not run.
        ASSERT_TRUE(CopyFileW((BinDir() + L"\\brevanto.cfg").c_str(), ConfigDbPath.c_str(), FALSE));
        db.Open(ConfigDbPath, ConfigDbPassword);
    }
    int64_t Rows(const std::wstring& name) {
        return db.QueryInt(L"SELECT COUNT(*) FROM BrevOptions WHERE OptionName = ?", name).value();
    }
    // order decides the place in the list. diffed = 1 makes the row a candidate for
    // GetDiffedCustomPropNameJson.
    void AddPropName(int id, const std::wstring& key, const std::wstring& custom, int order, int diffed) {
        db.Execute(L"INSERT INTO CustomPropNames (id, KeyName, CustomName, OrderID, Diffed) VALUES (?, ?, ?, ?, ?)",
                   id, key, custom, order, diffed);
    }
};

} // namespace

TEST_F(ConfigFixture, SeedHoldsTheDefaultTemplatesColumnsAndTheQuantityProperty) {
    // The columns that bom1.xls names, so that a first export fills it.
    EXPECT_EQ(GetCustomPropNamesJson(),
              L"[{\"id\":\"id_1\",\"KeyName\":\"代号\",\"CustomName\":\"代号\"},"
              L"{\"id\":\"id_2\",\"KeyName\":\"名称\",\"CustomName\":\"名称\"},"
              L"{\"id\":\"id_3\",\"KeyName\":\"材料\",\"CustomName\":\"材料\"},"
              L"{\"id\":\"id_4\",\"KeyName\":\"数量\",\"CustomName\":\"数量\"},"
              L"{\"id\":\"id_5\",\"KeyName\":\"备注\",\"CustomName\":\"备注\"}]");
    // With no diffed row the result is an empty string, unlike the list, which is "[]" when it has
    // no rows.
    EXPECT_EQ(GetDiffedCustomPropNameJson(), L"");
    EXPECT_EQ(db.QueryInt(L"SELECT COUNT(*) FROM BrevOptions").value(), 1);
    EXPECT_EQ(ReadOptionString(L"CountPropName", L""), L"数量");
    // Nothing readable without the key.
    db::Connection plain;
    plain.Open(ConfigDbPath, L"");
    // The refusal is expected from the first query. An exception from Open itself would fail the
    // test.
    EXPECT_THROW(plain.QueryInt(L"SELECT COUNT(*) FROM BrevOptions"), BrevError);
}

TEST_F(ConfigFixture, TextOptionsRoundTripAndDefaultOnlyWithoutRow) {
    EXPECT_EQ(GetOptionText(db, L"Never", L"dflt"), L"dflt");
    SetOptionText(db, L"Empty", L"");
    // A stored empty text is a value: the caller's default stands in for a missing row only.
    EXPECT_EQ(GetOptionText(db, L"Empty", L"dflt"), L"");

    // Quotes, backslashes and a statement end in the value, and quotes in the name below, would
    // break the SQL if either were pasted into it.
    const std::wstring tricky = L"it's \"quoted\" C:\\路径\\文件 '; DROP TABLE BrevOptions; --";
    SetOptionText(db, L"名 'x'", tricky);
    EXPECT_EQ(GetOptionText(db, L"名 'x'", L""), tricky);
    EXPECT_EQ(ReadOptionString(L"名 'x'", L""), tricky);
}

TEST_F(ConfigFixture, WritingReplacesTheWholeRow) {
    SetOptionText(db, L"Opt", L"first");
    SetOptionText(db, L"Opt", L"second");
    EXPECT_EQ(Rows(L"Opt"), 1);
    EXPECT_EQ(GetOptionText(db, L"Opt", L""), L"second");

    SetOptionInt(db, L"Opt", 42);
    EXPECT_EQ(Rows(L"Opt"), 1);
    // Writing the integer replaced the text too: "second" is gone and reads as "", although the
    // caller offers "dflt".
    EXPECT_EQ(GetOptionText(db, L"Opt", L"dflt"), L""); // the row's own default, not the caller's
    EXPECT_EQ(GetOptionInt(db, L"Opt", -1), 42);
    // The flag was reset in the same way, so false comes back against the caller's true.
    EXPECT_FALSE(GetOptionBool(db, L"Opt", true));

    SetOption(db, L"All", L"t", 7, true);
    EXPECT_EQ(GetOptionText(db, L"All", L""), L"t");
    EXPECT_EQ(ReadOptionInt(L"All", 0), 7);
    EXPECT_TRUE(ReadOptionBool(L"All", false));
}

TEST_F(ConfigFixture, BooleansAreStoredAsTrueAndFalse) {
    EXPECT_TRUE(GetOptionBool(db, L"Flag", true));
    SetOptionBool(db, L"Flag", false);
    EXPECT_FALSE(GetOptionBool(db, L"Flag", true));
    EXPECT_EQ(db.QueryText(L"SELECT OptionBool FROM BrevOptions WHERE OptionName = 'Flag'").value(), L"False");
    SetOptionBool(db, L"Flag", true);
    EXPECT_TRUE(GetOptionBool(db, L"Flag", false));
    EXPECT_EQ(db.QueryText(L"SELECT OptionBool FROM BrevOptions WHERE OptionName = 'Flag'").value(), L"True");
    // Only the flag was ever written, but the row exists, so its own 0 is returned and not the
    // caller's 9.
    EXPECT_EQ(ReadOptionInt(L"Flag", 9), 0);
}

TEST_F(ConfigFixture, SelfOpeningReadersFailWithoutTheFile) {
    // The fixture's connection must let go of the file first, or the deletion could fail and the
    // reader would still find its row.
    db.Close();
    DeleteFileW(ConfigDbPath.c_str());
    EXPECT_THROW(ReadOptionString(L"BVT_Language", L"x"), BrevError);
    // A failed read must not leave an empty file that would stop the seed copy.
    EXPECT_EQ(GetFileAttributesW(ConfigDbPath.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ConfigFixture, CustomPropNamesAsJsonInDisplayOrder) {
    db.Exec(L"DELETE FROM CustomPropNames"); // the seed's own columns
    EXPECT_EQ(GetCustomPropNamesJson(), L"[]");
    EXPECT_EQ(GetDiffedCustomPropNameJson(), L"");

    // Inserted as 3, 1, 2 and expected as 1, 2, 3, so a list in order of insertion would not pass.
    AddPropName(3, L"材料", L"Material", 3, 0);
    AddPropName(1, L"Code", L"Part \"No\"", 1, 0);
    AddPropName(2, L"Back\\slash", L"名称", 2, 0);
    const std::wstring expected =
        L"[{\"id\":\"id_1\",\"KeyName\":\"Code\",\"CustomName\":\"Part \\\"No\\\"\"},"
        L"{\"id\":\"id_2\",\"KeyName\":\"Back\\\\slash\",\"CustomName\":\"名称\"},"
        L"{\"id\":\"id_3\",\"KeyName\":\"材料\",\"CustomName\":\"Material\"}]";
    std::wstring json = GetCustomPropNamesJson();
    EXPECT_EQ(json, expected);
    // A real parser must accept the text and give back the plain quotes, so the escaping is
    // checked apart from the literal above.
    auto parsed = nlohmann::json::parse(WideToUtf8(json));
    EXPECT_EQ(parsed[0]["CustomName"], "Part \"No\"");
}

TEST_F(ConfigFixture, DiffedPropNameIsOneObjectWithoutBrackets) {
    db.Exec(L"DELETE FROM CustomPropNames");
    AddPropName(4, L"K4", L"C4", 1, 0);
    AddPropName(5, L"K5", L"C5", 2, 1);
    EXPECT_EQ(GetDiffedCustomPropNameJson(), L"{\"id\":\"id_5\",\"KeyName\":\"K5\",\"CustomName\":\"C5\"}");
    // With two rows marked, either may be returned, but it must be exactly one whole object.
    AddPropName(6, L"K6", L"C6", 3, 1);
    std::wstring one = GetDiffedCustomPropNameJson();
    EXPECT_TRUE(one == L"{\"id\":\"id_5\",\"KeyName\":\"K5\",\"CustomName\":\"C5\"}" ||
                one == L"{\"id\":\"id_6\",\"KeyName\":\"K6\",\"CustomName\":\"C6\"}")
        << WideToUtf8(one);
}
