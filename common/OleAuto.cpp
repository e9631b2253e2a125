/*
 * Turns calls by member name into IDispatch calls. The arguments are gathered in an ArgList;
 * Invoke resolves the name, passes the list reversed and repeats the call while the server rejects
 * it. It then throws BrevError, or writes by-reference results back and returns the member's
 * result as a Variant. The ArgList must outlive the call, because by-reference arguments point
 * into its slots or straight into the callers' variables.
 */
#include "OleAuto.h"

#include <oleauto.h>

#include <cstdio>

#include "ComMessageFilter.h"

namespace ole {
namespace {

// The system's headers take sources that they only read as non-const.
VARIANT* Src(const VARIANT* v) { return const_cast<VARIANT*>(v); }

// The stored length is used, so text with embedded zeros stays whole; a null BSTR is an empty
// string.
std::wstring BstrText(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

// The variant converted to vt, as automation converts it (booleans as "True"/"False").
VARIANT Converted(const VARIANT& v, VARTYPE vt, const wchar_t* what) {
    // The caller owns the result: a string must be cleared, as Text does, while numbers and
    // booleans hold nothing to free.
    VARIANT t;
    VariantInit(&t);
    Check(VariantChangeTypeEx(&t, Src(&v), LOCALE_USER_DEFAULT, VARIANT_ALPHABOOL, vt), what);
    return t;
}

} // namespace

std::wstring HResultText(HRESULT hr) {
    wchar_t* msg = nullptr;
    // The system allocates the buffer, hence LocalFree below. Inserts are ignored because no
    // arguments are supplied for placeholders such as %1.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&msg), 0, nullptr);
    std::wstring text = msg ? msg : L"";
    if (msg) LocalFree(msg);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    wchar_t code[16];
    // E_FAIL prints as 0x80004005, ten characters and a terminator, which fits the 16. With a
    // system message the code follows in parentheses.
    swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return text.empty() ? std::wstring(code) : text + L" (" + code + L")";
}

void Check(HRESULT hr, std::wstring_view what) {
    // Success codes other than S_OK, such as S_FALSE, pass without an exception.
    if (FAILED(hr)) throw BrevError(std::wstring(what) + L": " + HResultText(hr));
}

// ---------------------------------------------------------------- Variant

Variant::Variant(bool b) : Variant() {
    v_.vt = VT_BOOL;
    // Automation's true is -1, not 1.
    v_.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}
Variant::Variant(int i) : Variant(static_cast<long>(i)) {}
Variant::Variant(long i) : Variant() {
    v_.vt = VT_I4;
    v_.lVal = i;
}
Variant::Variant(double d) : Variant() {
    v_.vt = VT_R8;
    v_.dblVal = d;
}
Variant::Variant(const wchar_t* s) : Variant(std::wstring_view(s ? s : L"")) {}
Variant::Variant(std::wstring_view s) : Variant() {
    v_.vt = VT_BSTR;
    v_.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
}
Variant::Variant(const Dispatch& d) : Variant() {
    v_.vt = VT_DISPATCH;
    v_.pdispVal = d.get();
    // The destructor releases one reference, so the variant needs its own beside the one d holds.
    if (v_.pdispVal) v_.pdispVal->AddRef();
}
Variant::Variant(const Variant& o) : Variant() { VariantCopy(&v_, Src(&o.v_)); }
// The bits move over and the source is emptied, so a string or reference is freed once only.
Variant::Variant(Variant&& o) noexcept : v_(o.v_) { VariantInit(&o.v_); }
Variant& Variant::operator=(Variant o) noexcept {
    // The parameter is already a separate copy or a moved value; after the swap it carries the old
    // content away and clears it, which also makes self-assignment work.
    std::swap(v_, o.v_);
    return *this;
}

Variant Variant::Attach(VARIANT& v) {
    Variant r;
    r.v_ = v;
    VariantInit(&v);
    return r;
}

Variant Variant::Array(const std::vector<Variant>& items) {
    Variant r;
    SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
    if (!sa) throw BrevError(L"SafeArrayCreateVector: out of memory");
    // Each element is copied into the array, so the items keep their own values.
    for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i)
        SafeArrayPutElement(sa, &i, const_cast<VARIANT*>(items[i].get()));
    r.v_.vt = VT_ARRAY | VT_VARIANT;
    r.v_.parray = sa;
    return r;
}

Variant Variant::Currency(double value) {
    Variant r;
    r.v_.vt = VT_CY;
    // The value is held as an integer scaled by 10,000: 1.25 becomes 12500.
    VarCyFromR8(value, &r.v_.cyVal);
    return r;
}

std::wstring Variant::Text() const {
    // Null has no conversion to text or numbers and would throw, so the readers answer it, and
    // Empty, before converting.
    if (IsEmpty()) return {};
    if (v_.vt == VT_BSTR) return BstrText(v_.bstrVal);
    VARIANT t = Converted(v_, VT_BSTR, L"Text");
    std::wstring r = BstrText(t.bstrVal);
    VariantClear(&t);
    return r;
}

long Variant::Int() const {
    if (IsEmpty()) return 0;
    // The conversion rounds instead of truncating, so 2.7 reads as 3; a value outside the 32-bit
    // range throws.
    return Converted(v_, VT_I4, L"Int").lVal;
}

double Variant::Double() const {
    if (IsEmpty()) return 0;
    return Converted(v_, VT_R8, L"Double").dblVal;
}

bool Variant::Bool() const {
    if (IsEmpty()) return false;
    return Converted(v_, VT_BOOL, L"Bool").boolVal != VARIANT_FALSE;
}

Dispatch Variant::Object() const {
    if (v_.vt & VT_BYREF) {
        Variant t;
        // Follows the reference and copies what it points to. The copy is no longer by reference,
        // so the recursion ends after one level.
        VariantCopyInd(t.get(), Src(&v_));
        return t.Object();
    }
    // Adds a reference, so the returned object may outlive this variant.
    if (v_.vt == VT_DISPATCH) return Dispatch(v_.pdispVal);
    if (v_.vt == VT_UNKNOWN) return Dispatch::From(v_.punkVal);
    return Dispatch();
}

std::vector<Variant> Variant::Elements() const {
    std::vector<Variant> r;
    if (v_.vt & VT_BYREF) {
        Variant t;
        VariantCopyInd(t.get(), Src(&v_));
        return t.Elements();
    }
    if (!(v_.vt & VT_ARRAY)) return r;
    SAFEARRAY* sa = v_.parray;
    if (!sa || SafeArrayGetDim(sa) != 1) return r;
    VARTYPE elem = v_.vt & VT_TYPEMASK;
    // These starting bounds keep the loop from running if a bound cannot be read. Real lower
    // bounds may differ from 0: an array from 1 to 3 gives three elements, numbered 0 to 2 in the
    // result.
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(sa, 1, &lo);
    SafeArrayGetUBound(sa, 1, &hi);
    for (LONG i = lo; i <= hi; ++i) {
        VARIANT e;
        VariantInit(&e);
        if (elem == VT_VARIANT) {
            SafeArrayGetElement(sa, &i, &e);
        } else if (elem == VT_DECIMAL) {
            // A DECIMAL covers the whole VARIANT, including the type field, so the type is set
            // after the fetch.
            SafeArrayGetElement(sa, &i, &e.decVal);
            e.vt = VT_DECIMAL;
        } else {
            // Every other element type fits the variant's value slot, which SafeArrayGetElement
            // fills with its own copy (a new BSTR, an added reference).
            if (SUCCEEDED(SafeArrayGetElement(sa, &i, &e.llVal))) e.vt = elem;
        }
        r.push_back(Attach(e));
    }
    return r;
}

// ---------------------------------------------------------------- ArgList

ArgList::~ArgList() {
    // An input slot owns its copy. Of the by-reference slots only Text owns anything: the BSTR in
    // tmp, which may be one the callee put there in place of the first.
    for (auto& s : slots_) {
        if (!s.isOut)
            VariantClear(&s.v);
        else if (s.out.kind == OutArg::Text)
            SysFreeString(s.tmp.s);
    }
}

void ArgList::Add(const Variant& v) {
    Slot& s = slots_.emplace_back();
    s.isOut = false;
    VariantInit(&s.v);
    VariantCopy(&s.v, Src(v.get()));
}

void ArgList::Add(const OutArg& out) {
    Slot& s = slots_.emplace_back();
    // Both fields are set before anything below can throw, so the destructor knows how to treat a
    // half-built slot.
    s.isOut = true;
    s.out = out;
    VariantInit(&s.v);
    switch (out.kind) {
    case OutArg::Long:
        // The variable's current value goes in, so the argument works as input as well as output.
        s.tmp.l = *static_cast<long*>(out.target);
        s.v.vt = VT_BYREF | VT_I4;
        s.v.plVal = &s.tmp.l;
        break;
    case OutArg::Int:
        s.tmp.l = *static_cast<int*>(out.target);
        s.v.vt = VT_BYREF | VT_I4;
        s.v.plVal = &s.tmp.l;
        break;
    case OutArg::Double:
        s.tmp.d = *static_cast<double*>(out.target);
        s.v.vt = VT_BYREF | VT_R8;
        s.v.pdblVal = &s.tmp.d;
        break;
    case OutArg::Bool:
        // A bool and a VARIANT_BOOL differ in size and in their value for true, so the callee gets
        // a temporary and not the caller's variable.
        s.tmp.b = *static_cast<bool*>(out.target) ? VARIANT_TRUE : VARIANT_FALSE;
        s.v.vt = VT_BYREF | VT_BOOL;
        s.v.pboolVal = &s.tmp.b;
        break;
    case OutArg::Text: {
        const std::wstring& t = *static_cast<std::wstring*>(out.target);
        s.tmp.s = SysAllocStringLen(t.data(), static_cast<UINT>(t.size()));
        s.v.vt = VT_BYREF | VT_BSTR;
        s.v.pbstrVal = &s.tmp.s;
        break;
    }
    case OutArg::Var:
        s.v.vt = VT_BYREF | VT_VARIANT;
        // The callee writes straight into the caller's variant, so its changes remain even when
        // the call then fails; arrays behave alike.
        s.v.pvarVal = static_cast<Variant*>(out.target)->get();
        break;
    case OutArg::VarArray: {
        VARIANT* target = static_cast<Variant*>(out.target)->get();
        if (!(target->vt & VT_ARRAY) || (target->vt & VT_BYREF)) throw BrevError(L"ArrayRef: the variant holds no array");
        // The element type is kept: an array of doubles goes as VT_BYREF | VT_ARRAY | VT_R8.
        s.v.vt = VT_BYREF | target->vt;
        s.v.pparray = &target->parray;
        break;
    }
    }
}

void ArgList::WriteBack() {
    for (auto& s : slots_) {
        if (!s.isOut) continue;
        switch (s.out.kind) {
        case OutArg::Long: *static_cast<long*>(s.out.target) = s.tmp.l; break;
        case OutArg::Int: *static_cast<int*>(s.out.target) = s.tmp.l; break;
        case OutArg::Double: *static_cast<double*>(s.out.target) = s.tmp.d; break;
        case OutArg::Bool: *static_cast<bool*>(s.out.target) = s.tmp.b != VARIANT_FALSE; break;
        case OutArg::Text: *static_cast<std::wstring*>(s.out.target) = BstrText(s.tmp.s); break;
        case OutArg::Var:
        case OutArg::VarArray: break; // written in place
        }
    }
}

std::vector<VARIANT> ArgList::Reversed() const {
    std::vector<VARIANT> r;
    r.reserve(slots_.size());
    // These are bitwise copies still owned by the slots: they must not be cleared, and they are
    // valid only while the list lives.
    for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) r.push_back(it->v);
    return r;
}

