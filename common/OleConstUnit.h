#pragma once
// The suite's COM routines: the running SolidWorks (or a new one), nil tests for late-bound
// objects, and the names of a document's custom properties read without SolidWorks.
#include <windows.h>
#include <oaidl.h>

#include <string>
#include <string_view>

#include "OleAuto.h"

// The running object registered for progId, or a new instance when none runs. Throws
// BrevError when progId is not registered or the object cannot be reached or created.
// The calling thread must have COM initialized.
ole::Dispatch GetOrCreateOleObject(std::wstring_view progId);

// True when v holds an object reference that is nil; false for anything else, Empty included.
bool IsNilDispatch(const VARIANT& v);
inline bool IsNilDispatch(const ole::Variant& v) { return IsNilDispatch(*v.get()); }

// Releases what i holds and leaves it nil: passed as an argument it is Nothing.
inline void ClearInterface(ole::Dispatch& i) { i.Reset(); }
template <class T>
void ClearInterface(T*& i) {
    if (i) i->Release();
    i = nullptr;
}

// The names of the document's custom properties (the user-defined property set of a compound
// file), each followed by CR LF, in the file's order; the empty text when there are none,
// when the file does not exist and on any failure.
std::wstring GetDocCustomPropNames(const std::wstring& fileName);
