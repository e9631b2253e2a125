#pragma once
// IDispatch by hand for the stand-in's objects: each class names its members in a table,
// Invoke checks the call's kind and argument count, converts arguments as automation does,
// and writes one journal line per call. Failures go back to the caller as COM errors.
#include <windows.h>
#include <oaidl.h>

#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "OleAuto.h"

namespace swstub {

// A call that fails: the HRESULT the caller gets (with the failing argument for type errors).
struct DispError {
    HRESULT hr;
    int arg = -1; // caller's order, from 0
    std::wstring description;
};

// The arguments of one call in the caller's order; by-reference arguments are read through
// and written back.
class Args {
public:
    Args(DISPPARAMS* dp, bool put);
    size_t Count() const { return args_.size(); }
    void Expect(size_t n) const; // SolidWorks takes every argument: a missing one is an error

    std::wstring Text(size_t i) const;
    long Int(size_t i) const;
    double Double(size_t i) const;
    bool Bool(size_t i) const;
    ole::Dispatch Object(size_t i) const; // nil for Nothing
    // The new value of a property write.
    const VARIANT& Value() const { return *value_; }
    std::wstring ValueText() const;
    bool ValueBool() const;
    double ValueDouble() const;

    // Out arguments: written when the caller passed them by reference, ignored otherwise.
    void SetOut(size_t i, long v) const;
    void SetOutText(size_t i, const std::wstring& v) const;

    // The call as the journal shows it: ("a", 1, True, Nothing)
    std::wstring Render() const;
    static std::wstring RenderValue(const VARIANT& v);

private:
    VARIANT Converted(size_t i, VARTYPE vt) const;
    static VARIANT Converted(const VARIANT* v, VARTYPE vt, int arg);
    std::vector<VARIANT*> args_;
    std::vector<bool> viaRef_; // reached through VT_BYREF | VT_VARIANT: the caller's variable
    VARIANT* value_ = nullptr;
};

// Appends one line to the journal named by SWSTUB_JOURNAL (nothing when it is not set).
void Journal(const std::wstring& line);

// Count of live external connections to all objects; the server ends when it drops to zero.
void OnConnectionsChanged(long delta);

struct Member {
    const wchar_t* name;
    enum Kind { Method, Get, GetPut } kind;
};

class StubObject : public IDispatch, public IExternalConnection {
public:
    StubObject() = default;
    virtual ~StubObject() = default;
    StubObject(const StubObject&) = delete;
    StubObject& operator=(const StubObject&) = delete;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override;
    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* n) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** ti) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* dp, VARIANT* result, EXCEPINFO* ei,
                        UINT* argErr) override;
    // IExternalConnection
    STDMETHODIMP_(DWORD) AddConnection(DWORD type, DWORD) override;
    STDMETHODIMP_(DWORD) ReleaseConnection(DWORD type, DWORD, BOOL) override;

    // A new object handed out as a variant (the variant holds the only reference).
    template <class T, class... A>
    static ole::Variant Make(A&&... a) {
        T* obj = new T(std::forward<A>(a)...);
        ole::Variant v{ole::Dispatch(obj, false)};
        return v;
    }

protected:
    virtual const std::vector<Member>& Members() const = 0;
    virtual bool HasMember(size_t) const { return true; }
    // A SolidWorks interface (ISldWorks, IModelDoc2) that the object answers with its IDispatch,
    // as SolidWorks' dual interfaces do.
    virtual bool AnswersInterface(REFIID) const { return false; }
    // Handles member index `member`; `put` for a property write.
    virtual ole::Variant Call(size_t member, const Args& args, bool put) = 0;
    // The object as the journal names it: ModelDoc2[Block.sldprt]
    virtual std::wstring JournalName() const = 0;

private:
    LONG refs_ = 1;
};

ole::Variant Nothing();
ole::Variant TextArray(const std::vector<std::wstring>& items);
ole::Variant DoubleArray(const std::vector<double>& items);
ole::Variant ObjectArray(const std::vector<ole::Variant>& items);

} // namespace swstub
