#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "BrevError.h"
#include "ExportGuard.h"
#include "MessageBox.h"
#include "TestSupport.h"

namespace {

struct Thrown {
    const char* name;
    std::function<void()> raise;
    std::wstring text; // what the boundary reports
};

const Thrown kThrown[] = {
    {"BrevError", [] { throw BrevError(L"无法打开数据库"); }, L"无法打开数据库"},
    {"std::runtime_error", [] { throw std::runtime_error("bad state"); }, L"bad state"},
    {"std::bad_alloc", [] { throw std::bad_alloc(); }, L"Out of memory"},
    {"int", [] { throw 42; }, L"Unknown error"},
};

// Every kind of boundary turns every kind of exception into its own failure and the text.
TEST(ExportGuard, EveryExceptionBecomesTheEntryPointsFailure) {
    for (const auto& t : kThrown) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(GuardExport([&] { t.raise(); }), E_FAIL);
        EXPECT_EQ(TakeErrorInfo(), t.text);

        EXPECT_FALSE(GuardExport(false, [&] {
            t.raise();
            return true;
        }));
        EXPECT_EQ(TakeErrorInfo(), t.text);

        EXPECT_STREQ(GuardExport(L"", [&] {
            t.raise();
            return L"never";
        }), L"");
        EXPECT_EQ(TakeErrorInfo(), t.text);

        IUnknown* none = GuardExport(static_cast<IUnknown*>(nullptr), [&]() -> IUnknown* {
            t.raise();
            return nullptr;
        });
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(TakeErrorInfo(), t.text);

        ui::ScopedDialogRecorder boxes;
        GuardExportShown(L"压缩文件时出现内部错误:", [&] { t.raise(); });
        ASSERT_EQ(boxes.Records().size(), 1u);
        EXPECT_EQ(boxes.Records()[0].text, L"压缩文件时出现内部错误:\r\n" + t.text);
        EXPECT_EQ(boxes.Records()[0].caption, L"错误");
        EXPECT_EQ(boxes.Records()[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
    }
}

// A call that succeeds returns its result and leaves no error from an earlier call behind,
// so a Boolean entry point's False is told apart from its failure.
TEST(ExportGuard, SuccessClearsAnEarlierFailure) {
    EXPECT_EQ(GuardExport([] { throw BrevError(L"first"); }), E_FAIL);
    EXPECT_EQ(GuardExport([] {}), S_OK);
    EXPECT_EQ(TakeErrorInfo(), L"(none)");

    GuardExport(0, []() -> int { throw BrevError(L"second"); });
    EXPECT_EQ(GuardExport(-1, [] { return 7; }), 7);
    EXPECT_EQ(TakeErrorInfo(), L"(none)");

    ui::ScopedDialogRecorder boxes;
    GuardExportShown(L"x", [] {});
    EXPECT_TRUE(boxes.Records().empty());
}

// A box hook that itself fails must not let the exception out either.
TEST(ExportGuard, AFailingBoxStaysInside) {
    ui::DialogHook previous = ui::SetDialogHook([](const ui::DialogRecord&) -> int { throw std::runtime_error("hook"); });
    EXPECT_NO_THROW(GuardExportShown(L"x", [] { throw BrevError(L"y"); }));
    ui::SetDialogHook(std::move(previous));
}

} // namespace
