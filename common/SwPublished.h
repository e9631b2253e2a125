#pragma once
// SolidWorks' add-in contract (its published type library): SolidWorks creates the add-in's
// class in-process, asks it for ISwAddin and connects it with its application object and a
// cookie; menu items call the add-in back by method name through the object that the add-in
// gives SolidWorks with SetAddinCallbackInfo.
#include <windows.h>
#include <oaidl.h>

// {DA306A0D-EAC5-4406-8610-B1DA805D9270}
inline constexpr IID IID_ISwAddin = {0xda306a0d, 0xeac5, 0x4406, {0x86, 0x10, 0xb1, 0xda, 0x80, 0x5d, 0x92, 0x70}};

struct ISwAddin : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE ConnectToSW(IDispatch* thisSW, long cookie, VARIANT_BOOL* isConnected) = 0;
    virtual HRESULT STDMETHODCALLTYPE DisconnectFromSW(VARIANT_BOOL* isDisconnected) = 0;
};
