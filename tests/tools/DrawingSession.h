#pragma once
// What the tests of the batch drawing tools share: a folder of stand-in drawings, the user's
// configuration database as a copy of the seed, and the stand-in's journal.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OleAuto.h"
#include "SwStubSupport.h"
#include "TestSupport.h"

namespace tooltest {

using swtest::Json;

// A drawing model with one sheet per paper size given.
Json DrawingModel(const std::vector<long>& paperSizes);

class DrawingSession : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes `name` (a path below the folder) from a model; returns its full path.
    std::wstring MakeDrawingFrom(const std::wstring& name, const Json& model);
    std::wstring MakeDrawing(const std::wstring& name, const std::vector<long>& paperSizes = {8});
    std::wstring Path(const std::wstring& name) const { return dir.File(name); }
    // An option in the configuration database.
    void SetOption(const std::wstring& name, const std::wstring& text);
    void SetOption(const std::wstring& name, int64_t value);
    void SetOptionBool(const std::wstring& name, bool value);
    // The journal lines that contain `part`.
    std::vector<std::wstring> Calls(const std::wstring& part) const;
    std::vector<std::wstring> Journal() const { return swtest::JournalLines(journal); }

    TempDir dir;
    std::wstring journal;
};

} // namespace tooltest
