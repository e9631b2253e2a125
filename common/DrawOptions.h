#pragma once
// Drawing-export options that the settings library writes and drawout reads: one default
// for both, so the settings page shows the version the export uses.

// DrawToDXFVer: the DXF and DWG version, an index into kDxfVersionNames that SolidWorks takes
// unchanged as its output version.
inline constexpr const wchar_t* kDxfVersionNames[6] = {L"R12",        L"R13",        L"R14",
                                                      L"R2000-2002", L"R2004-2006", L"R2007-2009"};
inline constexpr int kDrawToDXFVerDefault = 4; // "R2004-2006"

// DrawReadOnlyOpen: 0 read-only (faster), 1 normal with a rebuild, 2 normal, rebuilt and saved.
inline constexpr int kDrawReadOnlyOpenDefault = 0;
