/*
 * Turns the document and application calls of a project run into late-bound COM calls on the
 * `ole::Dispatch` each object holds. A run gets a `SwApplication` from `Attach`, opens models
 * through `OpenDoc6` and works on the `SwDocument` that returns. The selection is state kept by
 * SolidWorks, not here, so a call that edits the selected item depends on the `SelectByID2` before
 * it. A refused dimension value is turned into a result; other errors of a call are left to the
 * caller.
 */
#include "SwDispatch.h"

#include "OleConstUnit.h"

void SwDocument::ClearSelection2() { doc_.Call(L"ClearSelection2", true); }

void SwDocument::SelectByID2(const std::wstring& name, const std::wstring& type) {
    ole::Dispatch callout; // Nothing
    // Append is false, so this selection replaces the earlier one and the edit that follows
    // reaches just the named item.
    doc_.Get(L"Extension").Object().Call(L"SelectByID2", name, type, 0.0, 0.0, 0.0, false, 0, callout, 0);
}

void SwDocument::EditSuppress2() { doc_.Call(L"EditSuppress2"); }
void SwDocument::EditUnsuppress2() { doc_.Call(L"EditUnsuppress2"); }

void SwDocument::CompConfigProperties4(const std::wstring& config) {
    // Works on the selected component, so `SelectByID2` has to come first. The last argument is
    // the exclusion from the bill of materials, hence false.
    doc_.Call(L"CompConfigProperties4", 2, 0, true, true, config, false);
}

SwModelDoc::DimensionSet SwDocument::SetDimensionValue(const std::wstring& fullName, const std::wstring& value) {
    // The lookup stays outside the try below: an unknown name gives an empty object and
    // `NoDimension`, while an error of the call itself still reaches the caller.
    ole::Dispatch param = doc_.Call(L"Parameter", fullName).Object();
    if (!param) return DimensionSet::NoDimension;
    // SolidWorks converts the text; a value it cannot take (empty text from a failed
    // rule, a word) must not end the whole run.
    try {
        param.Put(L"Value", value);
    } catch (const BrevError&) {
        return DimensionSet::ValueRefused;
    }
    return DimensionSet::Done;
}

void SwDocument::DeleteCustomInfo2(const std::wstring& config, const std::wstring& field) {
    doc_.Call(L"DeleteCustomInfo2", config, field);
}

void SwDocument::AddCustomInfo3(const std::wstring& config, const std::wstring& field, const std::wstring& value) {
    doc_.Call(L"AddCustomInfo3", config, field, 30, value);
}

void SwDocument::SetCustomInfo2(const std::wstring& config, const std::wstring& field, const std::wstring& value) {
    // `CustomInfo2` is a property with parameters: configuration and field pick the entry, and the
    // last argument is the new value.
    doc_.Put(L"CustomInfo2", config, field, value);
}

void SwDocument::ShowConfiguration2(const std::wstring& config) { doc_.Call(L"ShowConfiguration2", config); }

void SwDocument::ForceRebuild3(bool topOnly) { doc_.Call(L"ForceRebuild3", topOnly); }

void SwDocument::Save3(long options) {
    long errors = 0, warnings = 0;
    // The method takes both numbers by reference, so it needs variables to write to even though
    // they are dropped here.
    doc_.Call(L"Save3", options, ole::Ref(errors), ole::Ref(warnings));
}

std::unique_ptr<SwApplication> SwApplication::Attach() {
    return std::make_unique<SwApplication>(GetOrCreateOleObject(L"SldWorks.Application"));
}

void SwApplication::SetVisible(bool visible) { app_.Put(L"Visible", visible); }

std::vector<std::wstring> SwApplication::UnsavedDocuments() {
    std::vector<std::wstring> names;
    for (const ole::Variant& v : app_.Call(L"GetDocuments").Elements()) {
        ole::Dispatch doc = v.Object();
        // Entries without an object are skipped before the flag is asked for, since the call needs
        // a live document.
        if (!doc || !doc.Call(L"GetSaveFlag").Bool()) continue;
        std::wstring name = doc.Call(L"GetPathName").Text();
        names.push_back(name.empty() ? doc.Call(L"GetTitle").Text() : name);
    }
    return names;
}

void SwApplication::CloseAllDocuments(bool includeUnsaved) { app_.Call(L"CloseAllDocuments", includeUnsaved); }

void SwApplication::ReplaceReferencedDocument(const std::wstring& referencing, const std::wstring& oldRef,
                                              const std::wstring& newRef) {
    app_.Call(L"ReplaceReferencedDocument", referencing, oldRef, newRef);
}

std::vector<std::wstring> SwApplication::GetDocumentDependencies2(const std::wstring& doc, bool traverse, bool search,
                                                                  bool readOnlyInfo) {
    std::vector<std::wstring> items;
    // The order SolidWorks gives is kept, because in the flat list only the position tells a name
    // from a path.
    for (const ole::Variant& v :
         app_.Call(L"GetDocumentDependencies2", doc, traverse, search, readOnlyInfo).Elements())
        items.push_back(v.Text());
    return items;
}

std::unique_ptr<SwDocument> SwApplication::OpenDoc6(const std::wstring& path, long type, long options,
                                                    const std::wstring& config, long& errors) {
    long warnings = 0;
    // Cleared first so that the caller doesn't read a stale value if the call leaves it untouched.
    errors = 0;
    ole::Dispatch doc =
        app_.Call(L"OpenDoc6", path, type, options, config, ole::Ref(errors), ole::Ref(warnings)).Object();
    if (!doc) return nullptr;
    // The reference moves into the wrapper, which holds the document object until it is destroyed;
    // `CloseDoc` is a separate step.
    return std::make_unique<SwDocument>(std::move(doc));
}

void SwApplication::CloseDoc(const std::wstring& name) { app_.Call(L"CloseDoc", name); }
