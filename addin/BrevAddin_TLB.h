/*
 * Gives compiled code and the type library one shared description of the add-in's COM interface:
 * its identifiers, its version and locale, and the order of its virtual methods. An object that
 * implements the interface can be reached through IDispatch by name or directly through its slots,
 * and both routes depend on these declarations matching the library exactly.
 */
#pragma once
// Declarations of the type library BrevAddin (BrevAddin.idl). The slot order of IBrevaddin
// is the library's: IDispatch's seven slots, then these twelve.
#include <windows.h>
#include <oaidl.h>

// {62616004-617E-4B0B-8403-5AA5E3E473CA}
inline constexpr GUID LIBID_BrevAddin = {0x62616004, 0x617e, 0x4b0b, {0x84, 0x03, 0x5a, 0xa5, 0xe3, 0xe4, 0x73, 0xca}};
// {DEEDE8FC-3E17-4128-95F8-7E7A330C54B6}
inline constexpr IID IID_IBrevaddin = {0xdeede8fc, 0x3e17, 0x4128, {0x95, 0xf8, 0x7e, 0x7a, 0x33, 0x0c, 0x54, 0xb6}};
// {45C200D4-53B1-4F4F-85F5-20DC4BE1EF7C}
inline constexpr CLSID CLSID_TBrevaddin = {0x45c200d4, 0x53b1, 0x4f4f, {0x85, 0xf5, 0x20, 0xdc, 0x4b, 0xe1, 0xef, 0x7c}};

inline constexpr WORD BrevAddinMajorVersion = 1;
inline constexpr WORD BrevAddinMinorVersion = 0;
inline constexpr LCID BrevAddinLcid = 0x0409;

// The numbers at the line ends run from 201 to 212 in step with the slots, MyItemCall following
// IUnknown's three methods and IDispatch's four. Moving or inserting a method shifts every later
// slot, and a caller built against the old order would then run the wrong one.
struct IBrevaddin : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE MyItemCall() = 0;                // 201
    virtual HRESULT STDMETHODCALLTYPE DocItemUpdate(long* value) = 0;  // 202
    virtual HRESULT STDMETHODCALLTYPE UnsealItemCall() = 0;            // 203
    virtual HRESULT STDMETHODCALLTYPE AllItemUpdate(long* value) = 0;  // 204
    virtual HRESULT STDMETHODCALLTYPE CallBVT() = 0;                   // 205
    virtual HRESULT STDMETHODCALLTYPE CallDrwPlot() = 0;               // 206
    virtual HRESULT STDMETHODCALLTYPE CallFileManger() = 0;            // 207
    virtual HRESULT STDMETHODCALLTYPE CallMixBvs() = 0;                // 208
    virtual HRESULT STDMETHODCALLTYPE CallDrawOut() = 0;               // 209
    virtual HRESULT STDMETHODCALLTYPE CallPartSwap() = 0;              // 210
    virtual HRESULT STDMETHODCALLTYPE CallPrintCAD() = 0;              // 211
    virtual HRESULT STDMETHODCALLTYPE CallSheetStd() = 0;              // 212
};
