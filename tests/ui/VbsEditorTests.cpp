/*
 * Drives a VBS formula editor inside a shown form and checks the text, colours, menus and
 * notifications that result. Most cases put text in, place the selection, run a command and read
 * the text back. Commands run directly as actions, from the menu bar or through the context menu;
 * for the two menu routes the choice is queued first, because the menu is opened and answered
 * within one call. Selection offsets count a line break as one character, while Text() gives it
 * back as CR LF. The tokenizer is also tested alone, on plain strings without a window.
 */
#include <gtest/gtest.h>

#include <richedit.h>

#include <string>
#include <vector>

#include "Form.h"
#include "Modal.h"
#include "VbsEditor.h"
#include "VbsMemo.h"

using namespace ui;

namespace {

// The editor is a member, so it is destroyed before the Form base it was created on. Pending
// messages are handled in the constructor, so a test does not start with the work queued by
// showing the form.
struct EditorForm : Form {
    TVbsEditor editor;
    EditorForm() {
        Create({.caption = L"公式", .clientSize = {640, 360}});
        editor.Create(*this, {.align = Align::Client});
        Show();
        ProcessMessages();
    }
};

// Posting takes the message through the thread's queue, as real keyboard input would go, and
// pumping at once lets the caller check the effect on return.
void Post(HWND h, UINT msg, WPARAM wp, LPARAM lp = 0) {
    PostMessageW(h, msg, wp, lp);
    ProcessMessages();
}

struct Format {
    COLORREF color;
    bool bold;
};

// The character format the rich edit holds at [start, start + length).
Format FormatAt(TVbsMemo& memo, int start, int length) {
    // EM_GETCHARFORMAT with SCF_SELECTION reports on the current selection, so the range is
    // selected for the query and the earlier selection is put back afterwards.
    CHARRANGE keep = memo.Selection();
    memo.SetSelection(start, length);
    CHARFORMAT2W cf{};
    cf.cbSize = sizeof(cf);
    SendMessageW(memo.EditHandle(), EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    memo.SetSelection(keep.cpMin, keep.cpMax - keep.cpMin);
    // The control clears CFM_COLOR from the mask when the range holds more than one colour, and
    // crTextColor would then not speak for the whole range.
    EXPECT_TRUE(cf.dwMask & CFM_COLOR) << "mixed colours at " << start;
    return {cf.crTextColor, (cf.dwEffects & CFE_BOLD) != 0};
}

// The menu key over the editor: the rich edit hands WM_CONTEXTMENU on to its parent.
void RightClick(TVbsMemo& m) {
    // Windows passes -1 as the position when the menu is asked for from the keyboard. SendMessage
    // returns after the message has been handled, so a choice must be queued before this call.
    SendMessageW(m.EditHandle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m.EditHandle()), -1);
}

} // namespace

TEST(VbsEditorInserts, ReplaceOrWrapTheSelection) {
    EditorForm f;
    TVbsEditor& e = f.editor;
    struct Case {
        Action* action;
        const wchar_t* text;
        // "Result = " fills offsets 0 to 8, so 9, 4 selects Len1 and the function is wrapped round
        // it as Abs(Len1). Length 0 is a bare caret and gives Abs(). An operator replaces the
        // selection instead: in "a b" the selected space at 1 becomes " + ".
        int selStart, selLength;
        const wchar_t* expected;
    } cases[] = {
        {&e.ForVBSABS, L"Result = Len1", 9, 4, L"Result = Abs(Len1)"},
        {&e.ForVBSABS, L"Result = ", 9, 0, L"Result = Abs()"},
        {&e.ForVBSRound, L"Result = x", 9, 1, L"Result = Round(x,)"},
        {&e.ForVBSMid, L"s", 0, 1, L"Mid(s,,)"},
        {&e.ForVBSStringJoin, L"a", 1, 0, L"a & "},
        {&e.ForAdd, L"a b", 1, 1, L"a + b"},
        {&e.ForVbsDayuDengyu, L"ab", 1, 0, L"a >= b"},
        {&e.ForVBSPi, L"", 0, 0, L"Pi"},
        {&e.SldSuppress, L"Result = ", 9, 0, L"Result = Suppress"},
        {&e.SldUnSuppress, L"", 0, 0, L"UnSuppress"},
        {&e.SldConfig, L"Result = ", 9, 0, L"Result = CompConfig(\"\")"},
    };
    for (const Case& c : cases) {
        e.SetText(c.text);
        e.Memo().SetSelection(c.selStart, c.selLength);
        EXPECT_TRUE(c.action->Execute());
        EXPECT_EQ(e.Text(), c.expected) << c.action->Caption();
    }
    // The caption shows a full-width ampersand; the text gets the ASCII one.
    EXPECT_EQ(e.ForVBSStringJoin.Caption(), L"字符串连接 ＆ &");
    EXPECT_EQ(e.Text().find(L'＆'), std::wstring::npos);
}

