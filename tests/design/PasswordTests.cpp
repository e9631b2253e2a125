/*
 * Checks project passwords from the key derivation up to the dialog that asks for them. A password
 * travels as text into SetProjectPassword, is stored in a column of ProjInfo as a salted hash, and
 * is later compared by CheckProjectPassword or by the dialog behind AskProjectPassword. The tests
 * read and write that column directly to see the stored form and to plant plain text. Dialog tests
 * that run modally queue their clicks first, because the asking call returns only when the dialog
 * has closed.
 */
#include <gtest/gtest.h>

#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "MessageBox.h"
#include "Modal.h"
#include "PasswordUnit.h"
#include "TestProject.h"
#include "TestSupport.h"

namespace {

// Turns two hex digits at a time into one byte, so "55ac" gives 0x55 and 0xac. A single digit left
// at the end is dropped, and a pair that does not start with a hex digit makes std::stoi throw.
std::string Unhex(const char* hex) {
    std::string out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) out += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
    return out;
}

// A project whose password columns can be set and read without going through the password
// functions.
struct Project : TestProject {
    Project() : TestProject(L"保护", L"保护.bvx") {}
    // The value is bound as a parameter, but a column name cannot be, so it is joined into the
    // statement and has to come from the test itself.
    void SetRaw(const wchar_t* column, const std::wstring& value) {
        Open().Execute(std::wstring(L"UPDATE ProjInfo SET ") + column + L" = ? WHERE id = 1", value);
    }
    std::wstring Raw(const wchar_t* column) {
        return Open().QueryText(std::wstring(L"SELECT ") + column + L" FROM ProjInfo WHERE id = 1").value();
    }
};

} // namespace

