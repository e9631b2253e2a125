#pragma once
// The sample project: the stand-in's fixture models and a project with File Name, Dimension,
// suppression, Custom Property and Configuration rules on them. The run tests and
// scripts/run use it.
#include <string>

namespace sample {

// The input page as the design program stores it (the editor's XHTML, its line break
// included): one number box, L.
inline constexpr const wchar_t* kPageHtml = LR"(<p>长度 L <input id="L" name="L" type="text" value="250" vartype="num" /> mm</p>
)";
// Its variables as the design program stores them (the preview's getVal); the formula test
// declares them, with their initial values.
inline constexpr const wchar_t* kPageVars = LR"({"L":{"varname":"L","vartype":"num","varvalue":"250","edttype":"text"}})";
// The values the page sends to a run (its getJSONVal): L = 250.
inline constexpr const wchar_t* kPage = LR"({"L":{"varname":"L","vartype":"num","varvalue":"250"}})";

// The models in `dir`, made by the stand-in from the fixture models: Block's Fillet1 and
// Frame's Bolt-1 suppressed so that unsuppression shows, and a second drawing of Block,
// "Block detail.slddrw". Throws BrevError when a document cannot be made.
void MakeModels(const std::wstring& swstub, const std::wstring& fixtures, const std::wstring& dir);
// The project file over models stored in `stored` (the folder the project remembers), with its
// input page.
void CreateSampleProject(const std::wstring& bvx, const std::wstring& stored);

} // namespace sample
