/*
 * Tests the SQLite wrapper: how a key text turns into key bytes, what a keyed file shows on disk,
 * the two ways of opening, error texts, bound values and rollback. Several tests write through one
 * connection and read through another, so the data has really passed through the file. ErrorOf
 * turns a thrown error into text; for a failed statement that is the library's message, a CR LF
 * and the SQL itself.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "Database.h"
#include "DbKey.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {


// The connection lives only inside this function, so callers read the file through a new one. The
// marker's ASCII part can be searched for in the raw bytes, and its Chinese part checks that
// Unicode text survives.
void MakeKeyedDb(const std::wstring& path, const std::wstring& key) {
    db::Connection c;
    c.Open(path, key);
    c.Exec(L"CREATE TABLE t (name TEXT)");
    c.Execute(L"INSERT INTO t VALUES (?)", std::wstring(L"plain-marker-设计"));
}

} // namespace

TEST(Database, KeyBytesStopAtTheFirstZeroByte) {
    struct Case {
        std::wstring key;
        std::string bytes;
    } cases[] = {
        {L"Brevanto", "B"},                // ASCII: the high byte of the first character is zero
        {L"", ""},
        {L"\x4E2D\x6587", std::string("\x2D\x4E\x87\x65", 4)},
        {L"\x4E00" L"a", std::string("\x00", 0)}, // low byte zero
        {L"\x0141" L"b", "\x41\x01" "b"},
    };
    // The bytes are the key's UTF-16 code units, low byte first. U+0141 and b give 41 01 62 00, so
    // three bytes remain before the zero.
    for (const auto& c : cases) EXPECT_EQ(db::KeyBytes(c.key), c.bytes);
}

TEST(Database, KeyedFileCannotBeReadWithoutTheKey) {
    TempDir dir;
    std::wstring path = dir.File(L"keyed.db");
    MakeKeyedDb(path, DbKeyText());

    std::string raw = ReadFileBytes(path);
    // An empty file would pass the three searches below without proving anything.
    ASSERT_FALSE(raw.empty());
    // An unencrypted SQLite database begins with this text.
    EXPECT_EQ(raw.find("SQLite format 3"), std::string::npos);
    EXPECT_EQ(raw.find("plain-marker"), std::string::npos);
    EXPECT_EQ(raw.find("CREATE TABLE"), std::string::npos);

    for (const std::wstring& wrong : {std::wstring(), std::wstring(L"Xwrong")}) {
        db::Connection c;
        // Open returns normally even with a wrong key. The mismatch shows only when the first
        // statement has to read the file.
        c.Open(path, wrong);
        std::wstring err = ErrorOf([&] { c.QueryText(L"SELECT name FROM t"); });
        EXPECT_EQ(err, L"file is encrypted or is not a database\r\nSELECT name FROM t");
    }

    db::Connection c;
    c.Open(path, DbKeyText());
    EXPECT_EQ(c.QueryText(L"SELECT name FROM t").value(), L"plain-marker-设计");
}

TEST(Database, FailureTexts) {
    TempDir dir;
    // The third argument names the SQLite library to load, and the error repeats that name.
    EXPECT_EQ(ErrorOf([&] { db::Connection().Open(dir.File(L"a.db"), L"k", L"nosuchdriver.dll"); }),
              L"Could not load SQLite library(nosuchdriver.dll)");
    // SQLite can create a missing file but not the folders above it.
    EXPECT_EQ(ErrorOf([&] { db::Connection().Open(dir.File(L"missing\\folder\\a.db"), L"k"); }),
              L"Cannot open database");

    std::wstring notDb = dir.File(L"text.bvx");
    // The file needs content, because SQLite takes an empty one for a new database.
    WriteFileBytes(notDb, std::string(4096, 'x'));
    db::Connection c;
    c.Open(notDb, L"k");
    EXPECT_EQ(ErrorOf([&] { c.Exec(L"SELECT * FROM sqlite_master"); }),
              L"file is encrypted or is not a database\r\nSELECT * FROM sqlite_master");

    db::Connection ok;
    ok.Open(dir.File(L"b.db"), L"k");
    // Syntax errors already surface in Prepare, before any Step.
    EXPECT_EQ(ErrorOf([&] { ok.Prepare(L"SELEC 1"); }), L"near \"SELEC\": syntax error\r\nSELEC 1");
}

// A file that must exist is never made: a wrong path fails and leaves nothing at that path.
TEST(Database, OpenExistingFailsOnAMissingFileAndMakesNone) {
    TempDir dir;
    const std::wstring missing = dir.File(L"missing.bvs");
    EXPECT_EQ(ErrorOf([&] { db::Connection().OpenExisting(missing, DbKeyText()); }), L"Cannot open database");
    EXPECT_FALSE(FileExists(missing));
    EXPECT_FALSE(FileExists(missing + L"-journal"));

    // Open makes a new database; OpenExisting then reads it.
    MakeKeyedDb(missing, DbKeyText());
    db::Connection c;
    c.OpenExisting(missing, DbKeyText());
    EXPECT_EQ(c.QueryText(L"SELECT name FROM t").value(), L"plain-marker-设计");
}

TEST(Database, BoundTextRoundTripsAndTransactionsRollBack) {
    TempDir dir;
    db::Connection c;
    c.Open(dir.File(L"t.db"), DbKeyText());
    c.Exec(L"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)");
    const std::wstring odd = L"it's \"quoted\" 100% 设计; DROP TABLE t; --";
    // A bound value is never parsed as SQL, so the quotes and the DROP TABLE are stored as plain
    // text.
    c.Execute(L"INSERT INTO t (name) VALUES (?)", odd);
    // An INTEGER PRIMARY KEY column is the rowid itself, so the last insert's rowid finds the row
    // by id.
    EXPECT_EQ(c.QueryText(L"SELECT name FROM t WHERE id = ?", c.LastInsertRowId()).value(), odd);

    // The first insert succeeds, the second statement throws, and Commit is never reached. Leaving
    // the block destroys tx, which must undo the first insert, so the count below stays at 1.
    try {
        db::Transaction tx(c);
        c.Execute(L"INSERT INTO t (name) VALUES (?)", std::wstring(L"second"));
        c.Exec(L"INSERT INTO nosuchtable VALUES (1)");
        tx.Commit();
    } catch (const BrevError&) {
    }
    EXPECT_FALSE(c.InTransaction());
    EXPECT_EQ(c.QueryInt(L"SELECT COUNT(*) FROM t").value(), 1);

    db::Statement st = c.Prepare(L"SELECT NULL, 7, 2.5");
    ASSERT_TRUE(st.Step());
    EXPECT_TRUE(st.IsNull(0));
    // NULL reads as empty text, so only IsNull tells the two apart.
    EXPECT_EQ(st.Text(0), L"");
    EXPECT_EQ(st.Int(1), 7);
    EXPECT_DOUBLE_EQ(st.Double(2), 2.5);
    EXPECT_FALSE(st.Step());
}

// The suite opens short-lived connections all the time; key derivation must stay cheap: its
// files are keyed with few rounds, as the readers of the suite's files expect them (how long
// an open takes, scripts/bench measures).
TEST(Database, ShortLivedOpensDeriveTheKeyWithFewRounds) {
    TempDir dir;
    std::wstring path = dir.File(L"fast.db");
    MakeKeyedDb(path, DbKeyText());
    for (int i = 0; i < 10; ++i) {
        db::Connection c;
        c.Open(path, DbKeyText());
        // The query is needed because Open alone does not show that the key fits.
        ASSERT_TRUE(c.QueryText(L"SELECT name FROM t").has_value());
    }
    db::Connection c;
    c.Open(path, DbKeyText());
    EXPECT_EQ(c.QueryText(L"PRAGMA kdf_iter").value_or(L"(none)"), L"1000");
}