TEST(StoredPassword, Pbkdf2MatchesPublishedVectors) {
    // 64 bytes are two SHA-256 blocks of 32, so the second block's counter is tested as well as
    // the first block.
    EXPECT_EQ(Pbkdf2Sha256("passwd", "salt", 1, 64),
              Unhex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                    "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
    EXPECT_EQ(Pbkdf2Sha256("Password", "NaCl", 80000, 64),
              Unhex("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                    "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"));
}

// A stored form computed elsewhere (UTF-8 of the text, hex salt and hash) is read by every program.
TEST(StoredPassword, ChecksTheColumnByItsForm) {
    // The fields between the dollar signs are the iteration count, the salt of 16 bytes as 32 hex
    // digits and the hash of 32 bytes as 64.
    const std::wstring stored = L"$pbkdf2-sha256$600000$000102030405060708090a0b0c0d0e0f$"
                                L"3054215355d21328c77c793e6331654aa25f118f104f81e934356ce02273e075";
    // An empty column means no password and accepts only empty input. Text without the marker is
    // compared exactly, including case, while the trailing space in the fourth case must change
    // the hash result.
    struct Case {
        std::wstring column, entered;
        bool matches;
    } cases[] = {
        {L"", L"", true},
        {L"", L"密码", false},
        {stored, L"密码", true},
        {stored, L"密码 ", false},
        {stored, L"", false},
        {L"old secret", L"old secret", true}, // written before the stored form existed
        {L"old secret", L"Old secret", false},
        {L"old secret", L"", false},
        {L"$pbkdf2-sha256$600000$0001$zz", L"", false}, // damaged: matches nothing
    };
    for (const auto& c : cases) EXPECT_EQ(PasswordMatches(c.column, c.entered), c.matches) << c.column.size();
}

TEST(StoredPassword, SettingWritesOnlyTheSaltedHash) {
    Project p;
    SetProjectPassword(p.path, PasswordKind::Run, L"运行123");
    std::wstring first = p.Raw(L"ReadPassword");
    EXPECT_EQ(first.rfind(kStoredPasswordMarker, 0), 0u) << first;
    EXPECT_EQ(first.find(L"运行123"), std::wstring::npos);
    // After the marker come 104 characters: 6 for the iteration count, 32 for the salt, 64 for the
    // hash and two separators.
    EXPECT_EQ(first.size(), kStoredPasswordMarker.size() + 6 + 1 + 32 + 1 + 64);
    // Run is kept in ReadPassword and Modification in WritePassword, so setting one must leave the
    // other empty.
    EXPECT_EQ(p.Raw(L"WritePassword"), L"");
    EXPECT_TRUE(CheckProjectPassword(p.path, PasswordKind::Run, L"运行123"));
    EXPECT_FALSE(CheckProjectPassword(p.path, PasswordKind::Run, L"运行124"));
    EXPECT_TRUE(ProjectPasswordSet(p.path, PasswordKind::Run));
    EXPECT_FALSE(ProjectPasswordSet(p.path, PasswordKind::Modification));

    // A fresh salt each time; an empty password clears the column.
    SetProjectPassword(p.path, PasswordKind::Run, L"运行123");
    // The same text gives a different column, so two stored values cannot be compared to find out
    // whether the passwords are equal.
    EXPECT_NE(p.Raw(L"ReadPassword"), first);
    SetProjectPassword(p.path, PasswordKind::Run, L"");
    EXPECT_EQ(p.Raw(L"ReadPassword"), L"");
}

TEST(PasswordDialog, CaptionAndLayoutFollowTheKind) {
    Project p;
    for (auto [kind, caption] : {std::pair{PasswordKind::Modification, L"修改该项目文件需要验证密码！"},
                                 std::pair{PasswordKind::Run, L"运行该项目文件需要验证密码！"}}) {
        TPasswordFrm f(kind, p.path);
        EXPECT_EQ(f.Text(), caption);
        RECT r;
        GetClientRect(f.Handle(), &r);
        // A client rectangle starts at 0, 0, so right and bottom are its width and height.
        EXPECT_EQ(r.right, 319);
        EXPECT_EQ(r.bottom, 95);
        EXPECT_FALSE(GetWindowLongW(f.Handle(), GWL_STYLE) & WS_THICKFRAME);
        EXPECT_EQ(f.EdtWritePswInput.EditLabel().Text(), L"输入密码：");
        // The message returns the masking character, which would be 0 if the edit showed its text.
        EXPECT_EQ(SendMessageW(f.EdtWritePswInput.Handle(), EM_GETPASSWORDCHAR, 0, 0), L'*');
        EXPECT_EQ(f.BtnOK.Text(), L"确认");
    }
}

// The dialog as the callers show it: wrong text, "密码错误！" and the dialog stays; then the right one.
TEST(PasswordDialog, WrongPasswordKeepsTheDialogOpenUntilTheRightOne) {
    Project p;
    SetProjectPassword(p.path, PasswordKind::Modification, L"改123");
    SetProjectPassword(p.path, PasswordKind::Run, L"跑456");
    ui::ScopedDialogRecorder boxes;
    ui::ScopedModalDriver driver;
    // Queued before AskProjectPassword because that call blocks; the driver runs these steps while
    // the dialog is up, and the recorder takes the error box so that nobody has to close it.
    driver.QueueForm([&](ui::Form& f) {
        auto& dlg = static_cast<TPasswordFrm&>(f);
        SetWindowTextW(dlg.EdtWritePswInput.Handle(), L"跑456"); // the other kind's password
        SendMessageW(dlg.BtnOK.Handle(), BM_CLICK, 0, 0);
        ASSERT_EQ(boxes.Records().size(), 1u);
        EXPECT_EQ(boxes.Records()[0].text, L"密码错误！");
        EXPECT_EQ(boxes.Records()[0].caption, L"错误");
        // The mask leaves just the icon bits, so the box's buttons do not matter here.
        EXPECT_EQ(boxes.Records()[0].flags & MB_ICONMASK, UINT(MB_ICONERROR));
        EXPECT_TRUE(IsWindowVisible(dlg.Handle()));
        EXPECT_FALSE(PasswordAccepted);
        SetWindowTextW(dlg.EdtWritePswInput.Handle(), L"改123");
        SendMessageW(dlg.BtnOK.Handle(), BM_CLICK, 0, 0);
        EXPECT_FALSE(IsWindowVisible(dlg.Handle()));
    });
    EXPECT_TRUE(AskProjectPassword(nullptr, PasswordKind::Modification, p.path));
    EXPECT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].title, L"修改该项目文件需要验证密码！");

    // Closed without a match: refused.
    driver.QueueForm([](ui::Form& f) {
        // The previous dialog ended with an accepted password, so the refusal also shows that its
        // result is not carried over to the next one.
        auto& dlg = static_cast<TPasswordFrm&>(f);
        SetWindowTextW(dlg.EdtWritePswInput.Handle(), L"改123");
        SendMessageW(dlg.BtnOK.Handle(), BM_CLICK, 0, 0);
        EXPECT_TRUE(IsWindowVisible(dlg.Handle()));
        SendMessageW(dlg.Handle(), WM_CLOSE, 0, 0);
    });
    EXPECT_FALSE(AskProjectPassword(nullptr, PasswordKind::Run, p.path));
}

TEST(PasswordDialog, LegacyPlainTextIsAcceptedAndReplacedWhenSetAgain) {
    Project p;
    // Without the marker in front, the column is read as plain text.
    p.SetRaw(L"WritePassword", L"abc 旧");
    ui::ScopedDialogRecorder boxes;
    ui::ScopedModalDriver driver;
    driver.QueueForm([](ui::Form& f) {
        auto& dlg = static_cast<TPasswordFrm&>(f);
        SetWindowTextW(dlg.EdtWritePswInput.Handle(), L"abc 旧");
        SendMessageW(dlg.BtnOK.Handle(), BM_CLICK, 0, 0);
    });
    EXPECT_TRUE(AskProjectPassword(nullptr, PasswordKind::Modification, p.path));
    EXPECT_TRUE(boxes.Records().empty());

    // Setting the same text again replaces the plain column with the hashed form, and the password
    // still matches.
    SetProjectPassword(p.path, PasswordKind::Modification, L"abc 旧");
    EXPECT_EQ(p.Raw(L"WritePassword").rfind(kStoredPasswordMarker, 0), 0u);
    EXPECT_TRUE(CheckProjectPassword(p.path, PasswordKind::Modification, L"abc 旧"));
}

// Enter in the password edit is the default button's click.
TEST(PasswordDialog, EnterChecksThePassword) {
    Project p;
    p.SetRaw(L"ReadPassword", L"x");
    TPasswordFrm dlg(PasswordKind::Run, p.path);
    // Shown without a modal loop, so the test goes on at once and needs no driver.
    dlg.Show();
    SetWindowTextW(dlg.EdtWritePswInput.Handle(), L"x");
    // The key goes through ui::DispatchOne as it would from a message loop, rather than straight
    // to the edit's window procedure. The last field is a repeat count of 1.
    MSG m{dlg.EdtWritePswInput.Handle(), WM_KEYDOWN, VK_RETURN, 1};
    ui::DispatchOne(m);
    EXPECT_TRUE(PasswordAccepted);
    EXPECT_FALSE(IsWindowVisible(dlg.Handle()));
}