// ---------------------------------------------------------------- Dispatch

Dispatch Dispatch::From(IUnknown* unk) {
    Dispatch d;
    // The reference arrives already counted, so none is added; a refused interface leaves the
    // result nil.
    if (unk) unk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(d.Receive()));
    return d;
}

namespace {

// Waits before the next attempt; the thread's windows keep painting meanwhile, as in COM's
// own wait for a rejected call.
void WaitPainting(DWORD ms) {
    const DWORD start = GetTickCount();
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps. A paint message
    // ends the wait early, so the remainder is worked out again each round.
    for (DWORD waited = 0; waited < ms; waited = GetTickCount() - start) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - waited, QS_PAINT);
        MSG msg;
        // Bounded: a window that never validates would keep posting paints.
        for (int n = 0; n < 64 && PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++n) DispatchMessageW(&msg);
    }
}

// COM's own retries do not cover every path (a server that answers "rejected" outright,
// COM implementations that never consult the filter): the call is tried again here too.
template <typename F>
HRESULT RetryWhileRejected(F&& call) {
    const DWORD start = GetTickCount();
    for (;;) {
        HRESULT hr = call();
        if (!IsRejected(hr)) return hr;
        // The time is counted from the first attempt, not the latest. A negative delay means give
        // up, and the caller gets the rejection itself.
        long delay = ScopedMessageFilter::RetryDelay(GetTickCount() - start);
        if (delay < 0) return hr;
        WaitPainting(static_cast<DWORD>(delay));
    }
}

} // namespace

