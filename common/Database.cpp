/*
 * Runs SQLite through a driver DLL loaded at run time. Connection fetches the driver's function
 * table from LoadDriver, opens the file, applies the key and sets the lock wait; Prepare then
 * hands out Statements that carry the same table and database handle. A Statement is bound,
 * stepped, read by column and reset for another run, with parameters counted from 1 and columns
 * from 0, as SQLite does. Failed SQLite calls end in a BrevError, mostly with the engine's message
 * and the SQL text. The loaded drivers are shared by the whole process behind a mutex.
 */
#include "Database.h"

#include <windows.h>

#include <map>
#include <mutex>

#include "commonfunction.h"
#include "sqlite3.h"

namespace db {

// The driver's entry points, with their signatures taken from sqlite3.h. A new member also needs
// its Load call in LoadDriver, or it stays null.
struct SqliteApi {
    decltype(&sqlite3_open_v2) open_v2;
    decltype(&sqlite3_close_v2) close_v2;
    // Required like the others: a driver without sqlite3_key is refused even for databases opened
    // without a key.
    decltype(&sqlite3_key) key;
    decltype(&sqlite3_errmsg16) errmsg16;
    decltype(&sqlite3_prepare16_v2) prepare16_v2;
    decltype(&sqlite3_finalize) finalize;
    decltype(&sqlite3_step) step;
    decltype(&sqlite3_reset) reset;
    decltype(&sqlite3_clear_bindings) clear_bindings;
    decltype(&sqlite3_bind_text16) bind_text16;
    decltype(&sqlite3_bind_int64) bind_int64;
    decltype(&sqlite3_bind_double) bind_double;
    decltype(&sqlite3_bind_null) bind_null;
    decltype(&sqlite3_bind_blob) bind_blob;
    decltype(&sqlite3_column_count) column_count;
    decltype(&sqlite3_column_name16) column_name16;
    decltype(&sqlite3_column_type) column_type;
    decltype(&sqlite3_column_text) column_text;
    decltype(&sqlite3_column_bytes) column_bytes;
    decltype(&sqlite3_column_int64) column_int64;
    decltype(&sqlite3_column_double) column_double;
    decltype(&sqlite3_column_blob) column_blob;
    decltype(&sqlite3_exec) exec;
    decltype(&sqlite3_get_autocommit) get_autocommit;
    decltype(&sqlite3_last_insert_rowid) last_insert_rowid;
    decltype(&sqlite3_changes) changes;
    decltype(&sqlite3_busy_timeout) busy_timeout;
};

namespace {

// False for an export the driver lacks, which ends the && chain in LoadDriver.
template <typename F>
bool Load(HMODULE m, F& fn, const char* name) {
    fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
    return fn != nullptr;
}

std::wstring gProgramDriver; // SetProgramDriver

// The system's search for a bare name would also take a copy planted in the working folder
// or on PATH when the installation lacks the driver; a folder given with the name is kept.
std::wstring DriverPath(const std::wstring& driver) {
    // A backslash, slash or colon marks a given location, so "C:\x\a.dll" is used as it is, while
    // "a.dll" is appended to ProgramFolder(), which must therefore end with a separator.
    if (driver.find_first_of(L"\\/:") != std::wstring::npos) return driver;
    if (driver == kDriver && !gProgramDriver.empty()) return gProgramDriver;
    return ProgramFolder() + driver;
}

// Drivers stay loaded for the life of the process; connections come and go all the time.
const SqliteApi* LoadDriver(const std::wstring& driver) {
    static std::mutex mutex;
    // Keyed by the name as the caller gave it. Entries of a std::map do not move when others are
    // added, so connections and statements can keep the returned pointer.
    static std::map<std::wstring, SqliteApi> loaded;
    // Held during the load as well, so a second thread asking for the same driver waits and then
    // finds the entry.
    std::lock_guard lock(mutex);
    if (auto it = loaded.find(driver); it != loaded.end()) return &it->second;

    // The flag makes Windows look for the driver's own dependencies in the driver's folder instead
    // of the program's.
    HMODULE m = LoadLibraryExW(DriverPath(driver).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SqliteApi a{};
    bool ok = m && Load(m, a.open_v2, "sqlite3_open_v2") && Load(m, a.close_v2, "sqlite3_close_v2") &&
              Load(m, a.key, "sqlite3_key") && Load(m, a.errmsg16, "sqlite3_errmsg16") &&
              Load(m, a.prepare16_v2, "sqlite3_prepare16_v2") && Load(m, a.finalize, "sqlite3_finalize") &&
              Load(m, a.step, "sqlite3_step") && Load(m, a.reset, "sqlite3_reset") &&
              Load(m, a.clear_bindings, "sqlite3_clear_bindings") && Load(m, a.bind_text16, "sqlite3_bind_text16") &&
              Load(m, a.bind_int64, "sqlite3_bind_int64") && Load(m, a.bind_double, "sqlite3_bind_double") &&
              Load(m, a.bind_null, "sqlite3_bind_null") && Load(m, a.bind_blob, "sqlite3_bind_blob") &&
              Load(m, a.column_count, "sqlite3_column_count") && Load(m, a.column_name16, "sqlite3_column_name16") &&
              Load(m, a.column_type, "sqlite3_column_type") && Load(m, a.column_text, "sqlite3_column_text") &&
              Load(m, a.column_bytes, "sqlite3_column_bytes") && Load(m, a.column_int64, "sqlite3_column_int64") &&
              Load(m, a.column_double, "sqlite3_column_double") && Load(m, a.column_blob, "sqlite3_column_blob") &&
              Load(m, a.exec, "sqlite3_exec") && Load(m, a.get_autocommit, "sqlite3_get_autocommit") &&
              Load(m, a.last_insert_rowid, "sqlite3_last_insert_rowid") && Load(m, a.changes, "sqlite3_changes") &&
              Load(m, a.busy_timeout, "sqlite3_busy_timeout");
    // One missing export rejects the driver, so later code can call the table without testing
    // pointers. Nothing is stored on failure, and the next call tries again.
    if (!ok) {
        if (m) FreeLibrary(m);
        throw BrevError(L"Could not load SQLite library(" + driver + L")");
    }
    return &loaded.emplace(driver, a).first->second;
}

// Must run before any other call on this handle, because errmsg16 describes the most recent one.
[[noreturn]] void Fail(const SqliteApi* api, sqlite3* db, std::wstring_view sql) {
    auto msg = static_cast<const wchar_t*>(api->errmsg16(db));
    throw BrevError(std::wstring(msg ? msg : L"") + L"\r\n" + std::wstring(sql));
}

} // namespace

// Takes effect for kDriver until that driver is loaded; afterwards LoadDriver answers from its
// map. The variable is not locked, so set it before other threads open connections.
void SetProgramDriver(const std::wstring& path) { gProgramDriver = path; }

// Reads the key's UTF-16 units as bytes, low byte first, up to the first zero byte: 0x4241
// followed by 0x0043 gives 41 42 43 and stops. Any change here changes the key databases are
// opened with.
std::string KeyBytes(const std::wstring& key) {
    std::string bytes;
    for (wchar_t c : key) {
        char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>((c >> 8) & 0xFF);
        if (lo == 0) break;
        bytes += lo;
        if (hi == 0) break;
        bytes += hi;
    }
    return bytes;
}

// ---------------------------------------------------------------- Statement

Statement::Statement(const SqliteApi* api, sqlite3* db, sqlite3_stmt* stmt, std::wstring sql)
    : api_(api), db_(db), stmt_(stmt), sql_(std::move(sql)) {}

// The assignment finalizes a non-null stmt_, so that member must already be null when the body
// runs.
Statement::Statement(Statement&& o) noexcept { *this = std::move(o); }

Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        if (stmt_) api_->finalize(stmt_);
        api_ = o.api_;
        db_ = o.db_;
        stmt_ = o.stmt_;
        sql_ = std::move(o.sql_);
        // Leaves the source without a statement, so its destructor does not finalize the one just
        // taken over.
        o.stmt_ = nullptr;
    }
    return *this;
}

