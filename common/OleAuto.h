#pragma once
// Late-bound automation: one owner per COM reference and per VARIANT, and calls by name
// that read like the automation code they drive:
//     ole::Variant doc = sw.Call(L"OpenDoc6", path, 1, 0, L"", ole::Ref(errors), ole::Ref(warnings));
//     std::wstring name = doc.Object().Get(L"GetPathName").Text();
//     doc.Object().Put(L"CustomInfo2", cfg, field, value);
// A failed call throws BrevError whose text starts with the member's name.
#include <windows.h>
#include <oaidl.h>

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BrevError.h"

namespace ole {

// Owner of one reference to a COM interface.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    explicit ComPtr(T* p, bool addRef = true) : p_(p) {
        if (p_ && addRef) p_->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out parameters: releases what is held and hands out the slot.
    T** Receive() {
        Reset();
        return &p_;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }
    T* Detach() { return std::exchange(p_, nullptr); }

    template <class U>
    ComPtr<U> As(REFIID iid) const {
        ComPtr<U> r;
        if (p_) p_->QueryInterface(iid, r.ReceiveVoid());
        return r;
    }

private:
    T* p_ = nullptr;
};

class Dispatch;

// Owner of one VARIANT.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    Variant(bool b);
    Variant(int i);
    Variant(long i);
    Variant(double d);
    Variant(const wchar_t* s);
    Variant(std::wstring_view s);
    Variant(const std::wstring& s) : Variant(std::wstring_view(s)) {}
    Variant(const Dispatch& d); // a nil Dispatch passes Nothing
    Variant(const Variant& o);
    Variant(Variant&& o) noexcept;
    Variant& operator=(Variant o) noexcept;
    ~Variant() { VariantClear(&v_); }

    // Takes over v and leaves it empty.
    static Variant Attach(VARIANT& v);
    // A one-dimensional array of VARIANT elements.
    static Variant Array(const std::vector<Variant>& items);
    // A fixed-point number with four decimals (VT_CY), as some callers pass sizes.
    static Variant Currency(double value);

    VARTYPE Type() const { return v_.vt; }
    bool IsEmpty() const { return v_.vt == VT_EMPTY || v_.vt == VT_NULL; }
    bool IsArray() const { return (v_.vt & VT_ARRAY) != 0; }

    // Conversions as the automation types convert; Empty and Null read as "", 0, false.
    // A value that does not convert throws BrevError.
    std::wstring Text() const;
    long Int() const;
    double Double() const;
    bool Bool() const;
    Dispatch Object() const; // nil unless the variant holds an object
    // Elements of a one-dimensional array (of VARIANT, BSTR, doubles, objects...);
    // no elements when the variant holds no array.
    std::vector<Variant> Elements() const;

    const VARIANT* get() const { return &v_; }
    VARIANT* get() { return &v_; }
    // Clears the variant and hands it out for a callee to fill.
    VARIANT* Receive() {
        VariantClear(&v_);
        return &v_;
    }

private:
    VARIANT v_;
};

// A by-reference argument: the called member writes through it.
struct OutArg {
    enum Kind { Long, Int, Double, Bool, Text, Var, VarArray } kind;
    void* target;
};
inline OutArg Ref(long& x) { return {OutArg::Long, &x}; }
inline OutArg Ref(int& x) { return {OutArg::Int, &x}; }
inline OutArg Ref(double& x) { return {OutArg::Double, &x}; }
inline OutArg Ref(bool& x) { return {OutArg::Bool, &x}; }
inline OutArg Ref(std::wstring& x) { return {OutArg::Text, &x}; }
inline OutArg Ref(Variant& x) { return {OutArg::Var, &x}; }
// The array that x holds, passed as SAFEARRAY** (VT_BYREF | VT_ARRAY | element type).
inline OutArg ArrayRef(Variant& x) { return {OutArg::VarArray, &x}; }

// The arguments of one call, in the caller's order.
class ArgList {
public:
    ArgList() = default;
    ArgList(const ArgList&) = delete;
    ArgList& operator=(const ArgList&) = delete;
    ~ArgList();

    void Add(const Variant& v);
    void Add(const OutArg& out);
    // Copies what the callee wrote back into the callers' variables.
    void WriteBack();
    size_t Size() const { return slots_.size(); }
    // In the reversed order that IDispatch::Invoke expects.
    std::vector<VARIANT> Reversed() const;

private:
    struct Slot {
        VARIANT v;
        OutArg out;
        bool isOut;
        union {
            LONG l;
            double d;
            VARIANT_BOOL b;
            BSTR s;
        } tmp;
    };
    std::deque<Slot> slots_; // stable addresses: by-reference arguments point into them
};

// Owner of one IDispatch reference, with late-bound calls by name.
class Dispatch {
public:
    Dispatch() = default;
    explicit Dispatch(IDispatch* p, bool addRef = true) : p_(p, addRef) {}
    // The IDispatch of any interface; nil when it has none.
    static Dispatch From(IUnknown* unk);

    IDispatch* get() const { return p_.get(); }
    explicit operator bool() const { return static_cast<bool>(p_); }
    void Reset() { p_.Reset(); }
    IDispatch** Receive() { return p_.Receive(); }

    // A method call (or a property read with arguments, as automation clients make it).
    template <class... A>
    Variant Call(std::wstring_view name, const A&... args) const {
        ArgList list;
        (list.Add(args), ...);
        return Invoke(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, list);
    }
    template <class... A>
    Variant Get(std::wstring_view name, const A&... args) const {
        ArgList list;
        (list.Add(args), ...);
        return Invoke(name, DISPATCH_PROPERTYGET, list);
    }
    // Property write: the indexes first, the new value last.
    template <class... A>
    void Put(std::wstring_view name, const A&... argsThenValue) const {
        static_assert(sizeof...(A) > 0, "Put needs a value");
        ArgList list;
        (list.Add(argsThenValue), ...);
        Invoke(name, DISPATCH_PROPERTYPUT, list);
    }

    Variant Invoke(std::wstring_view name, WORD flags, ArgList& args) const;

private:
    ComPtr<IDispatch> p_;
};

// The text of a failed COM call: the system's message for hr, and the code.
std::wstring HResultText(HRESULT hr);
// Throws BrevError "what: <message>" when hr is a failure.
void Check(HRESULT hr, std::wstring_view what);

} // namespace ole