Variant Dispatch::Invoke(std::wstring_view name, WORD flags, ArgList& args) const {
    // A string view need not end in a zero, and GetIDsOfNames takes a non-const, terminated name.
    std::wstring member(name);
    if (!p_) throw BrevError(member + L": no object");
    DISPID id = 0;
    LPOLESTR names = member.data();
    Check(RetryWhileRejected([&] { return p_->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id); }), member);

    std::vector<VARIANT> argv = args.Reversed();
    // Automation requires the new value of a property write to be named with this id, and named
    // arguments come first. Reversal puts it there: Put with cfg, field, value sends value, field,
    // cfg.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS dp{argv.data(), nullptr, static_cast<UINT>(argv.size()), 0};
    bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (put) {
        dp.rgdispidNamedArgs = &putId;
        dp.cNamedArgs = 1;
    }
    Variant result;
    EXCEPINFO ei{};
    UINT argErr = 0;
    HRESULT hr = RetryWhileRejected([&] {
        // A write has no result to receive. Otherwise Receive clears the variant again before
        // every attempt.
        return p_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &dp, put ? nullptr : result.Receive(), &ei, &argErr);
    });
    if (FAILED(hr)) {
        std::wstring text;
        if (hr == DISP_E_EXCEPTION) {
            // A server may put off filling in the exception details until asked, so this comes
            // before the description is read.
            if (ei.pfnDeferredFillIn) ei.pfnDeferredFillIn(&ei);
            text = BstrText(ei.bstrDescription);
            if (text.empty()) text = HResultText(ei.scode ? ei.scode : hr);
        } else {
            text = HResultText(hr);
            // argErr counts in the reversed array: with three arguments, index 0 is the caller's
            // argument 3.
            if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) && argErr < argv.size())
                text += L", argument " + std::to_wstring(argv.size() - argErr);
        }
        // The strings belong to the caller of Invoke, and the description has been copied by now.
        SysFreeString(ei.bstrSource);
        SysFreeString(ei.bstrDescription);
        SysFreeString(ei.bstrHelpFile);
        throw BrevError(member + L": " + text);
    }
    // Reached only on success, so after a failed call the callers' numbers, booleans and strings
    // keep their old values.
    args.WriteBack();
    return result;
}

} // namespace ole
