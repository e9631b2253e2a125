#pragma once
// The tool-DLL interface: a host loads a tool DLL, calls its export by ordinal and embeds
// the DLL's window through these four methods. The layout is a binary contract shared
// with DLLs built elsewhere: IUnknown's three slots, then these four, all stdcall.
#include <windows.h>
#include <oaidl.h>
#include <unknwn.h>

#include <cstdint>

// {5B59F574-B78A-4929-8F6A-E9FEC91385E8}
inline constexpr GUID IID_IAddinDll = {0x5B59F574, 0xB78A, 0x4929, {0x8F, 0x6A, 0xE9, 0xFE, 0xC9, 0x13, 0x85, 0xE8}};

// BorderStyle byte: the host window's border.
enum AddinBorderStyle : uint8_t {
    kBorderNone = 0,
    kBorderSingle = 1,
    kBorderSizeable = 2,
    kBorderDialog = 3,
    kBorderToolWindow = 4,
    kBorderSizeToolWin = 5,
};

// BorderIcons byte: a set of these bits.
enum AddinBorderIcon : uint8_t {
    kIconSystemMenu = 1,
    kIconMinimize = 2,
    kIconMaximize = 4,
    kIconHelp = 8,
};

struct IAddinDll : public IUnknown {
    // The rectangle goes by value; the 64-bit convention passes a pointer to a copy,
    // which this declaration produces on its own.
    virtual void __stdcall SetParentWnd(void* hostObject, HWND parentWnd, RECT rect) = 0;
    virtual void __stdcall GetFormInfo(VARIANT* caption, int32_t* minHeight, int32_t* minWidth,
                                       uint8_t* borderStyle, uint8_t* borderIcons) = 0;
    virtual bool __stdcall FilesAddTo(VARIANT* files) = 0;
    virtual void __stdcall ShowForm() = 0;
};

// A tool DLL's export: fills `intf` with a new reference that the caller owns.
using AddinExportProc = void(__stdcall*)(IAddinDll** intf);
