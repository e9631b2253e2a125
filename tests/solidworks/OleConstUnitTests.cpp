/*
 * Checks three OLE helpers: the test for a nil object, the lookup of an object by ProgID, and the
 * reading of custom property names straight from a file. The property tests write files into a
 * temporary folder, so the reader meets plain text, a folder, an empty path, fixture documents and
 * a bare compound file.
 */
#include <gtest/gtest.h>

#include <objbase.h>

#include "OleConstUnit.h"
#include "SwStubSupport.h"
#include "TestSupport.h"

TEST(OleConstUnit, IsNilDispatchOnlyForAnObjectReferenceThatIsNil) {
    ole::Dispatch nothing;
    ClearInterface(nothing);
    ole::Variant someObject = ole::Variant::Array({}); // any non-object content
    struct Case {
        const char* what;
        ole::Variant v;
        bool nil;
    } cases[] = {
        {"empty", ole::Variant(), false},
        {"nil object", ole::Variant(nothing), true},
        {"number", ole::Variant(0), false},
        {"empty text", ole::Variant(L""), false},
        {"array", someObject, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsNilDispatch(c.v), c.nil) << c.what;

    VARIANT null;
    VariantInit(&null);
    // A null variant is of another type than an object variant holding a null pointer, so it must
    // not count as nil.
    null.vt = VT_NULL;
    EXPECT_FALSE(IsNilDispatch(null));
}

TEST(OleConstUnit, AProgIdThatIsNotRegisteredIsAnError) {
    try {
        GetOrCreateOleObject(L"Brevanto.NoSuchObject");
        FAIL() << "no error";
    } catch (const BrevError& e) {
        // The ProgID has 21 characters and the colon makes 22, so only the prefix is fixed and the
        // system's wording may vary.
        EXPECT_EQ(e.Text().substr(0, 22), L"Brevanto.NoSuchObject:");
    }
}

TEST(OleConstUnit, CustomPropertyNamesOfFilesWithoutPropertiesAreEmpty) {
    TempDir dir;
    WriteFileBytes(dir.File(L"notes.sldprt"), "Material\r\nWeight\r\n");
    EXPECT_EQ(GetDocCustomPropNames(dir.File(L"notes.sldprt")), L"");
    EXPECT_EQ(GetDocCustomPropNames(dir.File(L"missing.sldprt")), L"");
    EXPECT_EQ(GetDocCustomPropNames(dir.Path()), L"");
    EXPECT_EQ(GetDocCustomPropNames(L""), L"");
}

TEST(OleConstUnit, CustomPropertyNamesOfADocumentInTheFilesOrder) {
    TempDir dir;
    swtest::MakeFixtures(dir.Path());
    // Two properties: the part's description and its material, in that order.
    EXPECT_EQ(GetDocCustomPropNames(dir.File(L"Block.sldprt")), L"Description\r\n材料\r\n");
    EXPECT_EQ(GetDocCustomPropNames(dir.File(L"Frame.sldasm")), L"Description\r\nProject\r\n");

    // A compound file without the property set has none.
    ole::ComPtr<IStorage> stg;
    ASSERT_EQ(StgCreateStorageEx(dir.File(L"bare.sldprt").c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                 STGFMT_STORAGE, 0, nullptr, nullptr, IID_IStorage, stg.ReceiveVoid()),
              S_OK);
    // The storage was opened for exclusive use, so it must be released before the reader can open
    // the file.
    stg.Reset();
    EXPECT_EQ(GetDocCustomPropNames(dir.File(L"bare.sldprt")), L"");
}