TEST(VbsEditorInserts, SkeletonsAreWholeLinesEndingWithCrLf) {
    EditorForm f;
    TVbsEditor& e = f.editor;
    struct Case {
        Action* action;
        const wchar_t* expected;
    } cases[] = {
        {&e.ForVBSIfThenElse, L"If  Then\r\n\r\nElse\r\n\r\nEnd If\r\n"},
        {&e.ForVBSSelectCase, L"Select Case\r\n\r\nCase\r\n\r\nCase Else\r\n\r\nEnd Select\r\n"},
        {&e.ForVBSForNext, L"For I=0 To J\r\n\r\nNext\r\n"},
        {&e.ForVBSDoLoop, L"Do \r\n\r\nLoop\r\n"},
        {&e.ForVBSWhileWend, L"While \r\n\r\nWend\r\n"},
    };
    for (const Case& c : cases) {
        e.Clear();
        EXPECT_TRUE(c.action->Execute());
        EXPECT_EQ(e.Text(), c.expected) << c.action->Caption();
    }
    // Inserted between two lines, the skeleton keeps them apart.
    e.SetText(L"A = 1\r\nB = 2\r\n");
    // "A = 1" fills 0 to 4 and its break is 5, so 6 is the start of "B = 2". The skeleton's own
    // closing line break leaves "B = 2" on a separate line.
    e.Memo().SetSelection(6, 0);
    e.ForVBSForNext.Execute();
    EXPECT_EQ(e.Lines(), (std::vector<std::wstring>{L"A = 1", L"For I=0 To J", L"", L"Next", L"B = 2"}));
}

