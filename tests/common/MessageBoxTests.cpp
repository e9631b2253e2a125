/*
 * Checks that the ui box functions report to a ScopedDialogRecorder while one is alive. The
 * recorder keeps text, caption and flags of each box in call order and supplies the answers to
 * questions.
 */
#include <gtest/gtest.h>

#include "MessageBox.h"

TEST(MessageBoxSeam, RecordsAndAnswersWithTheSuiteCaptions) {
    ui::ScopedDialogRecorder rec(IDNO);
    // A queued answer serves one box. The first question takes IDYES, the second falls back to the
    // recorder's own IDNO.
    rec.QueueAnswer(IDYES);
    EXPECT_TRUE(ui::AskYesNo(nullptr, L"继续吗？"));
    EXPECT_FALSE(ui::AskYesNo(nullptr, L"再问 "));
    ui::ShowInfo(nullptr, L"i");
    ui::ShowWarning(nullptr, L"w");
    ui::ShowError(nullptr, L"e");

    const auto& r = rec.Records();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].caption, L"询问");
    EXPECT_EQ(r[0].flags, UINT(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(r[1].text, L"再问 "); // trailing blanks belong to the text
    EXPECT_EQ(r[2].caption, L"信息");
    EXPECT_EQ(r[2].flags & MB_ICONMASK, UINT(MB_ICONINFORMATION));
    EXPECT_EQ(r[3].caption, L"警告");
    EXPECT_EQ(r[3].flags & MB_ICONMASK, UINT(MB_ICONWARNING));
    EXPECT_EQ(r[4].caption, L"错误");
    EXPECT_EQ(r[4].flags & MB_ICONMASK, UINT(MB_ICONERROR));
}

TEST(MessageBoxSeam, RecordersNest) {
    ui::ScopedDialogRecorder outer;
    {
        ui::ScopedDialogRecorder inner;
        ui::ShowInfo(nullptr, L"inner");
        EXPECT_EQ(inner.Records().size(), 1u);
    }
    // With inner gone, recording returns to outer, which never saw the first box.
    ui::ShowInfo(nullptr, L"outer");
    ASSERT_EQ(outer.Records().size(), 1u);
    EXPECT_EQ(outer.Records()[0].text, L"outer");
}
