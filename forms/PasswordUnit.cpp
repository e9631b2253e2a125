/*
 * Stores and checks the two passwords of a project, kept in columns of the ProjInfo row with id 1,
 * and asks for them in a dialog. Setting one turns the text into a salted PBKDF2-SHA256 record and
 * writes it; checking one reads the column, derives a hash again from the entry with the record's
 * own salt and count, and compares. The dialog runs that check on OK and reports through the
 * global PasswordAccepted, which AskProjectPassword returns once the modal loop ends.
 */
#include "PasswordUnit.h"

#include <bcrypt.h>

#include <memory>

#include "BrevError.h"
#include "Database.h"
#include "DbKey.h"
#include "MessageBox.h"
#include "commonfunction.h"

// Shared by all password dialogs: FormCreate clears it, Check sets it, and it keeps the last
// result until the next dialog is constructed.
bool PasswordAccepted = false;

namespace {

// Length of a new salt and also the least that PasswordMatches accepts, so raising it would make
// existing records with shorter salts fail.
constexpr size_t kSaltBytes = 16;
// Applies to new records only; a check takes the length from the stored hash.
constexpr size_t kHashBytes = 32;
// Files from elsewhere could name any count; beyond this the check would freeze the dialog.
constexpr unsigned long kMaxIterations = 10000000;

// Reading each byte as unsigned char keeps the digit index within 0 to 15 for bytes above 127 too:
// 0xA7 becomes "a7".
std::wstring Hex(std::string_view bytes) {
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring s;
    for (unsigned char c : bytes) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// Takes digits of either case. An empty text succeeds with empty bytes, so callers that need
// content must test the size; after a false return `out` may hold the bytes decoded so far.
bool FromHex(std::wstring_view hex, std::string& out) {
    if (hex.size() % 2) return false;
    auto nibble = [](wchar_t c) -> int {
        if (c >= L'0' && c <= L'9') return c - L'0';
        if (c >= L'a' && c <= L'f') return c - L'a' + 10;
        if (c >= L'A' && c <= L'F') return c - L'A' + 10;
        return -1;
    };
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

std::string RandomBytes(size_t n) {
    std::string bytes(n, '\0');
    NTSTATUS st = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(n),
                                  BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(st)) throw BrevError(L"BCryptGenRandom failed");
    return bytes;
}

// A column name cannot be bound as an SQL parameter, so it is joined into the statement; it comes
// only from these two literals.
const wchar_t* Column(PasswordKind kind) {
    return kind == PasswordKind::Modification ? L"WritePassword" : L"ReadPassword";
}

// A query without a value gives an empty text, which the callers treat as no password set.
std::wstring ReadColumn(const std::wstring& dbPath, PasswordKind kind) {
    db::Connection conn;
    conn.OpenExisting(dbPath, DbKeyText());
    return conn.QueryText(std::wstring(L"SELECT ") + Column(kind) + L" FROM ProjInfo WHERE id = 1").value_or(L"");
}

} // namespace

std::string Pbkdf2Sha256(std::string_view password, std::string_view salt, unsigned iterations, size_t length) {
    BCRYPT_ALG_HANDLE alg = nullptr;
    // PBKDF2 here runs on HMAC, so the provider has to be opened with the HMAC flag.
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG)))
        throw BrevError(L"BCryptOpenAlgorithmProvider(SHA256, HMAC) failed");
    // Closes the provider on every way out, including the throw below.
    std::unique_ptr<void, void (*)(void*)> owner(alg, [](void* a) { BCryptCloseAlgorithmProvider(a, 0); });
    std::string key(length, '\0');
    // The provider wants non-null buffers even for empty texts.
    static const UCHAR empty = 0;
    auto* p = password.empty() ? &empty : reinterpret_cast<const UCHAR*>(password.data());
    auto* s = salt.empty() ? &empty : reinterpret_cast<const UCHAR*>(salt.data());
    NTSTATUS st = BCryptDeriveKeyPBKDF2(alg, const_cast<PUCHAR>(p), static_cast<ULONG>(password.size()),
                                        const_cast<PUCHAR>(s), static_cast<ULONG>(salt.size()), iterations,
                                        reinterpret_cast<PUCHAR>(key.data()), static_cast<ULONG>(length), 0);
    if (!BCRYPT_SUCCESS(st)) throw BrevError(L"BCryptDeriveKeyPBKDF2 failed");
    return key;
}

// An empty password gives an empty column, which means no protection. Otherwise the result is the
// marker, the count, 32 hex digits of salt and 64 of hash, joined by "$". The salt is fresh on
// each call, so the same password gives different texts and records cannot be compared with each
// other.
std::wstring MakeStoredPassword(std::wstring_view password) {
    if (password.empty()) return L"";
    std::string salt = RandomBytes(kSaltBytes);
    std::string hash = Pbkdf2Sha256(WideToUtf8(password), salt, kPasswordIterations, kHashBytes);
    return std::wstring(kStoredPasswordMarker) + std::to_wstring(kPasswordIterations) + L"$" + Hex(salt) + L"$" +
           Hex(hash);
}