Statement::~Statement() {
    if (stmt_) api_->finalize(stmt_);
}

void Statement::Fail() const { db::Fail(api_, db_, sql_); }

// Binding works before the first Step or after Reset; SQLite refuses it in the middle of a run,
// which ends in Fail.
Statement& Statement::Bind(int index, std::wstring_view text) {
    // The length is in bytes, so "abc" passes 6. SQLITE_TRANSIENT makes SQLite copy the text, so
    // the view need not outlive the call.
    if (api_->bind_text16(stmt_, index, text.data(), static_cast<int>(text.size() * sizeof(wchar_t)),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        Fail();
    return *this;
}

Statement& Statement::Bind(int index, int64_t value) {
    if (api_->bind_int64(stmt_, index, value) != SQLITE_OK) Fail();
    return *this;
}

Statement& Statement::Bind(int index, double value) {
    if (api_->bind_double(stmt_, index, value) != SQLITE_OK) Fail();
    return *this;
}

Statement& Statement::Bind(int index, Null) {
    if (api_->bind_null(stmt_, index) != SQLITE_OK) Fail();
    return *this;
}

// A null data pointer binds NULL. The bytes are copied, as for texts.
Statement& Statement::BindBlob(int index, const void* data, int size) {
    if (api_->bind_blob(stmt_, index, data, size, SQLITE_TRANSIENT) != SQLITE_OK) Fail();
    return *this;
}

// True means a row is ready, and its columns can be read until the next Step or Reset. False means
// the statement has finished; any other code, such as a lock outlasting the busy timeout, throws.
bool Statement::Step() {
    int rc = api_->step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail();
}

void Statement::Reset() {
    // The return code is ignored because it repeats the error of the last Step, which has already
    // thrown.
    api_->reset(stmt_);
    // Reset alone keeps the old values; after this, parameters not bound again are NULL.
    api_->clear_bindings(stmt_);
}

int Statement::ColumnCount() const { return api_->column_count(stmt_); }

std::wstring Statement::ColumnName(int col) const {
    auto name = static_cast<const wchar_t*>(api_->column_name16(stmt_, col));
    return name ? name : L"";
}

// Ask this before reading the value: Text, Int and Double turn NULL into an empty text or 0, and
// SQLite leaves the type undefined after a conversion.
bool Statement::IsNull(int col) const { return api_->column_type(stmt_, col) == SQLITE_NULL; }

std::wstring Statement::Text(int col) const {
    auto p = reinterpret_cast<const char*>(api_->column_text(stmt_, col));
    if (!p) return {};
    // The size is asked for after column_text, which may convert the value; it then counts the
    // UTF-8 bytes of the converted text, embedded nulls included.
    return Utf8ToWide(std::string_view(p, api_->column_bytes(stmt_, col)));
}

int64_t Statement::Int(int col) const { return api_->column_int64(stmt_, col); }

double Statement::Double(int col) const { return api_->column_double(stmt_, col); }

std::string Statement::Blob(int col) const {
    auto p = static_cast<const char*>(api_->column_blob(stmt_, col));
    // SQLite returns a null pointer for a zero-length blob too, so NULL and an empty blob both
    // give an empty string.
    if (!p) return {};
    return std::string(p, api_->column_bytes(stmt_, col));
}

// ---------------------------------------------------------------- Connection

Connection::~Connection() { Close(); }

void Connection::Open(const std::wstring& path, const std::wstring& key, const std::wstring& driver) {
    OpenWith(path, key, driver, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

// Without the create flag a missing file is an error instead of a new empty database.
void Connection::OpenExisting(const std::wstring& path, const std::wstring& key, const std::wstring& driver) {
    OpenWith(path, key, driver, SQLITE_OPEN_READWRITE);
}

void Connection::OpenWith(const std::wstring& path, const std::wstring& key, const std::wstring& driver, int flags) {
    // Comes before api_ is replaced, since the old handle must be closed by the driver that opened
    // it. The earlier connection is therefore gone even when the new open fails.
    Close();
    api_ = LoadDriver(driver);
    sqlite3* h = nullptr;
    int rc = api_->open_v2(WideToUtf8(path).c_str(), &h, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it must be closed as
        // well.
        if (h) api_->close_v2(h);
        throw BrevError(L"Cannot open database");
    }
    db_ = h;
    std::string k = KeyBytes(key);
    // The key has to be set before the first statement reads the file; an empty key skips the
    // call.
    if (!k.empty() && api_->key(db_, k.data(), static_cast<int>(k.size())) != SQLITE_OK) {
        Close();
        throw BrevError(L"Cannot open database");
    }
    // Another program may hold the file briefly (the design program and its exports share files).
    api_->busy_timeout(db_, 3000);
}

void Connection::Close() {
    // With close_v2, statements still alive keep the database open underneath until the last one
    // is finalized, so a Statement may be destroyed after its Connection.
    if (db_) api_->close_v2(db_);
    db_ = nullptr;
}

Statement Connection::Prepare(std::wstring_view sql) {
    if (!db_) throw BrevError(L"Cannot open database");
    sqlite3_stmt* st = nullptr;
    // The tail pointer is null, so of several statements in the text the first is compiled and the
    // rest ignored; Exec runs them all.
    if (api_->prepare16_v2(db_, sql.data(), static_cast<int>(sql.size() * sizeof(wchar_t)), &st, nullptr) !=
        SQLITE_OK) {
        Fail(api_, db_, sql);
    }
    return Statement(api_, db_, st, std::wstring(sql));
}

// Rows are discarded. When one of several statements fails, the earlier ones keep their effect
// unless a transaction is open and rolled back.
void Connection::Exec(std::wstring_view sql) {
    if (!db_) throw BrevError(L"Cannot open database");
    if (api_->exec(db_, WideToUtf8(sql).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(api_, db_, sql);
}

// SQLite does not nest BEGIN, so a second one inside an open transaction throws.
void Connection::Begin() { Exec(L"BEGIN TRANSACTION"); }
void Connection::Commit() { Exec(L"COMMIT"); }
void Connection::Rollback() { Exec(L"ROLLBACK"); }
// Autocommit is off (0) between BEGIN and its end. Some errors make SQLite roll back by itself,
// after which this is false and a Rollback would throw.
bool Connection::InTransaction() const { return db_ && api_->get_autocommit(db_) == 0; }
int64_t Connection::LastInsertRowId() const { return api_->last_insert_rowid(db_); }
// Counts the rows of the latest INSERT, UPDATE or DELETE; a SELECT in between leaves the number as
// it was.
int Connection::Changes() const { return api_->changes(db_); }

} // namespace db
