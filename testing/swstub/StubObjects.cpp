#include "StubObjects.h"

#include <algorithm>
#include <functional>
#include <set>

#include "StubAddins.h"
#include "StubFailures.h"
#include "StubFaults.h"
#include "StubUnits.h"
#include "SwPublished.h"
#include "commonfunction.h"

namespace swstub {
namespace {

// swComponentSuppressionState_e
constexpr long kSuppressed = 0;
constexpr long kLightweight = 1;
constexpr long kFullyResolved = 2;
// Also the upper bound of the range that SetSuppression and SetSuppression2 accept, so a larger
// state added here changes that check.
constexpr long kFullyLightweight = 4;
// swSaveAsOptions_Copy
constexpr long kSaveAsCopy = 2;
// swOpenDocOptions_ReadOnly
constexpr long kOpenReadOnly = 2;
// swFileLoadWarning_AlreadyOpen
constexpr long kAlreadyOpenWarning = 128;
// swDwgTemplateCustom, swDwgTemplateNone
constexpr long kTemplateCustom = 12;

std::string U8(const std::wstring& w) { return WideToUtf8(w); }

// Null when the key is missing or obj is not an object. The pointer leads into obj: ordered_json
// keeps members in a vector, so adding another member to obj can move them and leave the pointer
// dangling.
Json* Child(Json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// The array under key, created when missing.
Json& ArrayOf(Json& obj, const char* key) {
    // operator[] inserts null for a missing key; the next line turns that, or a value of another
    // kind, into an empty array. Callers can therefore search or append without a check. The
    // reference lasts until obj gets another member.
    Json& a = obj[key];
    if (!a.is_array()) a = Json::array();
    return a;
}

// An entry without a numeric "suppression" counts as fully resolved, so a model has to name the
// state just for components in another one.
long Suppression(const Json& entry) {
    auto it = entry.find("suppression");
    return it != entry.end() && it->is_number() ? it->get<long>() : kFullyResolved;
}

// A missing member and one that is not a boolean both read as false; a number 1 is not taken for
// true.
bool Flag(const Json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

// Takes the stored name first, then the first configuration in the list, then "Default". A drawing
// with neither gives an empty name. Nothing is written back, so asking does not change the model.
std::wstring ActiveConfiguration(const Document& d) {
    std::wstring name = Str(d.model, "activeConfiguration");
    if (!name.empty()) return name;
    auto it = d.model.find("configurations");
    if (it != d.model.end() && it->is_array() && !it->empty()) return Str((*it)[0], "name");
    return d.type == kDrawing ? std::wstring() : L"Default";
}

// The property list of a configuration, or of the document itself for the empty name;
// null when there is no such configuration.
Json* PropertyList(Document& d, const std::wstring& config) {
    // The "properties" array is created when missing, here and for a configuration below. A null
    // result thus means an unknown configuration, not an empty list.
    if (config.empty()) return &ArrayOf(d.model, "properties");
    Json* configs = Child(d.model, "configurations");
    Json* c = configs ? FindNamed(*configs, config) : nullptr;
    return c ? &ArrayOf(*c, "properties") : nullptr;
}

// "name" or "name@<this document's title>": the name part, empty when the title differs.
std::wstring LocalName(const Document& d, const std::wstring& selectName) {
    size_t at = selectName.find(L'@');
    if (at == std::wstring::npos) return selectName;
    std::wstring owner = selectName.substr(at + 1);
    return SameText(owner, StemOf(d.path)) || SameText(owner, FileNameOf(d.path)) ? selectName.substr(0, at)
                                                                                     : std::wstring();
}

// "Bracket-1/Plate-1", also in the selection form "Bracket-1@Frame/Plate-1@Bracket".
std::vector<std::wstring> ComponentPath(const std::wstring& name) {
    // For "Bracket-1@Frame/Plate-1@Bracket" the slash is at 15: the first piece is
    // "Bracket-1@Frame", cut at its '@' to "Bracket-1". The search goes on at 16 and the last
    // piece gives "Plate-1". A piece without '@' is kept whole, since substr takes npos as the
    // rest of the text.
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (true) {
        size_t slash = name.find(L'/', start);
        std::wstring piece = name.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start);
        parts.push_back(piece.substr(0, piece.find(L'@')));
        if (slash == std::wstring::npos) break;
        start = slash + 1;
    }
    return parts;
}

// Gives at least one part, the whole text when sep does not occur. Adjacent separators give empty
// parts, so the number of parts is the number of separators plus one; Parameter relies on that
// count.
std::vector<std::wstring> SplitAt(const std::wstring& s, wchar_t sep) {
    std::vector<std::wstring> parts;
    size_t start = 0, at;
    while ((at = s.find(sep, start)) != std::wstring::npos) {
        parts.push_back(s.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(s.substr(start));
    return parts;
}

// Stored references of a model: its components' files and its referenced documents.
std::vector<std::wstring> StoredReferences(const Json& model) {
    // Components come before other references, each group in its stored order. Duplicates are
    // dropped by comparing the stored text, so two spellings that lead to the same file both stay;
    // Dependencies removes those after resolving them.
    std::vector<std::wstring> refs;
    auto add = [&](const std::wstring& r) {
        if (!r.empty() && std::none_of(refs.begin(), refs.end(), [&](const std::wstring& x) { return SameText(x, r); }))
            refs.push_back(r);
    };
    if (auto it = model.find("components"); it != model.end() && it->is_array())
        for (const auto& c : *it) add(Str(c, "path"));
    if (auto it = model.find("references"); it != model.end() && it->is_array())
        for (const auto& r : *it)
            if (r.is_string()) add(Utf8ToWide(r.get<std::string>()));
    return refs;
}

// ---------------------------------------------------------------- objects

class DocObject;
// Declared ahead because ComponentObject hands out documents, while DocObject is defined after the
// classes it creates itself.
ole::Variant NewDoc(const DocPtr& d);

// One dimension, named by its feature and its own name. Nothing in the JSON is cached, so the
// object sees values set through other objects and reports an error once the dimension is gone.
class DimensionObject : public StubObject {
public:
    DimensionObject(DocPtr d, std::wstring feature, std::wstring name)
        : doc_(std::move(d)), feature_(std::move(feature)), name_(std::move(name)) {}

protected:
    const std::vector<swstub::Member>& Members() const override {
        static const std::vector<swstub::Member> m = {
            {L"Value", Member::GetPut}, {L"SystemValue", Member::GetPut}, {L"Name", Member::Get},
            {L"FullName", Member::Get}};
        return m;
    }
    ole::Variant Call(size_t m, const Args& a, bool put) override {
        // Looked up before the switch, so even Name and FullName fail when the dimension no longer
        // exists.
        Json& value = Slot();
        switch (m) {
        case 0:
        case 1: {
            a.Expect(0);
            bool system = m == 1;
            if (put) {
                double v = a.ValueDouble();
                // Value is converted with the help of the document's model, SystemValue without
                // it. Reading below uses the matching inverse pair, and both members share the one
                // stored number.
                value = system ? SystemValueToStored(v) : ValueToStored(doc_->model, v);
                return {};
            }
            // A stored value that is not a number reads as 0.0; a put replaces it with a number.
            double stored = value.is_number() ? value.get<double>() : 0.0;
            return ole::Variant(system ? StoredToSystemValue(stored) : StoredToValue(doc_->model, stored));
        }
        case 2: return ole::Variant(name_);
        default: return ole::Variant(name_ + L"@" + feature_);
        }
    }
    std::wstring JournalName() const override { return L"Dimension[" + name_ + L"@" + feature_ + L"]"; }

private:
    // Finds the stored value by feature and dimension name and throws when either is missing. The
    // reference points into the model, so use it within the call and add nothing to the
    // "dimensions" object meanwhile.
    Json& Slot() {
        Json* features = Child(doc_->model, "features");
        Json* f = features ? FindNamed(*features, feature_) : nullptr;
        Json* dims = f ? Child(*f, "dimensions") : nullptr;
        if (!dims || !dims->is_object()) throw DispError{E_FAIL, -1, L"dimension no longer exists"};
        for (auto& [k, v] : dims->items())
            if (SameText(Utf8ToWide(k), name_)) return v;
        throw DispError{E_FAIL, -1, L"dimension no longer exists"};
    }
    DocPtr doc_;
    std::wstring feature_, name_;
};

// A component instance as seen from the top assembly. For Plate-1 inside Bracket-1, owner_ is the
// document of Bracket, entry_ is "Plate-1" and prefix_ is "Bracket-1/", which makes the full name
// "Bracket-1/Plate-1". An empty entry_ marks the root.
class ComponentObject : public StubObject {
public:
    // owner holds the component's entry; the root component has no entry and owner is the assembly.
    ComponentObject(DocPtr owner, std::wstring entry, std::wstring prefix)
        : owner_(std::move(owner)), entry_(std::move(entry)), prefix_(std::move(prefix)) {}

protected:
    const std::vector<swstub::Member>& Members() const override {
        static const std::vector<swstub::Member> m = {
            {L"Name", Member::GetPut},          {L"Name2", Member::GetPut},
            {L"GetChildren", Member::Method},   {L"GetPathName", Member::Method},
            {L"GetModelDoc", Member::Method},   {L"GetModelDoc2", Member::Method},
            {L"IsSuppressed", Member::Method},  {L"GetSuppression", Member::Method},
            {L"SetSuppression", Member::Method}, {L"SetSuppression2", Member::Method},
            {L"ReferencedConfiguration", Member::GetPut}, {L"ExcludeFromBOM", Member::GetPut},
            {L"IsRoot", Member::Method}};
        return m;
    }

    ole::Variant Call(size_t m, const Args& a, bool put) override {
        Session& s = TheSession();
        // Null for the root and otherwise a valid entry, since Entry throws when it finds none.
        // The cases below must test root before they use e.
        Json* e = Entry();
        bool root = entry_.empty();
        switch (m) {
        case 0:
        case 1:
            a.Expect(0);
            if (put) {
                // The root has no entry to write to, so a new name is accepted and ignored.
                if (root) return {};
                std::wstring name = a.ValueText();
                (*e)["name"] = U8(name);
                // The object finds its entry by this name, so it has to follow the rename or the
                // next call would fail. The put takes the bare instance name, while the get
                // returns it with the prefix.
                entry_ = name;
                return {};
            }
            return ole::Variant(root ? std::wstring() : prefix_ + entry_);
        case 2: { // GetChildren
            a.Expect(0);
            // Loads the component's file if it is not in memory yet; null when it cannot be read,
            // which gives an empty list of children.
            DocPtr model = root ? owner_ : s.ComponentModel(*owner_, *e);
            std::vector<ole::Variant> children;
            if (model && model->type == kAssembly && (root || Suppression(*e) != kSuppressed)) {
                // Below the root the prefix is empty, so children are "Bracket-1" and so on; below
                // Bracket-1 it becomes "Bracket-1/", and one level deeper it grows by that level's
                // name.
                std::wstring prefix = root ? std::wstring() : prefix_ + entry_ + L"/";
                // The child's owner is the subassembly's document, not the top one. A change made
                // through the child lands in that document and shows in every instance of it.
                for (const auto& c : ArrayOf(model->model, "components"))
                    children.push_back(Make<ComponentObject>(model, Str(c, "name"), prefix));
            }
            return ObjectArray(children);
        }
        case 3: // GetPathName
            a.Expect(0);
            // The stored path may be out of date or relative, so the caller gets the place where
            // the file is found from the owner's folder.
            return ole::Variant(root ? owner_->path : ResolveReference(owner_->path, Str(*e, "path")));
        case 4:
        case 5: { // GetModelDoc, GetModelDoc2: nothing for suppressed and lightweight components
            a.Expect(0);
            if (root) return NewDoc(owner_);
            long state = Suppression(*e);
            if (state == kSuppressed || state == kLightweight || state == kFullyLightweight) return Nothing();
            DocPtr model = s.ComponentModel(*owner_, *e);
            return model ? NewDoc(model) : Nothing();
        }
        case 6:
            a.Expect(0);
            // The root counts as not suppressed; testing it first also keeps the null e from being
            // used.
            return ole::Variant(!root && Suppression(*e) == kSuppressed);
        case 7:
            a.Expect(0);
            return ole::Variant(root ? kFullyResolved : Suppression(*e));
        case 8:
        case 9: { // SetSuppression (bool), SetSuppression2 (swSuppressionError_e)
            a.Expect(1);
            long state = a.Int(0);
            // States 0 to 4 are accepted. The root and any other number leave the model unchanged
            // and answer false or 1, depending on which of the two members was called.
            if (root || state < kSuppressed || state > kFullyLightweight)
                return m == 8 ? ole::Variant(false) : ole::Variant(1L);
            (*e)["suppression"] = state;
            // Brings the model into the session at once, as opening the assembly would have done.
            // A null result is ignored: the new state stands even when the file cannot be read.
            if (state != kSuppressed) s.ComponentModel(*owner_, *e);
            return m == 8 ? ole::Variant(true) : ole::Variant(2L); // swSuppressionChangeOk
        }
        case 10: // ReferencedConfiguration
            a.Expect(0);
            // For the root this is the assembly's active configuration. It can be read here but
            // not set; a put does nothing.
            if (root) return put ? ole::Variant() : ole::Variant(ActiveConfiguration(*owner_));
            if (put) {
                (*e)["configuration"] = U8(a.ValueText());
                return {};
            }
            return ole::Variant(Str(*e, "configuration"));
        case 11: // ExcludeFromBOM
            a.Expect(0);
            if (root) return put ? ole::Variant() : ole::Variant(false);
            if (put) {
                (*e)["excludeFromBOM"] = a.ValueBool();
                return {};
            }
            return ole::Variant(Flag(*e, "excludeFromBOM"));
        default:
            a.Expect(0);
            return ole::Variant(root);
        }
    }

    std::wstring JournalName() const override { return L"Component2[" + prefix_ + entry_ + L"]"; }

private:
    // Searches by name on every call, because a pointer kept from an earlier call would dangle
    // after the components array changed. Null stands for the root alone.
    Json* Entry() {
        if (entry_.empty()) return nullptr;
        Json* e = FindNamed(ArrayOf(owner_->model, "components"), entry_);
        if (!e) throw DispError{E_FAIL, -1, L"component no longer exists"};
        return e;
    }
    DocPtr owner_;
    std::wstring entry_, prefix_;
};

// A configuration known by its name. Renaming it through another object leaves name_ here at the
// old text.
class ConfigurationObject : public StubObject {
public:
    ConfigurationObject(DocPtr d, std::wstring name) : doc_(std::move(d)), name_(std::move(name)) {}

protected:
    const std::vector<swstub::Member>& Members() const override {
        static const std::vector<swstub::Member> m = {
            {L"Name", Member::GetPut}, {L"GetRootComponent", Member::Method}, {L"GetRootComponent3", Member::Method}};
        return m;
    }
    ole::Variant Call(size_t m, const Args& a, bool put) override {
        if (m == 0) {
            a.Expect(0);
            if (!put) return ole::Variant(name_);
            std::wstring name = a.ValueText();
            // The entry is renamed first, while name_ still holds the old name that finds it.
            if (Json* c = FindNamed(ArrayOf(doc_->model, "configurations"), name_)) (*c)["name"] = U8(name);
            // An explicitly stored active name must follow the rename. When none is stored and
            // this is the first configuration, ActiveConfiguration already returns the new name,
            // so nothing is written and the renamed one stays active.
            if (SameText(ActiveConfiguration(*doc_), name_)) doc_->model["activeConfiguration"] = U8(name);
            name_ = name;
            return {};
        }
        // GetRootComponent takes no argument and GetRootComponent3 takes one; its value is read
        // below but does not affect the answer.
        a.Expect(m == 1 ? 0 : 1);
        if (m == 2) a.Bool(0);
        // Empty entry and prefix make the root component. Parts and drawings have no component
        // tree and answer Nothing.
        return doc_->type == kAssembly ? Make<ComponentObject>(doc_, std::wstring(), std::wstring()) : Nothing();
    }
    std::wstring JournalName() const override { return L"Configuration[" + name_ + L"]"; }

private:
    DocPtr doc_;
    std::wstring name_;
};

// Custom properties of one configuration, or of the document itself when config_ is empty, as
// PropertyList defines it.
class PropertyManagerObject : public StubObject {
public:
    PropertyManagerObject(DocPtr d, std::wstring config) : doc_(std::move(d)), config_(std::move(config)) {}

protected:
    const std::vector<swstub::Member>& Members() const override {
        static const std::vector<swstub::Member> m = {{L"Get2", Member::Method}};
        return m;
    }
    ole::Variant Call(size_t, const Args& a, bool) override {
        a.Expect(3);
        std::wstring field = a.Text(0);
        // Both stay empty when the configuration or the field is unknown; the caller then gets two
        // empty texts and no error.
        std::wstring value, resolved;
        if (Json* list = PropertyList(*doc_, config_))
            if (Json* p = FindNamed(*list, field)) {
                value = Str(*p, "value");
                // A property without a stored evaluated text resolves to its plain value.
                // CustomInfo2 relies on this when it erases "resolved".
                resolved = p->contains("resolved") ? Str(*p, "resolved") : value;
            }
        // Argument 0 is the field name; 1 and 2 are outputs and are set whether or not the field
        // was found.
        a.SetOutText(1, value);
        a.SetOutText(2, resolved);
        return {};
    }
    std::wstring JournalName() const override {
        return L"CustomPropertyManager[" + FileNameOf(doc_->path) + L":" + config_ + L"]";
    }

private:
    DocPtr doc_;
    std::wstring config_;
};

// One sheet of a drawing, looked up by name on each call, so it shows what SetupSheet4 or
// SetupSheet5 wrote after the object was made.
class SheetObject : public StubObject {
public:
    SheetObject(DocPtr d, std::wstring name) : doc_(std::move(d)), name_(std::move(name)) {}

protected:
    const std::vector<swstub::Member>& Members() const override {
        static const std::vector<swstub::Member> m = {
            {L"GetName", Member::Method}, {L"GetProperties", Member::Method}, {L"GetTemplateName", Member::Method}};
        return m;
    }
    ole::Variant Call(size_t m, const Args& a, bool) override {
        a.Expect(0);
        Json* sheet = FindNamed(ArrayOf(doc_->model, "sheets"), name_);
        if (!sheet) throw DispError{E_FAIL, -1, L"sheet no longer exists"};
        if (m == 0) return ole::Variant(name_);
        if (m == 2) return ole::Variant(Str(*sheet, "format"));
        // A missing or non-numeric member counts as 0.0, so the array below keeps its seven
        // elements and their order. A 1:2 sheet has 1 at index 2 and 2 at index 3; index 4 holds
        // the projection flag as 1 or 0.
        auto num = [&](const char* k) { return sheet->contains(k) && (*sheet)[k].is_number() ? (*sheet)[k].get<double>() : 0.0; };
        return DoubleArray({num("paperSize"), num("templateIn"), num("scale1"), num("scale2"),
                            Flag(*sheet, "firstAngle") ? 1.0 : 0.0, num("width"), num("height")});
    }
    std::wstring JournalName() const override { return L"Sheet[" + name_ + L"]"; }

private:
    DocPtr doc_;
    std::wstring name_;
};

// Selection by name, access to custom properties, and the drafting standard. The selection list
// lives in the Document, so every object made for that document shares it.
class ExtensionObject : public StubObject {
public:
    explicit ExtensionObject(DocPtr d) : doc_(std::move(d)) {}

protected:
    const std::vector<swstub::Member>& Members() const override {
        static const std::vector<swstub::Member> m = {
            {L"SelectByID2", Member::Method}, {L"CustomPropertyManager", Member::Get},
            {L"LoadDraftingStandard", Member::Method}};
        return m;
    }
    ole::Variant Call(size_t m, const Args& a, bool) override {
        switch (m) {
        case 0: {
            a.Expect(9);
            std::wstring name = a.Text(0), type = a.Text(1);
            // The coordinates are read but play no part: an entity is selected by its name and
            // type alone.
            a.Double(2), a.Double(3), a.Double(4);
            bool append = a.Bool(5);
            a.Int(6), a.Object(7), a.Int(8);
            // Find compares with upper-case type names and the commands on the selection compare
            // the stored kind the same way, so "component" has to become "COMPONENT" here.
            CharUpperBuffW(type.data(), static_cast<DWORD>(type.size()));
            // Cleared before the search: without append, a selection that fails still leaves the
            // list empty.
            if (!append) doc_->selection.clear();
            std::wstring found = Find(name, type);
            if (found.empty()) return ole::Variant(false);
            // Keeps the name that Find returned, not the caller's text, so that later commands can
            // look it up in the model directly.
            doc_->selection.push_back({U8(type), found});
            return ole::Variant(true);
        }
        case 1:
            a.Expect(1);
            return Make<PropertyManagerObject>(doc_, a.Text(0));
        default: {
            a.Expect(1);
            std::wstring file = a.Text(0);
            // Only a drawing takes a standard, and the file has to exist; its content is not read
            // here.
            if (doc_->type != kDrawing || !FileExists(file)) return ole::Variant(false);
            doc_->model["draftingStandard"] = U8(file);
            return ole::Variant(true);
        }
        }
    }
    std::wstring JournalName() const override { return L"ModelDocExtension[" + FileNameOf(doc_->path) + L"]"; }

private:
    // The selected entity's name as the document stores it; empty when there is none.
    std::wstring Find(const std::wstring& selectName, const std::wstring& type) {
        Json& model = doc_->model;
        if (type == L"COMPONENT") {
            size_t at = selectName.rfind(L'@');
            std::wstring path = selectName;
            if (at != std::wstring::npos && selectName.find(L'/', at) == std::wstring::npos) {
                if (!SameText(selectName.substr(at + 1), StemOf(doc_->path))) return {};
                path = selectName.substr(0, at);
            }
            std::wstring joined;
            // Joined again from the bare instance names, because FindComponent splits at '/' and
            // compares each part with an entry's name.
            for (const auto& p : ComponentPath(path)) joined += (joined.empty() ? L"" : L"/") + p;
            // The path must lead to an entry. Checking that loads the models on the way down if
            // they are not in memory.
            return FindComponent(TheSession(), doc_, joined).second ? joined : std::wstring();
        }
        std::wstring name = LocalName(*doc_, selectName);
        if (name.empty()) return {};
        // Folders and component patterns have lists of their own; any other type is looked up
        // among the features, whatever the caller called it.
        const char* list = type == L"FTRFOLDER" ? "folders" : type == L"COMPPATTERN" ? "patterns" : "features";
        Json* a = Child(model, list);
        Json* e = a ? FindNamed(*a, name) : nullptr;
        // The stored spelling is returned, not the requested one.
        return e ? Str(*e, "name") : std::wstring();
    }

public:
    // The document holding a component of path "A-1/B-1" and its entry there.
    static std::pair<DocPtr, Json*> FindComponent(Session& s, DocPtr doc, const std::wstring& path) {
        // For "A-1/B-1" the first round finds A-1 in doc and moves on to the model of A; the
        // second finds B-1 there and returns that model with the entry. The entry points into the
        // returned document, so keep both together and do not change its components array in
        // between.
        auto parts = SplitAt(path, L'/');
        for (size_t i = 0; doc && i < parts.size(); ++i) {
            Json* e = FindNamed(ArrayOf(doc->model, "components"), parts[i]);
            if (!e) return {nullptr, nullptr};
            if (i + 1 == parts.size()) return {doc, e};
            // Null when the file cannot be read. That ends the loop, and the caller gets the same
            // pair of nulls as for an unknown name.
            doc = s.ComponentModel(*doc, *e);
        }
        return {nullptr, nullptr};
    }

private:
    DocPtr doc_;
};

// A document as clients see it. It shares ownership of the Document, so the object keeps working
// on that model even after the session has closed the document.
class DocObject : public StubObject {
public:
    explicit DocObject(DocPtr d) : doc_(std::move(d)) {}

protected:
    // Each enumerator is the index of its entry in Members(), so both lists change together. The
    // order also carries meaning: members for assemblies come after the common ones, members for
    // drawings last, and HasMember tests by those boundaries.
    enum {
        kGetType, kGetPathName, kGetTitle, kGetActiveConfiguration, kShowConfiguration2, kGetConfigurationNames,
        kExtension, kParameter, kCustomInfo2, kAddCustomInfo3, kDeleteCustomInfo2, kGetCustomInfoValue,
        kClearSelection2, kEditSuppress2, kEditUnsuppress2, kSave3, kSaveAs3, kSaveAs4, kForceRebuild3,
        kEditRebuild3, kSetUserPreferenceIntegerValue, kGetUserPreferenceIntegerValue, kGetSaveFlag,
        // assemblies
        kGetComponentCount, kCompConfigProperties4,
        // drawings
        kGetSheetNames, kActivateSheet, kGetCurrentSheet, kSetupSheet4, kSetupSheet5,
    };
    const std::vector<swstub::Member>& Members() const override {
        static const std::vector<swstub::Member> m = {
            {L"GetType", Member::Method},
            {L"GetPathName", Member::Method},
            {L"GetTitle", Member::Method},
            {L"GetActiveConfiguration", Member::Method},
            {L"ShowConfiguration2", Member::Method},
            {L"GetConfigurationNames", Member::Method},
            {L"Extension", Member::Get},
            {L"Parameter", Member::Method},
            {L"CustomInfo2", Member::GetPut},
            {L"AddCustomInfo3", Member::Method},
            {L"DeleteCustomInfo2", Member::Method},
            {L"GetCustomInfoValue", Member::Method},
            {L"ClearSelection2", Member::Method},
            {L"EditSuppress2", Member::Method},
            {L"EditUnsuppress2", Member::Method},
            {L"Save3", Member::Method},
            {L"SaveAs3", Member::Method},
            {L"SaveAs4", Member::Method},
            {L"ForceRebuild3", Member::Method},
            {L"EditRebuild3", Member::Method},
            {L"SetUserPreferenceIntegerValue", Member::Method},
            {L"GetUserPreferenceIntegerValue", Member::Method},
            {L"GetSaveFlag", Member::Method},
            {L"GetComponentCount", Member::Method},
            {L"CompConfigProperties4", Member::Method},
            {L"GetSheetNames", Member::Method},
            {L"ActivateSheet", Member::Method},
            {L"GetCurrentSheet", Member::Method},
            {L"SetupSheet4", Member::Method},
            {L"SetupSheet5", Member::Method},
        };
        return m;
    }
    // The drawing range lies above the assembly range, so it has to be tested first; otherwise a
    // drawing would be refused its own members. A part has just the members before
    // kGetComponentCount.
    bool HasMember(size_t m) const override {
        if (m >= kGetSheetNames) return doc_->type == kDrawing;
        if (m >= kGetComponentCount) return doc_->type == kAssembly;
        return true;
    }

    ole::Variant Call(size_t m, const Args& a, bool put) override;
    std::wstring JournalName() const override { return L"ModelDoc2[" + FileNameOf(doc_->path) + L"]"; }
    bool AnswersInterface(REFIID iid) const override { return iid == IID_IModelDoc2; }

private:
    ole::Variant Parameter(const std::wstring& fullName);
    bool Suppress(bool suppress);
    bool SaveAs(const std::wstring& target, long options, long& error);
    bool SetupSheet(const Args& a);
    long CountComponents(const Document& d, bool topOnly, std::set<const Document*>& seen);

    DocPtr doc_;
};

// Objects made for the same document hold the same DocPtr, so a change through one shows in the
// others.
ole::Variant NewDoc(const DocPtr& d) { return StubObject::Make<DocObject>(d); }

ole::Variant DocObject::Call(size_t m, const Args& a, bool put) {
    Document& d = *doc_;
    Session& s = TheSession();
    switch (m) {
    case kGetType: a.Expect(0); return ole::Variant(static_cast<long>(d.type));
    case kGetPathName: a.Expect(0); return ole::Variant(d.path);
    case kGetTitle: a.Expect(0); return ole::Variant(FileNameOf(d.path));
    case kGetActiveConfiguration:
        a.Expect(0);
        // A drawing has no configurations.
        if (d.type == kDrawing) return Nothing();
        return Make<ConfigurationObject>(doc_, ActiveConfiguration(d));
    case kShowConfiguration2: {
        a.Expect(1);
        std::wstring name = a.Text(0);
        Json* configs = Child(d.model, "configurations");
        Json* c = configs ? FindNamed(*configs, name) : nullptr;
        if (!c) return ole::Variant(false);
        // Takes the name from the entry, so the stored active name has the configuration's own
        // spelling.
        d.model["activeConfiguration"] = (*c)["name"];
        return ole::Variant(true);
    }
    case kGetConfigurationNames: {
        a.Expect(0);
        std::vector<std::wstring> names;
        for (const auto& c : ArrayOf(d.model, "configurations")) names.push_back(Str(c, "name"));
        return TextArray(names);
    }
    case kExtension: a.Expect(0); return Make<ExtensionObject>(doc_);
    case kParameter: a.Expect(1); return Parameter(a.Text(0));
    case kCustomInfo2: {
        a.Expect(2);
        Json* list = PropertyList(d, a.Text(0));
        // Null for an unknown configuration as well as for an unknown field. Reading then gives an
        // empty text and a put changes nothing; new properties are made by AddCustomInfo3.
        Json* p = list ? FindNamed(*list, a.Text(1)) : nullptr;
        if (!put) return ole::Variant(p ? Str(*p, "value") : std::wstring());
        std::wstring value = a.ValueText();
        if (p) {
            (*p)["value"] = U8(value);
            // The evaluated text belonged to the old value. Without it, Get2 answers the new value
            // for both outputs.
            p->erase("resolved");
        }
        return {};
    }
    case kAddCustomInfo3: {
        a.Expect(4);
        std::wstring config = a.Text(0), field = a.Text(1), value = a.Text(3);
        long type = a.Int(2);
        Json* list = PropertyList(d, config);
        // Refuses an unknown configuration, an empty name and a name already in the list; an
        // existing value is not overwritten.
        if (!list || field.empty() || FindNamed(*list, field)) return ole::Variant(false);
        list->push_back(Json{{"name", U8(field)}, {"type", type}, {"value", U8(value)}});
        return ole::Variant(true);
    }
    case kDeleteCustomInfo2: {
        a.Expect(2);
        Json* list = PropertyList(d, a.Text(0));
        std::wstring field = a.Text(1);
        if (!list) return ole::Variant(false);
        // Removes the first property of that name, ignoring case. erase invalidates the iterator,
        // so the function must return right after it.
        for (auto it = list->begin(); it != list->end(); ++it)
            if (SameText(Str(*it, "name"), field)) {
                list->erase(it);
                return ole::Variant(true);
            }
        return ole::Variant(false);
    }
    case kGetCustomInfoValue: {
        a.Expect(2);
        Json* list = PropertyList(d, a.Text(0));
        Json* p = list ? FindNamed(*list, a.Text(1)) : nullptr;
        return ole::Variant(p ? Str(*p, "value") : std::wstring());
    }
    case kClearSelection2: a.Expect(1); a.Bool(0); d.selection.clear(); return {};
    case kEditSuppress2: a.Expect(0); return ole::Variant(Suppress(true));
    case kEditUnsuppress2: a.Expect(0); return ole::Variant(Suppress(false));
    case kSave3: {
        a.Expect(3);
        a.Int(0);
        long error = 0;
        // The read-only check comes first, so a read-only document reports kReadOnlySaveError even
        // when its model also asks for a failing save.
        if (d.readOnly) {
            error = kReadOnlySaveError;
        } else if (SaveFails(d.model)) {
            error = kGenericError;
        } else {
            try {
                WriteDocument(d.path, d.model);
                // Updated after the write has succeeded. When WriteDocument throws, the old copy
                // stays and GetSaveFlag goes on reporting the changes.
                d.saved = d.model;
            } catch (const FileError& e) {
                error = e.code;
            }
        }
        // Both outputs are set on every path, success included, so the caller never reads a
        // leftover error.
        a.SetOut(1, error);
        a.SetOut(2, 0);
        return ole::Variant(error == 0);
    }
    case kSaveAs3: {
        a.Expect(3);
        std::wstring target = a.Text(0);
        a.Int(1);
        long error = 0;
        // SaveAs3 returns the error code itself, with 0 for success; SaveAs4 below returns a
        // boolean and puts the code into argument 3.
        SaveAs(target, a.Int(2), error);
        return ole::Variant(error);
    }
    case kSaveAs4: {
        a.Expect(5);
        std::wstring target = a.Text(0);
        a.Int(1);
        long error = 0;
        bool ok = SaveAs(target, a.Int(2), error);
        a.SetOut(3, error);
        a.SetOut(4, 0);
        return ole::Variant(ok);
    }
    // A model can carry "rebuildFails": true to make both rebuild calls answer false; without it
    // they succeed and change nothing.
    case kForceRebuild3: a.Expect(1); a.Bool(0); return ole::Variant(!Flag(d.model, "rebuildFails"));
    case kEditRebuild3: a.Expect(0); return ole::Variant(!Flag(d.model, "rebuildFails"));
    // Compares whole models, so setting a value back to what it was clears the flag. Writing a
    // default explicitly does not: a component without "suppression" reads as 2, but storing 2
    // adds a member and the models differ.
    case kGetSaveFlag: a.Expect(0); return ole::Variant(d.model != d.saved);
    case kSetUserPreferenceIntegerValue: {
        a.Expect(2);
        long pref = a.Int(0), value = a.Int(1);
        // JSON object keys are text, hence to_string. The value is part of the model, so it is
        // saved with the document and counts as an unsaved change, unlike the application's
        // preferences.
        d.model["preferences"][std::to_string(pref)] = value;
        return ole::Variant(true);
    }
    case kGetUserPreferenceIntegerValue: {
        a.Expect(1);
        std::string key = std::to_string(a.Int(0));
        Json* prefs = Child(d.model, "preferences");
        // A preference that was never set reads as 0.
        return ole::Variant(prefs && prefs->contains(key) ? (*prefs)[key].get<long>() : 0L);
    }
    case kGetComponentCount: {
        a.Expect(1);
        std::set<const Document*> seen;
        return ole::Variant(CountComponents(d, a.Bool(0), seen));
    }
    // Sets suppression, configuration and BOM exclusion on the components selected before the
    // call; arguments 1 to 3 are read but not applied.
    case kCompConfigProperties4: {
        a.Expect(6);
        long suppression = a.Int(0);
        a.Int(1), a.Bool(2), a.Bool(3);
        std::wstring config = a.Text(4);
        bool exclude = a.Bool(5);
        bool any = false;
        for (const auto& sel : d.selection) {
            // Features, folders and patterns may be in the same selection and are passed over.
            if (sel.kind != "COMPONENT") continue;
            // The selection holds names, so the entry is searched now. One that was renamed or
            // removed since it was selected is skipped.
            auto [owner, e] = ExtensionObject::FindComponent(s, doc_, sel.name);
            if (!e) continue;
            (*e)["suppression"] = suppression;
            // An empty name keeps the configuration the component already has.
            if (!config.empty()) (*e)["configuration"] = U8(config);
            (*e)["excludeFromBOM"] = exclude;
            if (suppression != kSuppressed) s.ComponentModel(*owner, *e);
            any = true;
        }
        // True when at least one selected component was found; others may have been skipped.
        return ole::Variant(any);
    }
    case kGetSheetNames: {
        a.Expect(0);
        std::vector<std::wstring> names;
        for (const auto& sh : ArrayOf(d.model, "sheets")) names.push_back(Str(sh, "name"));
        return TextArray(names);
    }
    case kActivateSheet: {
        a.Expect(1);
        Json* sh = FindNamed(ArrayOf(d.model, "sheets"), a.Text(0));
        if (!sh) return ole::Variant(false);
        // Kept in the Document and not in the model, so switching sheets is no unsaved change and
        // is not written to the file.
        d.activeSheet = Str(*sh, "name");
        return ole::Variant(true);
    }
    case kGetCurrentSheet: {
        a.Expect(0);
        Json& sheets = ArrayOf(d.model, "sheets");
        // Before any ActivateSheet, or when the activated sheet is no longer found, the first
        // sheet counts as current. A drawing without sheets answers Nothing.
        Json* sh = d.activeSheet.empty() ? nullptr : FindNamed(sheets, d.activeSheet);
        if (!sh && !sheets.empty()) sh = &sheets[0];
        return sh ? Make<SheetObject>(doc_, Str(*sh, "name")) : Nothing();
    }
    case kSetupSheet4: a.Expect(10); return ole::Variant(SetupSheet(a));
    // SetupSheet5 takes the ten arguments of SetupSheet4 in the same places and one more boolean,
    // so both share one function.
    case kSetupSheet5: a.Expect(11); a.Bool(10); return ole::Variant(SetupSheet(a));
    }
    throw DispError{DISP_E_MEMBERNOTFOUND};
}

// "D1@Sketch1", "D1@Sketch1@Block.SLDPRT", or from an assembly "D1@Sketch1@Block-1.Part".
ole::Variant DocObject::Parameter(const std::wstring& fullName) {
    // Two parts name a dimension in this document, three also name its owner; any other count
    // cannot be a dimension.
    auto parts = SplitAt(fullName, L'@');
    if (parts.size() < 2 || parts.size() > 3) return Nothing();
    DocPtr target = doc_;
    if (parts.size() == 3) {
        const std::wstring& owner = parts[2];
        std::wstring ext = LowerExt(owner);
        // Just these endings are cut off, so an owner name with some other dot in it stays whole.
        // "Block-1.Part" gives "Block-1".
        bool typed = ext == L".part" || ext == L".assembly" || ext == L".sldprt" || ext == L".sldasm";
        std::wstring stem = typed ? StemOf(owner) : owner;
        // The document's own title, with or without extension, keeps target at this document.
        // Otherwise the third part is taken as a component: "D1@Sketch1@Block-1.Part" asked of
        // Frame.sldasm finds the entry Block-1 and goes on in the model of Block.
        if (!SameText(owner, FileNameOf(doc_->path)) && !SameText(stem, StemOf(doc_->path))) {
            auto [cOwner, e] = doc_->type == kAssembly ? ExtensionObject::FindComponent(TheSession(), doc_, stem)
                                                       : std::pair<DocPtr, Json*>{nullptr, nullptr};
            // Loads the component's document if needed. The dimension object will hold that
            // document, so a new value changes the part and not the assembly.
            target = e ? TheSession().ComponentModel(*cOwner, *e) : nullptr;
            if (!target) return Nothing();
        }
    }
    Json* features = Child(target->model, "features");
    Json* f = features ? FindNamed(*features, parts[1]) : nullptr;
    Json* dims = f ? Child(*f, "dimensions") : nullptr;
    if (!dims || !dims->is_object()) return Nothing();
    // Matches without regard to case but passes on the stored spellings, so the object's FullName
    // reads as the document has it.
    for (auto& [k, v] : dims->items())
        if (SameText(Utf8ToWide(k), parts[0])) return Make<DimensionObject>(target, Str(*f, "name"), Utf8ToWide(k));
    return Nothing();
}

// Carries out EditSuppress2 and EditUnsuppress2 on the current selection. Selecting a folder or a
// pattern changes both the group's own flag and its listed members.
bool DocObject::Suppress(bool suppress) {
    Session& s = TheSession();
    Json& model = doc_->model;
    bool any = false;
    // Features have a boolean "suppressed", while components have the numeric "suppression" used
    // below. A name that is not found is ignored.
    auto setFeature = [&](const std::wstring& name) {
        Json* features = Child(model, "features");
        if (Json* f = features ? FindNamed(*features, name) : nullptr) (*f)["suppressed"] = suppress;
    };
    auto setComponent = [&](const std::wstring& path) {
        auto [owner, e] = ExtensionObject::FindComponent(s, doc_, path);
        if (!e) return;
        (*e)["suppression"] = suppress ? kSuppressed : kFullyResolved;
        // A resolved component needs its model in memory; suppressing one does not unload anything
        // here.
        if (!suppress) s.ComponentModel(*owner, *e);
    };
    for (const auto& sel : doc_->selection) {
        // The answer tells whether anything was selected, not whether each name was found; an
        // empty selection gives false.
        any = true;
        if (sel.kind == "COMPONENT") {
            setComponent(sel.name);
        } else if (sel.kind == "FTRFOLDER" || sel.kind == "COMPPATTERN") {
            // A folder lists the features it holds under "features", a pattern its instances under
            // "components". The flag picks the list to search, the members to walk and the
            // function that changes them.
            bool folder = sel.kind == "FTRFOLDER";
            Json* e = FindNamed(ArrayOf(model, folder ? "folders" : "patterns"), sel.name);
            if (!e) continue;
            (*e)["suppressed"] = suppress;
            for (const auto& item : ArrayOf(*e, folder ? "features" : "components"))
                if (item.is_string()) {
                    std::wstring name = Utf8ToWide(item.get<std::string>());
                    folder ? setFeature(name) : setComponent(name);
                }
        } else {
            setFeature(sel.name);
        }
    }
    return any;
}

// Does the work of SaveAs3 and SaveAs4. On failure it sets error and returns false, with the open
// document's model and path as they were.
bool DocObject::SaveAs(const std::wstring& target, long options, long& error) {
    Session& s = TheSession();
    error = 0;
    if (target.empty()) {
        error = 4; // swFileNameEmpty
        return false;
    }
    std::wstring full = FullPath(target);
    std::wstring ext = LowerExt(full);
    try {
        // The extension alone selects an export. Exporting leaves the document's path, model and
        // saved copy untouched, so unsaved changes stay unsaved.
        if (ext == L".pdf" || ext == L".dxf" || ext == L".dwg") {
            if (ExportFails(doc_->model)) {
                error = kGenericError;
                return false;
            }
            // substr(1) drops the dot, so ".pdf" is passed as "pdf".
            WriteExport(full, doc_->path, ext.substr(1));
            return true;
        }
        // The target's extension must stand for the same document type; a part cannot be written
        // under an assembly's name.
        if (DocTypeOfPath(full) != doc_->type) {
            error = kSaveFormatNotAvailable;
            return false;
        }
        if (SaveFails(doc_->model)) {
            error = kGenericError;
            return false;
        }
        // Finding the document itself is fine, as it means saving to its present path.
        DocPtr other = s.FindPath(full);
        if (other && other != doc_) {
            error = kGenericError; // another open document has that name
            return false;
        }
        // Saved into another folder, the document still holds the files it was loaded with, as
        // SolidWorks does: each reference is stored as the full path where it was found, which the
        // search from the new folder would not find again when the stored path is missing.
        Json model = doc_->model;
        // Resolved from the old path, so this has to run before Renamed changes it. It works on a
        // copy, and a write that throws leaves the open model unchanged.
        if (!SamePath(FolderOf(full), FolderOf(doc_->path))) AnchorReferences(model, doc_->path);
        WriteDocument(full, model);
        // With the copy option the open document keeps its references as stored. Otherwise it
        // takes over what was just written, so model and file agree.
        if (!(options & kSaveAsCopy)) doc_->model = std::move(model);
    } catch (const FileError& e) {
        error = e.code;
        return false;
    }
    if (options & kSaveAsCopy) return true;
    // Makes other documents in the session point to the new file and gives this one its new path.
    // Saving to the same path needs neither.
    if (!SamePath(full, doc_->path)) s.Renamed(*doc_, full);
    doc_->saved = doc_->model;
    return true;
}

// Every argument is read before the first check, so the answer false comes after all ten have been
// fetched.
bool DocObject::SetupSheet(const Args& a) {
    Json* sheet = FindNamed(ArrayOf(doc_->model, "sheets"), a.Text(0));
    long paper = a.Int(1), templateIn = a.Int(2);
    double scale1 = a.Double(3), scale2 = a.Double(4);
    bool firstAngle = a.Bool(5);
    std::wstring templateName = a.Text(6);
    double width = a.Double(7), height = a.Double(8);
    a.Text(9);
    if (!sheet) return false;
    // A custom template must exist before anything is written, so a refused call leaves the sheet
    // as it was. For other template kinds the name is ignored and the stored "format" becomes
    // empty.
    if (templateIn == kTemplateCustom && !FileExists(templateName)) return false;
    (*sheet)["paperSize"] = paper;
    (*sheet)["templateIn"] = templateIn;
    (*sheet)["scale1"] = scale1;
    (*sheet)["scale2"] = scale2;
    (*sheet)["firstAngle"] = firstAngle;
    (*sheet)["width"] = width;
    (*sheet)["height"] = height;
    (*sheet)["format"] = templateIn == kTemplateCustom ? U8(templateName) : std::string();
    return true;
}

// Counts instances, not files. Two instances of Bracket, each holding three parts, give 2 + 3 + 3
// = 8; with topOnly the answer is 2.
long DocObject::CountComponents(const Document& d, bool topOnly, std::set<const Document*>& seen) {
    long n = 0;
    // seen holds the chain of assemblies now being counted. An assembly that contains itself adds
    // 0 at that point instead of recursing without end.
    if (!seen.insert(&d).second) return 0;
    auto it = d.model.find("components");
    if (it == d.model.end() || !it->is_array()) return 0;
    for (const auto& c : *it) {
        ++n;
        if (topOnly) continue;
        if (DocPtr model = TheSession().ComponentModel(d, c); model && model->type == kAssembly)
            n += CountComponents(*model, false, seen);
    }
    // Taken out again on the way back, so the second instance of the same subassembly is counted
    // in full like the first.
    seen.erase(&d);
    return n;
}

// Lists the files a document refers to as pairs in one flat array: file name, then path. The
// document may be open or on disk; with traverse the references of the references follow, depth
// first.
ole::Variant Dependencies(const std::wstring& document, bool traverse, bool search) {
    Session& s = TheSession();
    std::vector<std::wstring> out;
    std::set<std::wstring> visited;
    std::function<void(const std::wstring&, const Json&)> walk = [&](const std::wstring& owner, const Json& model) {
        for (const auto& ref : StoredReferences(model)) {
            std::wstring resolved = ResolveReference(owner, ref);
            std::wstring key = resolved;
            // The key is lower-cased because Windows paths ignore case. Listing each resolved file
            // once also ends the walk when documents refer to each other.
            CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
            if (!visited.insert(key).second) continue;
            // A drive letter and colon mark a stored path as full. It is used when search is off:
            // a full path is then returned as stored and any other is completed from the owner's
            // folder, without looking where the file really is.
            bool absolute = ref.size() > 2 && ref[1] == L':';
            out.push_back(FileNameOf(resolved));
            out.push_back(search ? resolved : absolute ? ref : FullPath(FolderOf(owner) + L"\\" + ref));
            if (!traverse) continue;
            // A model in memory is preferred to its file, so unsaved reference changes show in the
            // answer.
            if (DocPtr loaded = s.FindPath(resolved)) {
                walk(resolved, loaded->model);
            } else {
                try {
                    // A file that cannot be read has already been listed above; just its own
                    // references are left out. For the document asked about, the same failure
                    // gives an empty answer.
                    walk(resolved, ReadDocument(resolved));
                } catch (const FileError&) {
                }
            }
        }
    };
    std::wstring path = FullPath(document);
    if (DocPtr loaded = s.FindPath(path)) {
        walk(path, loaded->model);
    } else {
        try {
            walk(path, ReadDocument(path));
        } catch (const FileError&) {
            return {};
        }
    }
    // A document without references answers Nothing, as SolidWorks does.
    if (out.empty()) return {};
    return TextArray(out);
}

} // namespace

// ---------------------------------------------------------------- session

Session& TheSession() {
    // Created on the first call and shared by all objects in the process.
    static Session s;
    return s;
}

// Searches every document in memory, including those loaded just as components. An empty path
// finds nothing.
DocPtr Session::FindPath(const std::wstring& path) const {
    if (path.empty()) return nullptr;
    for (const auto& d : docs)
        if (SamePath(d->path, path)) return d;
    return nullptr;
}

DocPtr Session::FindName(const std::wstring& name) const {
    // A full path wins over a title. When two documents share a stem, such as Frame.sldasm and
    // Frame.slddrw, the plain name "Frame" finds the one loaded first.
    if (DocPtr d = FindPath(name)) return d;
    for (const auto& d : docs)
        if (SameText(FileNameOf(d->path), name) || SameText(StemOf(d->path), name)) return d;
    return nullptr;
}

// Returns the document already in memory, or reads it and its components. Throws FileError when
// the file itself cannot be read; unreadable components do not stop it.
DocPtr Session::Load(const std::wstring& path) {
    std::wstring full = FullPath(path);
    if (DocPtr d = FindPath(full)) return d;
    auto d = std::make_shared<Document>();
    // May throw, which is harmless here because the document has not been added to docs yet.
    d->model = ReadDocument(full);
    d->saved = d->model;
    d->path = full;
    d->type = DocTypeOfModel(d->model);
    // Added before its components are loaded: if one of them refers back to this file, FindPath
    // finds it and the recursion ends.
    docs.push_back(d);
    LoadComponents(d);
    return d;
}

// Loading can add to docs and move its elements, so pass a DocPtr held elsewhere, as Load does,
// and not a reference to an element of docs.
void Session::LoadComponents(const DocPtr& doc) {
    if (doc->type != kAssembly) return;
    auto it = doc->model.find("components");
    if (it == doc->model.end() || !it->is_array()) return;
    for (const auto& c : *it)
        if (Suppression(c) != kSuppressed) ComponentModel(*doc, c);
}

// The document of a component entry, resolved from the owner's path and loaded if needed. Null
// when it cannot be read, so callers have to check before using it.
DocPtr Session::ComponentModel(const Document& owner, const Json& entry) {
    std::wstring path = ResolveReference(owner.path, Str(entry, "path"));
    if (DocPtr d = FindPath(path)) return d;
    try {
        return Load(path);
    } catch (const FileError&) {
        return nullptr;
    }
}

// Pass a DocPtr of your own: a reference to an element of docs would change under the erase while
// doc is still in use. Nothing is saved.
void Session::Close(const DocPtr& doc) {
    docs.erase(std::remove(docs.begin(), docs.end(), doc), docs.end());
    doc->userOpened = false;
    // Runs before active is chosen, since it may drop further models that just the closed assembly
    // kept in memory.
    Collect();
    if (active == doc || (active && std::find(docs.begin(), docs.end(), active) == docs.end())) {
        active = nullptr;
        // The latest loaded document that the user opened becomes active; models present as
        // components do not qualify. With none left, active stays null.
        for (auto it = docs.rbegin(); it != docs.rend(); ++it)
            if ((*it)->userOpened) {
                active = *it;
                break;
            }
    }
}

void Session::CloseAll() {
    // Just the session's hold is released: objects that clients still have keep their Document
    // alive.
    docs.clear();
    active = nullptr;
}

// Drops every document that neither was opened by the user nor is reached from an opened one
// through components that are not suppressed.
void Session::Collect() {
    std::set<Document*> keep;
    std::function<void(const DocPtr&)> mark = [&](const DocPtr& d) {
        // Stops at a document already marked, which handles shared components and cycles. Parts
        // and drawings are kept themselves but lead no further.
        if (!keep.insert(d.get()).second || d->type != kAssembly) return;
        auto it = d->model.find("components");
        if (it == d->model.end() || !it->is_array()) return;
        // Uses FindPath and not ComponentModel: loading here would bring back closed files and
        // change docs while it is being walked.
        for (const auto& c : *it)
            if (Suppression(c) != kSuppressed)
                if (DocPtr m = FindPath(ResolveReference(d->path, Str(c, "path")))) mark(m);
    };
    for (const auto& d : docs)
        if (d->userOpened) mark(d);
    docs.erase(std::remove_if(docs.begin(), docs.end(), [&](const DocPtr& d) { return !keep.count(d.get()); }),
               docs.end());
}

// Called after the document was written under its new name. Changes the models of the others but
// not their saved copies, so they report unsaved changes until they are saved too.
void Session::Renamed(Document& doc, const std::wstring& newPath) {
    std::wstring oldPath = doc.path;
    for (const auto& d : docs)
        if (d.get() != &doc) ReplaceReferences(d->model, d->path, oldPath, newPath);
    doc.path = newPath;
    // The new file was just written by this document, so the read-only state of the old one no
    // longer applies.
    doc.readOnly = false;
}

// Replaces each stored reference by the place where it is found from ownerPath, so the model can
// move to another folder and still name the same files. Pass the path the references were valid
// for, not the new one.
void AnchorReferences(Json& model, const std::wstring& ownerPath) {
    auto anchor = [&](Json& ref) {
        if (!ref.is_string()) return;
        std::wstring stored = Utf8ToWide(ref.get<std::string>());
        // Empty references stay empty; resolving one could turn it into a folder or some other
        // path.
        if (!stored.empty()) ref = U8(ResolveReference(ownerPath, stored));
    };
    if (Json* comps = Child(model, "components"); comps && comps->is_array())
        for (auto& c : *comps)
            if (c.is_object() && c.contains("path")) anchor(c["path"]);
    if (Json* refs = Child(model, "references"); refs && refs->is_array())
        for (auto& r : *refs) anchor(r);
}

// Points the references that lead to oldRef to newRef and returns how many changed; 0 means the
// model is as before. Component paths and other references both count, instance names do not.
int ReplaceReferences(Json& model, const std::wstring& ownerPath, const std::wstring& oldRef, const std::wstring& newRef) {
    int n = 0;
    auto matches = [&](const std::wstring& stored) {
        // Compares where the reference is found, not its text, so one with an outdated folder
        // still matches when the file beside the owner is oldRef.
        return !stored.empty() && SamePath(ResolveReference(ownerPath, stored), oldRef);
    };
    // Instance names follow the file, as SolidWorks' default "update component names when
    // documents are replaced" does: Block-2 of Block.sldprt becomes Block250-2 of Block250.sldprt.
    const std::wstring oldStem = StemOf(oldRef), newStem = StemOf(newRef);
    auto renamed = [&](const std::wstring& name) {
        // The last dash counts, so "My-Part-3" has the stem "My-Part". A name is left alone when
        // the dash is missing, nothing or something other than digits follows it, or the stem is
        // not the old file's, as with a name the user chose.
        size_t dash = name.rfind(L'-');
        if (dash == std::wstring::npos || dash + 1 == name.size() ||
            name.find_first_not_of(L"0123456789", dash + 1) != std::wstring::npos ||
            !SameText(name.substr(0, dash), oldStem))
            return name;
        return newStem + name.substr(dash);
    };
    // Filled while the components are renamed and used for the patterns afterwards.
    std::vector<std::pair<std::wstring, std::wstring>> names; // old and new instance names
    if (Json* comps = Child(model, "components"); comps && comps->is_array())
        for (auto& c : *comps)
            if (matches(Str(c, "path"))) {
                c["path"] = U8(newRef);
                std::wstring name = Str(c, "name"), now = renamed(name);
                if (now != name) {
                    c["name"] = U8(now);
                    names.emplace_back(name, now);
                }
                ++n;
            }
    // Patterns list their instances by name and Suppress looks them up by it, so the lists must
    // follow the renames or those members would no longer be found.
    if (Json* patterns = Child(model, "patterns"); patterns && patterns->is_array())
        for (auto& p : *patterns)
            if (Json* members = Child(p, "components"); members && members->is_array())
                for (auto& m : *members)
                    for (const auto& [from, to] : names)
                        if (m.is_string() && SameText(Utf8ToWide(m.get<std::string>()), from)) m = U8(to);
    if (Json* refs = Child(model, "references"); refs && refs->is_array())
        for (auto& r : *refs)
            if (r.is_string() && matches(Utf8ToWide(r.get<std::string>()))) {
                r = U8(newRef);
                ++n;
            }
    return n;
}

// ---------------------------------------------------------------- application

namespace {
// Indexes into SldWorksObject::Members(), in the same order as that table; a new member has to be
// added at the same place in both.
enum {
    kVisible, kActiveDoc, kOpenDoc6, kActivateDoc2, kCloseDoc, kCloseAllDocuments, kGetDocumentDependencies2,
    kReplaceReferencedDocument, kAppSetPreference, kAppGetPreference, kGetDocumentCount, kGetDocuments, kRevisionNumber,
    kGetProcessID, kExitApp,
    // add-ins
    kLoadAddIn, kUnloadAddIn, kSetAddinCallbackInfo, kSetAddinCallbackInfo2, kAddMenu, kAddMenuItem2, kRemoveMenu,
    kSendMsgToUser, kSendMsgToUser2,
    // the stand-in's own, for tests: the menus that add-ins made, a click on an item, and
    // the file of the module handle an add-in gave
    kGetMenuItems, kClickMenuItem, kGetAddinModule, kCallAddinMethod,
    // the stand-in's own, for tests: a busy SolidWorks, a failing call
    kRejectCallsFor, kFailCall, kSlowCalls,
};
} // namespace

const std::vector<Member>& SldWorksObject::Members() const {
    static const std::vector<swstub::Member> m = {
        {L"Visible", Member::GetPut},
        {L"ActiveDoc", Member::Get},
        {L"OpenDoc6", Member::Method},
        {L"ActivateDoc2", Member::Method},
        {L"CloseDoc", Member::Method},
        {L"CloseAllDocuments", Member::Method},
        {L"GetDocumentDependencies2", Member::Method},
        {L"ReplaceReferencedDocument", Member::Method},
        {L"SetUserPreferenceIntegerValue", Member::Method},
        {L"GetUserPreferenceIntegerValue", Member::Method},
        {L"GetDocumentCount", Member::Method},
        {L"GetDocuments", Member::Method},
        {L"RevisionNumber", Member::Method},
        {L"GetProcessID", Member::Method},
        {L"ExitApp", Member::Method},
        {L"LoadAddIn", Member::Method},
        {L"UnloadAddIn", Member::Method},
        {L"SetAddinCallbackInfo", Member::Method},
        {L"SetAddinCallbackInfo2", Member::Method},
        {L"AddMenu", Member::Method},
        {L"AddMenuItem2", Member::Method},
        {L"RemoveMenu", Member::Method},
        {L"SendMsgToUser", Member::Method},
        {L"SendMsgToUser2", Member::Method},
        {L"GetMenuItems", Member::Method},
        {L"ClickMenuItem", Member::Method},
        {L"GetAddinModule", Member::Method},
        {L"CallAddinMethod", Member::Method},
        {L"RejectCallsFor", Member::Method},
        {L"FailCall", Member::Method},
        {L"SlowCalls", Member::Method},
    };
    return m;
}

bool SldWorksObject::AnswersInterface(REFIID iid) const { return iid == IID_ISldWorks; }

ole::Variant SldWorksObject::Call(size_t m, const Args& a, bool put) {
    Session& s = TheSession();
    switch (m) {
    case kVisible:
        a.Expect(0);
        if (put) {
            s.visible = a.ValueBool();
            return {};
        }
        return ole::Variant(s.visible);
    case kActiveDoc: a.Expect(0); return s.active ? NewDoc(s.active) : Nothing();
    case kOpenDoc6: {
        a.Expect(6);
        std::wstring path = FullPath(a.Text(0));
        long type = a.Int(1), options = a.Int(2);
        std::wstring config = a.Text(3);
        long error = 0, warning = 0;
        DocPtr doc = s.FindPath(path);
        // Set when the user had opened it before. A document in memory merely as a component opens
        // without the warning.
        if (doc && doc->userOpened) warning = kAlreadyOpenWarning;
        if (!doc) {
            try {
                // A type that does not fit the extension is refused before reading, but only for
                // an existing file; for a missing one Load runs and reports that instead.
                if (type != DocTypeOfPath(path) && FileExists(path)) throw FileError{kInvalidFileTypeError};
                doc = s.Load(path);
                // Applies to a document read by this call. One already in memory keeps the access
                // it had.
                doc->readOnly = (options & kOpenReadOnly) != 0;
            } catch (const FileError& e) {
                error = e.code;
            }
        }
        // Checks the type found in the document, which also covers a document that was in memory
        // already and so skipped the check of the extension.
        if (doc && doc->type != type) {
            error = kInvalidFileTypeError;
            doc = nullptr;
        }
        if (doc) {
            // Must be worked out before userOpened and the configuration change. It is false for a
            // model with unsaved edits, whose saved copy must not be overwritten below.
            const bool loadedNow = !doc->userOpened && doc->model == doc->saved;
            doc->userOpened = true;
            if (!config.empty())
                if (Json* c = FindNamed(ArrayOf(doc->model, "configurations"), config))
                    doc->model["activeConfiguration"] = (*c)["name"];
            // Opened in a configuration: nothing to save for that alone.
            if (loadedNow) doc->saved = doc->model;
            s.active = doc;
        }
        a.SetOut(4, error);
        a.SetOut(5, warning);
        return doc ? NewDoc(doc) : Nothing();
    }
    case kActivateDoc2: {
        a.Expect(3);
        std::wstring name = a.Text(0);
        a.Bool(1);
        DocPtr doc = s.FindName(name);
        a.SetOut(2, doc ? 0 : 1); // swGenericActivateError
        if (!doc) return Nothing();
        // The name may find a model loaded as a component. Once activated it counts as opened, so
        // Collect keeps it when its assembly is closed.
        doc->userOpened = true;
        s.active = doc;
        return NewDoc(doc);
    }
    case kCloseDoc: {
        a.Expect(1);
        // An unknown name is ignored without an error.
        if (DocPtr doc = s.FindName(a.Text(0))) s.Close(doc);
        return {};
    }
    case kCloseAllDocuments: a.Expect(1); a.Bool(0); s.CloseAll(); return ole::Variant(true);
    case kGetDocumentDependencies2: {
        a.Expect(4);
        std::wstring doc = a.Text(0);
        bool traverse = a.Bool(1), search = a.Bool(2);
        a.Bool(3);
        return Dependencies(doc, traverse, search);
    }
    case kReplaceReferencedDocument: {
        a.Expect(3);
        std::wstring referencing = FullPath(a.Text(0)), oldRef = a.Text(1), newRef = a.Text(2);
        try {
            // Works on the file's content even if the document is open, so unsaved edits of the
            // open one do not reach the disk.
            Json model = ReadDocument(referencing);
            // No reference leads to oldRef: the file is left unwritten and the answer is false.
            if (ReplaceReferences(model, referencing, oldRef, newRef) == 0) return ole::Variant(false);
            WriteDocument(referencing, model);
        } catch (const FileError&) {
            return ole::Variant(false);
        }
        // The file and the open document change alike: nothing new to save.
        if (DocPtr open = s.FindPath(referencing)) {
            ReplaceReferences(open->model, referencing, oldRef, newRef);
            ReplaceReferences(open->saved, referencing, oldRef, newRef);
        }
        return ole::Variant(true);
    }
    case kAppSetPreference: {
        a.Expect(2);
        long pref = a.Int(0);
        s.preferences[pref] = a.Int(1);
        return ole::Variant(true);
    }
    case kAppGetPreference: {
        a.Expect(1);
        auto it = s.preferences.find(a.Int(0));
        return ole::Variant(it == s.preferences.end() ? 0L : it->second);
    }
    case kGetDocumentCount: {
        a.Expect(0);
        // Counts what the user opened, so it can be smaller than the list from GetDocuments, which
        // includes loaded components.
        long n = static_cast<long>(std::count_if(s.docs.begin(), s.docs.end(), [](const DocPtr& d) { return d->userOpened; }));
        return ole::Variant(n);
    }
    case kGetDocuments: {
        // Every document in memory, the models loaded for open assemblies too, as SolidWorks lists them.
        a.Expect(0);
        std::vector<ole::Variant> docs;
        for (const DocPtr& d : s.docs) docs.push_back(NewDoc(d));
        return ObjectArray(docs);
    }
    case kRevisionNumber: a.Expect(0); return ole::Variant(L"30.0.0");
    case kGetProcessID: a.Expect(0); return ole::Variant(static_cast<long>(GetCurrentProcessId()));
    case kExitApp: a.Expect(0); RequestExit(); return {};
    case kLoadAddIn: a.Expect(1); return ole::Variant(TheAddins().Load(a.Text(0), static_cast<IDispatch*>(this)));
    case kUnloadAddIn: a.Expect(1); return ole::Variant(TheAddins().Unload(a.Text(0)));
    case kSetAddinCallbackInfo:
    case kSetAddinCallbackInfo2: {
        a.Expect(3);
        // The module handle: a long for SetAddinCallbackInfo, a 64-bit integer for ...2.
        auto module = static_cast<ULONG_PTR>(static_cast<unsigned long long>(a.Double(0)));
        ole::Dispatch callbacks = a.Object(1);
        return ole::Variant(TheAddins().SetCallbackInfo(a.Int(2), callbacks, module));
    }
    case kAddMenu: {
        a.Expect(3);
        long docType = a.Int(0);
        std::wstring menu = a.Text(1);
        a.Int(2);
        return ole::Variant(TheAddins().AddMenu(docType, menu));
    }
    case kAddMenuItem2: {
        a.Expect(7);
        long docType = a.Int(0), cookie = a.Int(1);
        std::wstring item = a.Text(2);
        a.Int(3);
        return ole::Variant(TheAddins().AddMenuItem(docType, cookie, item, a.Text(4), a.Text(5), a.Text(6)));
    }
    case kRemoveMenu: {
        a.Expect(3);
        long docType = a.Int(0);
        std::wstring item = a.Text(1);
        a.Text(2);
        return ole::Variant(TheAddins().RemoveMenu(docType, item));
    }
    case kSendMsgToUser: a.Expect(1); a.Text(0); return {};
    case kSendMsgToUser2: {
        // No window: the journal has the message; the answer is the first button's
        // (swMessageBoxBtn_e to swMessageBoxResult_e).
        a.Expect(3);
        a.Text(0), a.Int(1);
        long buttons = a.Int(2);
        // Button set 1 answers 1, 4 answers 5, 5 and 6 answer 6, and any other value answers 4.
        return ole::Variant(buttons == 1 ? 1L : buttons == 4 ? 5L : buttons == 5 || buttons == 6 ? 6L : 4L);
    }
    case kGetMenuItems: a.Expect(1); return TextArray(TheAddins().MenuItems(a.Int(0)));
    case kClickMenuItem: {
        a.Expect(2);
        long docType = a.Int(0);
        return ole::Variant(TheAddins().Click(docType, a.Text(1)));
    }
    case kGetAddinModule: a.Expect(1); return ole::Variant(TheAddins().ModuleFile(a.Text(0)));
    case kCallAddinMethod: {
        a.Expect(2);
        std::wstring file = a.Text(0), method = a.Text(1);
        // An add-in's failure is passed on as an automation error with its text, so the client
        // sees a failed call.
        try {
            return TheAddins().CallBack(file, method);
        } catch (const BrevError& e) {
            throw DispError{E_FAIL, -1, e.Text()};
        }
    }
    case kRejectCallsFor: a.Expect(1); RejectCallsFor(a.Int(0)); return {};
    case kFailCall: a.Expect(1); FailCall(a.Text(0)); return {};
    case kSlowCalls: a.Expect(1); SlowCalls(a.Int(0)); return {};
    }
    // Reached for an index without a case, such as a table entry added without its handling here.
    throw DispError{DISP_E_MEMBERNOTFOUND};
}

} // namespace swstub
