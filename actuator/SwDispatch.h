#pragma once
// The SolidWorks calls of a project run, late-bound on the application and its documents.
#include <memory>
#include <string>
#include <vector>

#include "OleAuto.h"
#include "SwModelDoc.h"

// An open model document.
class SwDocument : public SwModelDoc {
public:
    explicit SwDocument(ole::Dispatch doc) : doc_(std::move(doc)) {}

    void ClearSelection2() override;
    void SelectByID2(const std::wstring& name, const std::wstring& type) override;
    void EditSuppress2() override;
    void EditUnsuppress2() override;
    void CompConfigProperties4(const std::wstring& config) override;
    DimensionSet SetDimensionValue(const std::wstring& fullName, const std::wstring& value) override;
    void DeleteCustomInfo2(const std::wstring& config, const std::wstring& field) override;
    void AddCustomInfo3(const std::wstring& config, const std::wstring& field, const std::wstring& value) override;
    void SetCustomInfo2(const std::wstring& config, const std::wstring& field, const std::wstring& value) override;
    void ShowConfiguration2(const std::wstring& config) override;
    void ForceRebuild3(bool topOnly);
    // Errors and warnings of the save are not examined.
    void Save3(long options);

private:
    ole::Dispatch doc_;
};

class SwApplication {
public:
    // The running SolidWorks, or a new one; throws BrevError when neither can be had.
    static std::unique_ptr<SwApplication> Attach();
    explicit SwApplication(ole::Dispatch app) : app_(std::move(app)) {}

    void SetVisible(bool visible);
    // The documents in memory that have changes not yet saved (GetSaveFlag): their paths, or
    // titles for documents never saved.
    std::vector<std::wstring> UnsavedDocuments();
    void CloseAllDocuments(bool includeUnsaved);
    void ReplaceReferencedDocument(const std::wstring& referencing, const std::wstring& oldRef,
                                   const std::wstring& newRef);
    // Flat list of name and path pairs.
    std::vector<std::wstring> GetDocumentDependencies2(const std::wstring& doc, bool traverse, bool search,
                                                       bool readOnlyInfo);
    // Null when SolidWorks gives no document; `errors` receives the open's error value.
    std::unique_ptr<SwDocument> OpenDoc6(const std::wstring& path, long type, long options,
                                         const std::wstring& config, long& errors);
    void CloseDoc(const std::wstring& name);

private:
    ole::Dispatch app_;
};
