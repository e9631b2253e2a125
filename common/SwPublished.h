#pragma once
// SolidWorks' add-in contract (its published type library): SolidWorks creates the add-in's
// class in-process, asks it for ISwAddin and connects it with its application object and a
// cookie; menu items call the add-in back by method name through the object that the add-in
// gives SolidWorks with SetAddinCallbackInfo.
#include <windows.h>
#include <oaidl.h>

// {DA306A0D-EAC5-4406-8610-B1DA805D9270}
inline constexpr IID IID_ISwAddin = {0xda306a0d, 0xeac5, 0x4406, {0x86, 0x10, 0xb1, 0xda, 0x80, 0x5d, 0x92, 0x70}};

// The application and document interfaces an add-in asks of the objects it is handed
// (both dual: their IDispatch half answers the late-bound calls).
// {83A33D22-27C5-11CE-BFD4-00400513BB57}
inline constexpr IID IID_ISldWorks = {0x83a33d22, 0x27c5, 0x11ce, {0xbf, 0xd4, 0x00, 0x40, 0x05, 0x13, 0xbb, 0x57}};
// {B90793FB-EF3D-4B80-A5C4-99959CDB6CEB}
inline constexpr IID IID_IModelDoc2 = {0xb90793fb, 0xef3d, 0x4b80, {0xa5, 0xc4, 0x99, 0x95, 0x9c, 0xdb, 0x6c, 0xeb}};

struct ISwAddin : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE ConnectToSW(IDispatch* thisSW, long cookie, VARIANT_BOOL* isConnected) = 0;
    virtual HRESULT STDMETHODCALLTYPE DisconnectFromSW(VARIANT_BOOL* isDisconnected) = 0;
};
