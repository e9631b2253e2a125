#pragma once
// The stand-in's session (the documents it holds in memory) and its application object.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "StubDispatch.h"
#include "StubModel.h"

namespace swstub {

struct Selected {
    std::string kind; // COMPONENT, BODYFEATURE, FTRFOLDER, COMPPATTERN
    std::wstring name;
};

struct Document {
    std::wstring path;
    Json model;
    Json saved; // the model as its file holds it: a document whose model differs has unsaved changes
    int type = kNoDoc;
    bool userOpened = false; // opened by the caller, not only loaded as a component's model
    bool readOnly = false;
    std::vector<Selected> selection;
    std::wstring activeSheet;
};
using DocPtr = std::shared_ptr<Document>;

class Session {
public:
    DocPtr FindPath(const std::wstring& path) const;
    // By full path, file name or title (the file name without extension).
    DocPtr FindName(const std::wstring& name) const;
    // The loaded document of path, or the document read from it with the models of its
    // components; throws FileError.
    DocPtr Load(const std::wstring& path);
    // The model of a component entry of owner; null when its file is missing or unreadable.
    DocPtr ComponentModel(const Document& owner, const Json& entry);
    void Close(const DocPtr& doc);
    void CloseAll();
    // The document now lives at newPath: loaded documents that referenced it follow it.
    void Renamed(Document& doc, const std::wstring& newPath);

    std::vector<DocPtr> docs;
    DocPtr active;
    bool visible = false;
    std::map<long, long> preferences;

private:
    void LoadComponents(const DocPtr& doc);
    void Collect(); // drops component models that no open document needs
};

Session& TheSession();

// Makes each reference of the model (components, referenced documents) the full path where it
// is found from ownerPath: what SolidWorks stores when it saves a document.
void AnchorReferences(Json& model, const std::wstring& ownerPath);
// Replaces the references to oldRef (components and referenced documents) by newRef;
// returns how many it replaced.
int ReplaceReferences(Json& model, const std::wstring& ownerPath, const std::wstring& oldRef, const std::wstring& newRef);

// Every member that the suite calls on SldWorks.Application and on what it hands out.
class SldWorksObject : public StubObject {
protected:
    const std::vector<Member>& Members() const override;
    ole::Variant Call(size_t member, const Args& args, bool put) override;
    std::wstring JournalName() const override { return L"SldWorks"; }
    bool AnswersInterface(REFIID iid) const override;
};

// Ends the server's message loop (ExitApp).
void RequestExit();

} // namespace swstub