TEST(VbsEditorInserts, SolidWorksCommandsCanBeSwitchedOff) {
    EditorForm f;
    TVbsEditor& e = f.editor;
    EXPECT_TRUE(e.SldSuppressEnable());
    EXPECT_TRUE(e.SldUnSuppressEnable());
    EXPECT_TRUE(e.SldConfigEnable());
    e.SetSldConfigEnable(false);
    e.SetText(L"Result = ");
    e.Memo().SetSelection(9, 0);
    EXPECT_FALSE(e.SldConfig.Execute());
    EXPECT_EQ(e.Text(), L"Result = ");

    // The bar's last menu shows it disabled, the other two enabled.
    MenuBar& bar = e.MenuBar();
    ASSERT_EQ(bar.MenuCount(), 8);
    EXPECT_EQ(bar.Caption(7), L"SolidWorks &");
    HMENU m = bar.Menu(7).Root().BuildPopup();
    // GetMenuState returns -1 for a missing item, which the mask test would take for greyed, so
    // the count is settled first.
    ASSERT_EQ(GetMenuItemCount(m), 3);
    EXPECT_FALSE(GetMenuState(m, 0, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(m, 1, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(m, 2, MF_BYPOSITION) & MF_GRAYED);
    // Windows destroys a menu along with a window only if it is assigned to one, so this
    // free-standing popup is released here.
    DestroyMenu(m);

    // Chosen from the menu it does nothing either.
    ScopedModalDriver driver;
    driver.QueueChoice(L"配置零部件 &");
    bar.DropDown(7);
    EXPECT_EQ(e.Text(), L"Result = ");
    // The refused choice left the text and caret alone, so this insert lands at offset 9, after
    // "Result = ".
    driver.QueueChoice(L"压缩 &");
    bar.DropDown(7);
    EXPECT_EQ(e.Text(), L"Result = Suppress");
}

TEST(VbsEditorInserts, MenusHoldTheCommandsInOrder) {
    EditorForm f;
    MenuBar& bar = f.editor.MenuBar();
    std::vector<std::wstring> captions;
    for (int i = 0; i < bar.MenuCount(); ++i) captions.push_back(bar.Caption(i));
    EXPECT_EQ(captions, (std::vector<std::wstring>{L"算术运算&", L"比较运算&", L"逻辑运算&", L"函数&", L"常数&", L"语句&",
                                                  L"其他&", L"SolidWorks &"}));
    const auto& functions = bar.Menu(3).Root().Items();
    ASSERT_EQ(functions.size(), 6u);
    EXPECT_EQ(functions[0]->Caption(), L"三角函数&");
    EXPECT_EQ(functions[0]->Items().size(), 7u);
    EXPECT_EQ(functions[0]->Items()[3]->Caption(), L"余切 Cotan()");
    EXPECT_EQ(functions[4]->Caption(), L"四舍五入 Round(,) &");
}

TEST(VbsEditorText, SettingTextOrLinesFiresOnChange) {
    EditorForm f;
    TVbsEditor& e = f.editor;
    int changes = 0;
    e.OnChange = [&] { ++changes; };
    e.SetText(L"Result = 1");
    // One notification is expected per SetText, although new text is also coloured. The counter is
    // not reset, so a stray call here fails the later steps too.
    EXPECT_EQ(changes, 1);
    e.SetLines({L"Dim a", L"Result = a"});
    EXPECT_EQ(changes, 2);
    // Text() closes the last line with CR LF as well, yet Lines() reports no empty third line for
    // it.
    EXPECT_EQ(e.Text(), L"Dim a\r\nResult = a\r\n");
    EXPECT_EQ(e.Lines(), (std::vector<std::wstring>{L"Dim a", L"Result = a"}));
    // Typing changes it too.
    Post(e.Memo().EditHandle(), WM_CHAR, L'x');
    EXPECT_EQ(changes, 3);
    // So do the inserts.
    e.ForAdd.Execute();
    EXPECT_EQ(changes, 4);
}

TEST(VbsEditorText, ColoursOfTheTokenClasses) {
    EditorForm f;
    TVbsMemo& m = f.editor.Memo();
    //                 0         1         2         3
    //                 0123456789012345678901234567890123456
    m.SetText(L"If Len1 = 12.5 Then s = \"长度\" ' note\r\nRem all\r\n");
    struct Case {
        // The first line is 35 characters long, 0 to 34, and its break is 35, so Rem starts at 36.
        // The string's range 24, 4 takes in both quotes.
        int start, length;
        COLORREF color;
        bool bold;
    } cases[] = {
        {0, 2, RGB(0, 0, 255), false},    // reserved word
        {3, 4, RGB(0, 0, 0), false},      // identifier
        {8, 1, RGB(255, 0, 0), false},    // symbol
        {10, 4, RGB(128, 0, 128), true},  // number
        {15, 4, RGB(0, 0, 255), false},   // reserved word
        {24, 4, RGB(255, 0, 255), false}, // string
        {29, 6, RGB(0, 128, 0), false},   // comment
        {36, 7, RGB(0, 128, 0), false},   // Rem comment (a line break counts one)
    };
    for (const Case& c : cases) {
        Format got = FormatAt(m, c.start, c.length);
        EXPECT_EQ(got.color, c.color) << "at " << c.start;
        EXPECT_EQ(got.bold, c.bold) << "at " << c.start;
    }
    // Typing recolours: a number typed after a name is still part of the name.
    m.SetSelection(7, 0);
    // Len1 covers 3 to 6, so the 9 typed at 7 makes Len19, five characters from 3. Read as a
    // number, the 9 would be purple and the range mixed.
    Post(m.EditHandle(), WM_CHAR, L'9');
    EXPECT_EQ(FormatAt(m, 3, 5).color, RGB(0, 0, 0));
}

TEST(VbsTokens, StringsCommentsAndNumbers) {
    struct Case {
        const wchar_t* text;
        // Blanks give no token. A doubled quote stays inside its string, & is a symbol alone but
        // opens a number in &HFF, and Remark is a name although it begins with Rem. CR ends a
        // comment as it ends an open string.
        std::vector<VbsToken> kinds;
    } cases[] = {
        {L"s = \"a\"\"b\" & x", {VbsToken::Identifier, VbsToken::Symbol, VbsToken::String, VbsToken::Symbol,
                                 VbsToken::Identifier}},
        {L"\"open\rx", {VbsToken::String, VbsToken::Identifier}}, // a string ends with its line
        {L"x = &HFF + 1e3", {VbsToken::Identifier, VbsToken::Symbol, VbsToken::Number, VbsToken::Symbol, VbsToken::Number}},
        {L"Remark = 1", {VbsToken::Identifier, VbsToken::Symbol, VbsToken::Number}},
        {L"REM x\rEnd", {VbsToken::Comment, VbsToken::Reserved}},
        {L"a.b", {VbsToken::Identifier, VbsToken::Symbol, VbsToken::Identifier}},
    };
    for (const Case& c : cases) {
        std::vector<VbsToken> kinds;
        for (const VbsTokenSpan& t : VbsTokens(c.text)) kinds.push_back(t.kind);
        EXPECT_EQ(kinds, c.kinds) << std::wstring(c.text).size();
    }
}

TEST(VbsMemoEditing, GutterHasTwoDigitsUntilTheHundredthLine) {
    EditorForm f;
    TVbsMemo& m = f.editor.Memo();
    m.SetText(L"a\r\nb\r\nc\r\n");
    EXPECT_EQ(m.GutterDigits(), 2);
    int twoDigits = m.GutterWidth();
    RECT edit;
    GetWindowRect(m.EditHandle(), &edit);
    // GetWindowRect answers in screen coordinates; the rectangle is mapped as two points into the
    // memo's client area to be comparable with the gutter width.
    MapWindowPoints(nullptr, m.Handle(), reinterpret_cast<POINT*>(&edit), 2);
    EXPECT_EQ(edit.left, twoDigits); // the text starts right of the numbers
    std::wstring many;
    for (int i = 0; i < 120; ++i) many += L"x = " + std::to_wstring(i) + L"\r\n";
    m.SetText(many);
    EXPECT_EQ(m.GutterDigits(), 3);
    EXPECT_GT(m.GutterWidth(), twoDigits);
}

TEST(VbsMemoEditing, TabInsertsATabAndKeepsTheFocus) {
    EditorForm f;
    TVbsMemo& m = f.editor.Memo();
    m.SetText(L"If a Then\r\nb\r\n");
    m.SetFocusToEditor();
    // "If a Then" fills 0 to 8 and its break is 9, so 10 is the start of the second line, where
    // the tab is expected.
    m.SetSelection(10, 0);
    Post(m.EditHandle(), WM_KEYDOWN, VK_TAB, 1);
    EXPECT_EQ(f.editor.Text(), L"If a Then\r\n\tb\r\n");
    EXPECT_EQ(GetFocus(), m.EditHandle());
}

TEST(VbsMemoEditing, ContextMenuHasTheSixCommands) {
    EditorForm f;
    TVbsMemo& m = f.editor.Memo();
    m.SetText(L"Result = 1");
    ScopedModalDriver driver;
    driver.QueueChoice(L"全选(&A)");
    RightClick(m);
    ASSERT_EQ(driver.Records().size(), 1u);
    // Separators are recorded as "-", so six commands make eight entries.
    EXPECT_EQ(driver.Records()[0].items, (std::vector<std::wstring>{L"撤销(&U)", L"-", L"剪切(&T)", L"复制(&C)", L"粘贴(&P)",
                                                                   L"删除(&D)", L"-", L"全选(&A)"}));
    EXPECT_EQ(m.SelText(), L"Result = 1");

    // Delete works on the selection that the select-all step has just left, so the order of these
    // steps matters.
    driver.QueueChoice(L"删除(&D)");
    RightClick(m);
    EXPECT_EQ(f.editor.Text(), L"");
    // Undo brings the text back; the colouring left nothing of its own to undo.
    driver.QueueChoice(L"撤销(&U)");
    RightClick(m);
    EXPECT_EQ(f.editor.Text(), L"Result = 1");

    // Copy and paste go through the clipboard as plain text.
    m.SetSelection(9, 1);
    driver.QueueChoice(L"复制(&C)");
    RightClick(m);
    // The copied digit is still selected; moving the caret to the end makes the paste append a
    // second 1 instead of replacing the first.
    m.SetSelection(10, 0);
    driver.QueueChoice(L"粘贴(&P)");
    RightClick(m);
    EXPECT_EQ(f.editor.Text(), L"Result = 11");
    // Both digits are read as one range, so a pasted digit with a colour of its own fails as well.
    EXPECT_EQ(FormatAt(m, 9, 2).color, RGB(128, 0, 128));
}

TEST(VbsMemoEditing, DisabledEditorTakesNoInserts) {
    EditorForm f;
    f.editor.SetText(L"a");
    f.editor.SetEnabled(false);
    // The caret is placed while the editor is disabled and still holds once it is enabled, so the
    // second insert follows the a.
    f.editor.Memo().SetSelection(1, 0);
    f.editor.ForAdd.Execute();
    EXPECT_EQ(f.editor.Text(), L"a");
    f.editor.SetEnabled(true);
    f.editor.ForAdd.Execute();
    EXPECT_EQ(f.editor.Text(), L"a + ");
}
