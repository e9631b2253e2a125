#pragma once
// The suite's database layer over the keyed SQLite driver (brevlib.dll), loaded at run time.
// Statements take bound parameters only; text is UTF-16 here and UTF-8 in the file.
// Failures throw BrevError with the texts the suite shows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "BrevError.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

struct SqliteApi;

constexpr const wchar_t* kDriver = L"brevlib.dll";

// The file that kDriver names in this process, for a program that carries its driver elsewhere
// than beside itself (Actupack unpacks it into the temporary folder). Set once at start.
void SetProgramDriver(const std::wstring& path);

// Null, for binding an SQL NULL.
struct Null {};

class Statement {
public:
    Statement() = default;
    Statement(Statement&& o) noexcept;
    Statement& operator=(Statement&& o) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters are numbered from 1.
    Statement& Bind(int index, std::wstring_view text);
    Statement& Bind(int index, const wchar_t* text) { return Bind(index, std::wstring_view(text)); }
    Statement& Bind(int index, const std::wstring& text) { return Bind(index, std::wstring_view(text)); }
    Statement& Bind(int index, int64_t value);
    Statement& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
    Statement& Bind(int index, bool value) { return Bind(index, static_cast<int64_t>(value)); }
    Statement& Bind(int index, double value);
    Statement& Bind(int index, Null);
    Statement& BindBlob(int index, const void* data, int size);

    template <typename... Args>
    Statement& BindAll(const Args&... args) {
        int i = 0;
        (Bind(++i, args), ...);
        return *this;
    }

    bool Step(); // true while a row is available
    void Reset(); // ready to run again; bindings are cleared

    int ColumnCount() const;
    std::wstring ColumnName(int col) const; // columns are numbered from 0
    bool IsNull(int col) const;
    std::wstring Text(int col) const; // NULL reads as the empty text
    int64_t Int(int col) const;
    double Double(int col) const;
    std::string Blob(int col) const;

private:
    friend class Connection;
    Statement(const SqliteApi* api, sqlite3* db, sqlite3_stmt* stmt, std::wstring sql);
    [[noreturn]] void Fail() const;

    const SqliteApi* api_ = nullptr;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    std::wstring sql_;
};

class Connection {
public:
    Connection() = default;
    Connection(Connection&& o) noexcept : api_(o.api_), db_(o.db_) { o.db_ = nullptr; }
    Connection& operator=(Connection&& o) noexcept {
        if (this != &o) {
            Close();
            api_ = o.api_;
            db_ = o.db_;
            o.db_ = nullptr;
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Opens and keys the database right after opening. Open makes a missing file (a new
    // database); OpenExisting fails on one, so a wrong path leaves no empty file behind.
    // A driver named without a folder is the one in the program's folder.
    void Open(const std::wstring& path, const std::wstring& key, const std::wstring& driver = kDriver);
    void OpenExisting(const std::wstring& path, const std::wstring& key, const std::wstring& driver = kDriver);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }

    Statement Prepare(std::wstring_view sql);
    void Exec(std::wstring_view sql); // one or more statements without parameters

    template <typename... Args>
    void Execute(std::wstring_view sql, const Args&... args) {
        Statement st = Prepare(sql);
        st.BindAll(args...);
        while (st.Step()) {
        }
    }
    // First column of the first row, or nothing when there is no row.
    template <typename... Args>
    std::optional<std::wstring> QueryText(std::wstring_view sql, const Args&... args) {
        Statement st = Prepare(sql);
        st.BindAll(args...);
        if (!st.Step()) return std::nullopt;
        return st.Text(0);
    }
    template <typename... Args>
    std::optional<int64_t> QueryInt(std::wstring_view sql, const Args&... args) {
        Statement st = Prepare(sql);
        st.BindAll(args...);
        if (!st.Step()) return std::nullopt;
        return st.Int(0);
    }

    void Begin();
    void Commit();
    void Rollback();
    bool InTransaction() const;
    int64_t LastInsertRowId() const;
    int Changes() const;
    sqlite3* Handle() const { return db_; }

private:
    void OpenWith(const std::wstring& path, const std::wstring& key, const std::wstring& driver, int flags);

    const SqliteApi* api_ = nullptr;
    sqlite3* db_ = nullptr;
};

// Rolls back unless committed: a failing multi-row change leaves nothing behind.
class Transaction {
public:
    explicit Transaction(Connection& c) : c_(c) { c_.Begin(); }
    ~Transaction() {
        if (!done_ && c_.IsOpen() && c_.InTransaction()) {
            try {
                c_.Rollback();
            } catch (...) {
            }
        }
    }
    void Commit() {
        c_.Commit();
        done_ = true;
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Connection& c_;
    bool done_ = false;
};

// The key material handed to sqlite3_key: the key text's UTF-16LE bytes up to,
// not including, the first zero byte. Every existing file was keyed this way.
std::string KeyBytes(const std::wstring& key);

} // namespace db
