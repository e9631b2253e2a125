/*
 * Turns raw IDispatch calls into calls on C++ objects that list their members in a table. Invoke
 * finds the member by its id, wraps the parameters in Args, writes the journal line, applies the
 * faults a test asked for and then runs the object's Call. A DispError thrown on that path becomes
 * the HRESULT or the exception information that the caller gets. Args keeps pointers into the
 * caller's DISPPARAMS, so it must not outlive the call. The array functions at the end build
 * results that own their SAFEARRAY.
 */
#include "StubDispatch.h"

#include <oleauto.h>

#include <cstdio>
#include <cwchar>
#include <functional>

#include "StubFaults.h"
#include "commonfunction.h"

namespace swstub {
namespace {

VARIANT* Deref(VARIANT* v, bool* viaRef = nullptr) {
    // A loop, because a referenced variant may itself refer to another one; a null pointer ends it
    // and is returned.
    while (v && v->vt == (VT_BYREF | VT_VARIANT)) {
        v = v->pvarVal;
        if (viaRef) *viaRef = true;
    }
    return v;
}

std::wstring EnvText(const wchar_t* name) {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(name, buf, MAX_PATH * 2);
    // When the buffer is too small, n is the size that would be needed, so the upper bound keeps
    // unfilled text from being used; an overlong value then reads as if it were not set.
    return n && n < MAX_PATH * 2 ? std::wstring(buf, n) : std::wstring();
}

} // namespace

// ---------------------------------------------------------------- Args

Args::Args(DISPPARAMS* dp, bool put) {
    UINT n = dp ? dp->cArgs : 0;
    UINT first = 0;
    if (put) {
        // A property write carries its new value as the one named argument, at rgvarg[0]; what
        // follows are the positional arguments of an indexed property.
        if (n == 0 || dp->cNamedArgs != 1 || dp->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            throw DispError{DISP_E_PARAMNOTFOUND};
        value_ = Deref(&dp->rgvarg[0]);
        first = 1;
    } else if (dp && dp->cNamedArgs) {
        throw DispError{DISP_E_NONAMEDARGS};
    }
    // Automation stores arguments last to first, so the walk from the end restores the caller's
    // order: for f(a, b), rgvarg[1] is a and is pushed first. On a write it stops before index 0,
    // which holds the value.
    for (UINT i = n; i > first; --i) {
        bool viaRef = false;
        args_.push_back(Deref(&dp->rgvarg[i - 1], &viaRef));
        viaRef_.push_back(viaRef);
    }
}

void Args::Expect(size_t n) const {
    if (args_.size() != n) throw DispError{DISP_E_BADPARAMCOUNT};
}

// Converts into a fresh variant, so the caller's argument stays as it was. The result belongs to
// whoever calls this: a BSTR has to be cleared, as TakeText does, while numbers and booleans need
// no cleanup.
VARIANT Args::Converted(const VARIANT* v, VARTYPE vt, int arg) {
    VARIANT t;
    VariantInit(&t);
    if (!v) throw DispError{DISP_E_BADPARAMCOUNT};
    if (FAILED(VariantChangeTypeEx(&t, const_cast<VARIANT*>(v), LOCALE_USER_DEFAULT, 0, vt)))
        throw DispError{DISP_E_TYPEMISMATCH, arg};
    return t;
}

VARIANT Args::Converted(size_t i, VARTYPE vt) const {
    if (i >= args_.size()) throw DispError{DISP_E_BADPARAMCOUNT};
    return Converted(args_[i], vt, static_cast<int>(i));
}

namespace {
std::wstring TakeText(VARIANT t) {
    std::wstring s = t.bstrVal ? std::wstring(t.bstrVal, SysStringLen(t.bstrVal)) : std::wstring();
    VariantClear(&t);
    return s;
}
} // namespace

std::wstring Args::Text(size_t i) const { return TakeText(Converted(i, VT_BSTR)); }
long Args::Int(size_t i) const { return Converted(i, VT_I4).lVal; }
double Args::Double(size_t i) const { return Converted(i, VT_R8).dblVal; }
bool Args::Bool(size_t i) const { return Converted(i, VT_BOOL).boolVal != VARIANT_FALSE; }

// The new value has no position of its own, so a type error reports the index just past the
// positional arguments. With one positional argument that is 1, and Invoke computes 2 - 1 - 1 = 0,
// the value's place in rgvarg.
std::wstring Args::ValueText() const { return TakeText(Converted(value_, VT_BSTR, static_cast<int>(args_.size()))); }
bool Args::ValueBool() const { return Converted(value_, VT_BOOL, static_cast<int>(args_.size())).boolVal != VARIANT_FALSE; }
double Args::ValueDouble() const { return Converted(value_, VT_R8, static_cast<int>(args_.size())).dblVal; }

ole::Dispatch Args::Object(size_t i) const {
    if (i >= args_.size()) throw DispError{DISP_E_BADPARAMCOUNT};
    const VARIANT* v = args_[i];
    if (v->vt == VT_DISPATCH) return ole::Dispatch(v->pdispVal);
    if (v->vt == (VT_DISPATCH | VT_BYREF)) return ole::Dispatch(v->ppdispVal ? *v->ppdispVal : nullptr);
    // An omitted optional argument arrives as VT_ERROR, so it counts as no object, like Empty and
    // Null.
    if (v->vt == VT_EMPTY || v->vt == VT_NULL || v->vt == VT_ERROR) return {};
    throw DispError{DISP_E_TYPEMISMATCH, static_cast<int>(i)};
}

// Writes in the type of the variable the caller passed. An index past the end makes at() throw,
// which Invoke answers with E_FAIL.
void Args::SetOut(size_t i, long value) const {
    VARIANT* v = args_.at(i);
    switch (v->vt) {
    case VT_BYREF | VT_I4: *v->plVal = value; return;
    case VT_BYREF | VT_I2: *v->piVal = static_cast<SHORT>(value); return;
    case VT_BYREF | VT_R8: *v->pdblVal = value; return;
    default:
        // A variant passed by reference is the caller's own: it takes the value.
        if (viaRef_.at(i)) {
            VariantClear(v);
            v->vt = VT_I4;
            v->lVal = value;
        }
    }
}

void Args::SetOutText(size_t i, const std::wstring& text) const {
    VARIANT* v = args_.at(i);
    BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (v->vt == (VT_BYREF | VT_BSTR)) {
        // The old string belongs to the caller's variable and would leak if its pointer were just
        // overwritten.
        SysFreeString(*v->pbstrVal);
        *v->pbstrVal = b;
    } else if (viaRef_.at(i)) {
        VariantClear(v);
        v->vt = VT_BSTR;
        v->bstrVal = b;
    } else {
        // Passed by value: nobody takes the new string over, so it is freed here.
        SysFreeString(b);
    }
}

std::wstring Args::RenderValue(const VARIANT& v) {
    VARIANT t;
    VariantInit(&t);
    const VARIANT* src = &v;
    if (v.vt & VT_BYREF) {
        // Copies what the reference points to into t, so the switch below sees plain types.
        // Without a reference t stays empty, and clearing it at the end does nothing.
        VariantCopyInd(&t, const_cast<VARIANT*>(&v));
        src = &t;
    }
    std::wstring r;
    switch (src->vt) {
    case VT_EMPTY: r = L"Empty"; break;
    case VT_NULL: r = L"Null"; break;
    case VT_BOOL: r = src->boolVal ? L"True" : L"False"; break;
    case VT_DISPATCH:
    case VT_UNKNOWN: r = src->punkVal ? L"Object" : L"Nothing"; break;
    case VT_BSTR: {
        r = L"\"";
        for (UINT i = 0; src->bstrVal && i < SysStringLen(src->bstrVal); ++i) {
            // Inner quotes are doubled, so the text a"b is shown as "a""b" and the end of the
            // string stays clear.
            if (src->bstrVal[i] == L'"') r += L'"';
            r += src->bstrVal[i];
        }
        r += L"\"";
        break;
    }
    default:
        if (src->vt & VT_ARRAY) {
            r = L"Array";
        } else {
            VARIANT s;
            VariantInit(&s);
            // A fixed locale, not the user's, keeps numbers in the journal the same on every
            // machine. A value that cannot be converted leaves the text empty.
            if (SUCCEEDED(VariantChangeTypeEx(&s, const_cast<VARIANT*>(src), MAKELCID(0x0409, SORT_DEFAULT), 0, VT_BSTR)))
                r.assign(s.bstrVal, SysStringLen(s.bstrVal));
            VariantClear(&s);
        }
    }
    VariantClear(&t);
    return r;
}

std::wstring Args::Render() const {
    std::wstring r = L"(";
    for (size_t i = 0; i < args_.size(); ++i) {
        if (i) r += L", ";
        r += RenderValue(*args_[i]);
    }
    return r + L")";
}

// ---------------------------------------------------------------- journal and lifetime

void Journal(const std::wstring& line) {
    // Read once, at the first call; a later change of the variable has no effect.
    static const std::wstring path = EnvText(L"SWSTUB_JOURNAL");
    if (path.empty()) return;
    std::string utf8 = WideToUtf8(line) + "\r\n";
    // Opened and closed for each line, so what is already written stays readable by the tests
    // while the server runs. Binary mode leaves the line ending as it was built above.
    if (FILE* f = _wfopen(path.c_str(), L"ab")) {
        fwrite(utf8.data(), 1, utf8.size(), f);
        fclose(f);
    }
}

// ---------------------------------------------------------------- StubObject

STDMETHODIMP StubObject::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    // Both base interfaces derive from IUnknown. COM compares objects by their IUnknown pointer,
    // so that one must come from the same base each time.
    if (iid == IID_IUnknown || iid == IID_IDispatch || AnswersInterface(iid))
        *out = static_cast<IDispatch*>(this);
    else if (iid == IID_IExternalConnection)
        *out = static_cast<IExternalConnection*>(this);
    else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) StubObject::Release() {
    ULONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return n;
}

STDMETHODIMP StubObject::GetTypeInfoCount(UINT* n) {
    if (n) *n = 0;
    return S_OK;
}

STDMETHODIMP StubObject::GetTypeInfo(UINT, LCID, ITypeInfo** ti) {
    if (ti) *ti = nullptr;
    return DISP_E_BADINDEX;
}

// A member's id is its table index plus one, because 0 is DISPID_VALUE and negative ids are
// reserved: index 2 gets id 3, and Invoke subtracts one again. Names compare without case, and a
// member that HasMember denies is passed over.
STDMETHODIMP StubObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    const auto& members = Members();
    for (size_t m = 0; m < members.size(); ++m) {
        if (_wcsicmp(members[m].name, names[0]) == 0 && HasMember(m)) {
            ids[0] = static_cast<DISPID>(m + 1);
            // Named arguments are not supported: SolidWorks callers pass them by position.
            return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP StubObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* dp, VARIANT* result,
                                EXCEPINFO* ei, UINT* argErr) {
    const auto& members = Members();
    if (id < 1 || static_cast<size_t>(id) > members.size() || !HasMember(id - 1)) return DISP_E_MEMBERNOTFOUND;
    size_t m = static_cast<size_t>(id - 1);
    const Member& member = members[m];
    bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // Writes need a GetPut member. Reads and method calls are not told apart, since late-bound
    // callers often set both flags.
    if (put ? member.kind != Member::GetPut : !(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)))
        return DISP_E_MEMBERNOTFOUND;
    try {
        // Args may throw before the journal is written, so a call with malformed named arguments
        // leaves no line.
        Args args(dp, put);
        std::wstring line = JournalName() + L"." + member.name;
        // A method shows its parentheses even when empty, while a property read without arguments
        // is the bare name.
        if (member.kind == Member::Method || args.Count()) line += args.Render();
        if (put) line += L" = " + Args::RenderValue(args.Value());
        Journal(line);
        // After the journal and before Call: a call made to fail is still recorded but changes
        // nothing in the object.
        CheckFailingCall(JournalName(), member.name);
        DelayCall();

        ole::Variant r = Call(m, args, put);
        if (result) {
            // The caller's result may hold garbage, which VariantCopy would try to release; it is
            // null when the caller wants no result.
            VariantInit(result);
            VariantCopy(result, r.get());
        }
        return S_OK;
    } catch (const DispError& e) {
        // Back from the caller's order to the reversed one: with three arguments, argument 0 is
        // rgvarg[2].
        if (e.arg >= 0 && argErr && dp) *argErr = dp->cArgs - 1 - e.arg;
        // With a description the error travels in the EXCEPINFO: the return value is
        // DISP_E_EXCEPTION and the real code sits in scode. The caller frees the strings.
        if (!e.description.empty() && ei) {
            *ei = EXCEPINFO{};
            ei->bstrSource = SysAllocString(L"SldWorks");
            ei->bstrDescription = SysAllocString(e.description.c_str());
            ei->scode = e.hr;
            return DISP_E_EXCEPTION;
        }
        return e.hr;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

STDMETHODIMP_(DWORD) StubObject::AddConnection(DWORD type, DWORD) {
    if (type & EXTCONN_STRONG) OnConnectionsChanged(+1);
    return 0;
}

STDMETHODIMP_(DWORD) StubObject::ReleaseConnection(DWORD type, DWORD, BOOL) {
    if (type & EXTCONN_STRONG) OnConnectionsChanged(-1);
    return 0;
}

// ---------------------------------------------------------------- results

ole::Variant Nothing() { return ole::Variant(ole::Dispatch()); }

namespace {

// The put callback stores element i itself, since elements differ in how they are passed: strings
// and objects as the pointer, doubles by address.
ole::Variant VectorOf(VARTYPE vt, size_t n, const std::function<void(LONG, SAFEARRAY*)>& put) {
    SAFEARRAY* sa = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(n));
    for (LONG i = 0; i < static_cast<LONG>(n); ++i) put(i, sa);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | vt;
    v.parray = sa;
    return ole::Variant::Attach(v);
}

} // namespace

ole::Variant TextArray(const std::vector<std::wstring>& items) {
    return VectorOf(VT_BSTR, items.size(), [&](LONG i, SAFEARRAY* sa) {
        BSTR b = SysAllocStringLen(items[i].data(), static_cast<UINT>(items[i].size()));
        SafeArrayPutElement(sa, &i, b);
        // The array has made its own copy of the string.
        SysFreeString(b);
    });
}

ole::Variant DoubleArray(const std::vector<double>& items) {
    return VectorOf(VT_R8, items.size(), [&](LONG i, SAFEARRAY* sa) {
        double d = items[i];
        SafeArrayPutElement(sa, &i, &d);
    });
}

ole::Variant ObjectArray(const std::vector<ole::Variant>& items) {
    return VectorOf(VT_DISPATCH, items.size(), [&](LONG i, SAFEARRAY* sa) {
        // The array takes its own reference. Items must hold VT_DISPATCH, because pdispVal is read
        // without a look at the type.
        SafeArrayPutElement(sa, &i, items[i].get()->pdispVal);
    });
}

} // namespace swstub
