// A tree entry opened in SolidWorks (the stand-in): the model, then the configuration shown.
#include <gtest/gtest.h>

#include "MessageBox.h"
#include "ProjectFileUnit.h"
#include "SwStubSupport.h"
#include "TestSupport.h"

TEST(OpenAtSolidWorks, OpensPartsAndAssembliesAndShowsTheTaggedConfiguration) {
    TempDir dir;
    swtest::MakeFixtures(dir.Path());
    ASSERT_TRUE(swtest::WaitForStubs(0));
    const std::wstring journal = dir.File(L"journal.txt");
    SetEnvironmentVariableW(L"SWSTUB_JOURNAL", journal.c_str());
    ui::ScopedDialogRecorder boxes;
    // The configuration follows the path in angle brackets: "Block.sldprt<Long>" has to open
    // Block.sldprt and then show "Long". The next entry has no tag, so no ShowConfiguration2 is
    // expected for it.
    OpenAtSolidWorks(nullptr, dir.File(L"Block.sldprt") + L"<Long>");
    OpenAtSolidWorks(nullptr, dir.File(L"Frame.sldasm"));
    // A drawing is expected to cause neither a journalled open nor a message box, even with a tag.
    OpenAtSolidWorks(nullptr, dir.File(L"Frame.slddrw") + L"<Default>");
    OpenAtSolidWorks(nullptr, dir.File(L"Gone.sldprt"));
    SetEnvironmentVariableW(L"SWSTUB_JOURNAL", nullptr);
    ASSERT_TRUE(swtest::WaitForStubs(0));

    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, L"不存在文件：" + dir.File(L"Gone.sldprt"));
    EXPECT_EQ(boxes.Records()[0].caption, L"错误");
    std::vector<std::wstring> calls;
    // Other journal lines are dropped but the order is kept, so the comparison below also checks
    // that opening precedes activating and activating precedes the configuration.
    for (const std::wstring& line : swtest::JournalLines(journal))
        if (line.find(L"OpenDoc6") != std::wstring::npos || line.find(L"ActivateDoc2") != std::wstring::npos ||
            line.find(L"ShowConfiguration2") != std::wstring::npos)
            calls.push_back(line);
    const std::wstring block = dir.File(L"Block.sldprt"), frame = dir.File(L"Frame.sldasm");
    // The second argument of OpenDoc6 is the document type, 1 for the part and 2 for the assembly.
    EXPECT_EQ(calls, (std::vector<std::wstring>{
                         L"SldWorks.OpenDoc6(\"" + block + L"\", 1, 0, \"\", 0, 0)",
                         L"SldWorks.ActivateDoc2(\"" + block + L"\", False, 0)",
                         L"ModelDoc2[Block.sldprt].ShowConfiguration2(\"Long\")",
                         L"SldWorks.OpenDoc6(\"" + frame + L"\", 2, 0, \"\", 0, 0)",
                         L"SldWorks.ActivateDoc2(\"" + frame + L"\", False, 0)",
                     }));
}
