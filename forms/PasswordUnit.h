#pragma once
// The password dialog that guards editing and running a project, and the one stored form of
// project passwords that every program of the suite writes and checks.
#include <windows.h>

#include <string>
#include <string_view>

#include "Form.h"
#include "StdControls.h"

enum class PasswordKind {
    Modification, // ProjInfo.WritePassword
    Run,          // ProjInfo.ReadPassword
};

// True after a successful check; false from the creation of a password dialog on.
extern bool PasswordAccepted;

// The stored form: "" for no password, otherwise a salted PBKDF2-HMAC-SHA256 hash written as
// "$pbkdf2-sha256$<iterations>$<salt, hex>$<hash, hex>" over the password's UTF-8 bytes.
inline constexpr std::wstring_view kStoredPasswordMarker = L"$pbkdf2-sha256$";
inline constexpr unsigned kPasswordIterations = 600000;

// The text to store for a password that is being set: a fresh random salt each time.
std::wstring MakeStoredPassword(std::wstring_view password);
// Whether an entered text matches a column: empty matches only empty, the stored form by its
// hash, and any other text (written before the stored form existed) by plain equality.
bool PasswordMatches(std::wstring_view column, std::wstring_view entered);
// PBKDF2 with HMAC-SHA256 through the system's provider.
std::string Pbkdf2Sha256(std::string_view password, std::string_view salt, unsigned iterations, size_t length);

// ProjInfo row 1 of a project file; each opens and closes its own connection.
void SetProjectPassword(const std::wstring& dbPath, PasswordKind kind, std::wstring_view password);
bool CheckProjectPassword(const std::wstring& dbPath, PasswordKind kind, std::wstring_view entered);
bool ProjectPasswordSet(const std::wstring& dbPath, PasswordKind kind);

class TPasswordFrm : public ui::Form {
public:
    TPasswordFrm(PasswordKind kind, std::wstring dbPath, HWND owner = nullptr);

    void BtnOKClick();
    // Check the entered text against the column of the kind; on a match the dialog closes.
    void CheckWritePassword(const std::wstring& dbfile);
    void CheckReadPassword(const std::wstring& dbfile);

    ui::LabeledEdit EdtWritePswInput;
    ui::Button BtnOK;

private:
    void FormCreate();
    void Check(const std::wstring& dbfile, PasswordKind kind);

    PasswordKind kind_;
    std::wstring dbPath_;
};

// Shows the dialog modally for a project and frees it; returns PasswordAccepted.
bool AskProjectPassword(HWND owner, PasswordKind kind, const std::wstring& dbPath);
