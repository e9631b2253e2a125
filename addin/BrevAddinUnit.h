#pragma once
// TBrevAddin: the object SolidWorks creates and connects. It builds the "Brevanto" menu in
// every document window, and its IBrevaddin methods, called by name from the menu items,
// start the suite's programs from the add-in's folder or host unseal.
#include <windows.h>
#include <oaidl.h>

#include "BrevAddin_TLB.h"
#include "OleAuto.h"
#include "SwPublished.h"

class TBrevAddin : public IBrevaddin, public ISwAddin {
public:
    TBrevAddin();
    virtual ~TBrevAddin();
    TBrevAddin(const TBrevAddin&) = delete;
    TBrevAddin& operator=(const TBrevAddin&) = delete;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IDispatch, from the type library (both interfaces answer IBrevaddin's members)
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excep, UINT* argErr) override;
    // ISwAddin
    STDMETHODIMP ConnectToSW(IDispatch* thisSW, long cookie, VARIANT_BOOL* isConnected) override;
    STDMETHODIMP DisconnectFromSW(VARIANT_BOOL* isDisconnected) override;
    // IBrevaddin
    STDMETHODIMP MyItemCall() override;
    STDMETHODIMP DocItemUpdate(long* value) override;
    STDMETHODIMP UnsealItemCall() override;
    STDMETHODIMP AllItemUpdate(long* value) override;
    STDMETHODIMP CallBVT() override;
    STDMETHODIMP CallDrwPlot() override;
    STDMETHODIMP CallFileManger() override;
    STDMETHODIMP CallMixBvs() override;
    STDMETHODIMP CallDrawOut() override;
    STDMETHODIMP CallPartSwap() override;
    STDMETHODIMP CallPrintCAD() override;
    STDMETHODIMP CallSheetStd() override;

private:
    void Connect(IDispatch* thisSW, long cookie);
    // Removes the menu from every document type and lets go of SolidWorks.
    void RemoveMenus();

    LONG refs_ = 1;
    ole::ComPtr<ITypeInfo> dispInfo_; // the dispatch description, as GetTypeInfo hands it out
    ole::ComPtr<ITypeInfo> vtblInfo_; // the interface's slots, which Invoke calls through
};

// The class factory of TBrevaddin, for DllGetClassObject.
HRESULT BrevAddinClassObject(REFCLSID clsid, REFIID iid, void** out);
// No object, lock or hosted window keeps the module loaded.
bool BrevAddinCanUnload();