// Tells three forms of the column apart: empty matches only an empty entry, text without the
// marker is compared directly with the entry, and marked text is parsed and its hash derived
// again.
bool PasswordMatches(std::wstring_view column, std::wstring_view entered) {
    if (column.empty()) return entered.empty();
    if (column.substr(0, kStoredPasswordMarker.size()) != kStoredPasswordMarker) return column == entered;

    // "<iterations>$<salt>$<hash>"; a damaged stored form matches nothing.
    std::wstring_view rest = column.substr(kStoredPasswordMarker.size());
    size_t d1 = rest.find(L'$');
    if (d1 == std::wstring_view::npos) return false;
    size_t d2 = rest.find(L'$', d1 + 1);
    if (d2 == std::wstring_view::npos) return false;
    std::wstring_view count = rest.substr(0, d1);
    // Nine digits at most, 999999999, fit a 32-bit unsigned long, so stoul cannot overflow and
    // throw; the digit test also keeps out the signs and blanks stoul would accept.
    if (count.empty() || count.size() > 9 || count.find_first_not_of(L"0123456789") != std::wstring_view::npos)
        return false;
    unsigned long iterations = std::stoul(std::wstring(count));
    std::string salt, hash;
    // The order matters: FromHex fills salt and hash before their sizes are tested. An empty hash
    // has to be refused because the comparison loop would then find no difference and accept any
    // entry.
    if (iterations == 0 || iterations > kMaxIterations || !FromHex(rest.substr(d1 + 1, d2 - d1 - 1), salt) ||
        !FromHex(rest.substr(d2 + 1), hash) || salt.size() < kSaltBytes || hash.empty())
        return false;
    // Uses the count and length in the record, so records made with another kPasswordIterations
    // still match.
    std::string got = Pbkdf2Sha256(WideToUtf8(entered), salt, iterations, hash.size());
    unsigned char diff = 0;
    // Gathers the differences of all bytes instead of stopping at the first, so the time taken
    // does not show how many leading bytes agree.
    for (size_t i = 0; i < hash.size(); ++i) diff |= static_cast<unsigned char>(got[i] ^ hash[i]);
    return diff == 0;
}

// The record is made before the database is opened, so a failure in hashing leaves the row
// untouched. An empty password clears the column.
void SetProjectPassword(const std::wstring& dbPath, PasswordKind kind, std::wstring_view password) {
    std::wstring stored = MakeStoredPassword(password);
    db::Connection conn;
    conn.OpenExisting(dbPath, DbKeyText());
    conn.Execute(std::wstring(L"UPDATE ProjInfo SET ") + Column(kind) + L" = ? WHERE id = 1", stored);
}

bool CheckProjectPassword(const std::wstring& dbPath, PasswordKind kind, std::wstring_view entered) {
    return PasswordMatches(ReadColumn(dbPath, kind), entered);
}

bool ProjectPasswordSet(const std::wstring& dbPath, PasswordKind kind) { return !ReadColumn(dbPath, kind).empty(); }

// ---------------------------------------------------------------- TPasswordFrm

TPasswordFrm::TPasswordFrm(PasswordKind kind, std::wstring dbPath, HWND owner)
    : kind_(kind), dbPath_(std::move(dbPath)) {
    Create({.caption = L"该项目受到密码保护",
            .clientSize = {319, 95},
            .borderStyle = ui::bsDialog,
            .borderIcons = ui::biSystemMenu,
            .owner = owner});
    EdtWritePswInput.Create(*this, {.bounds = {24, 30, 271, 21}, .label = L"输入密码：", .passwordChar = L'*'});
    BtnOK.Create(*this, {.bounds = {220, 62, 75, 25}, .text = L"确认", .isDefault = true});
    BtnOK.onClick = [this] { BtnOKClick(); };
    FormCreate();
}

// Clearing the flag here keeps the success of an earlier dialog from counting for this one. The
// text set here depends on the kind and replaces the caption given to Create.
void TPasswordFrm::FormCreate() {
    PasswordAccepted = false;
    SetText(kind_ == PasswordKind::Modification ? L"修改该项目文件需要验证密码！" : L"运行该项目文件需要验证密码！");
}

void TPasswordFrm::BtnOKClick() {
    if (kind_ == PasswordKind::Modification) CheckWritePassword(dbPath_);
    else CheckReadPassword(dbPath_);
}

void TPasswordFrm::CheckWritePassword(const std::wstring& dbfile) { Check(dbfile, PasswordKind::Modification); }

void TPasswordFrm::CheckReadPassword(const std::wstring& dbfile) { Check(dbfile, PasswordKind::Run); }

// A BrevError or a wrong password shows a box and leaves the dialog open for another try, with
// PasswordAccepted still false. Only a match sets the flag and closes the window.
void TPasswordFrm::Check(const std::wstring& dbfile, PasswordKind kind) {
    bool ok = false;
    try {
        ok = CheckProjectPassword(dbfile, kind, EdtWritePswInput.Text());
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
        return;
    }
    if (!ok) {
        ui::ShowMessageBox(Handle(), L"密码错误！", L"错误", MB_OK | MB_ICONERROR);
        return;
    }
    PasswordAccepted = true;
    Close();
}

// Closing the dialog without a match returns false, because the constructor cleared the flag.
bool AskProjectPassword(HWND owner, PasswordKind kind, const std::wstring& dbPath) {
    auto dlg = std::make_unique<TPasswordFrm>(kind, dbPath, owner);
    dlg->ShowModal();
    return PasswordAccepted;
}
