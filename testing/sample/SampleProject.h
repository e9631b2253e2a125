#pragma once
// The sample project: the stand-in's fixture models and a project with File Name, Dimension,
// suppression, Custom Property and Configuration rules on them. The run tests and
// scripts/run use it.
#include <string>

namespace sample {

// The page's values: L = 250.
inline constexpr const wchar_t* kPage = LR"({"EdtL":{"varname":"L","varvalue":"250","vartype":"num"}})";

// The models in `dir`, made by the stand-in from the fixture models: Block's Fillet1 and
// Frame's Bolt-1 suppressed so that unsuppression shows, and a second drawing of Block,
// "Block detail.slddrw". Throws BrevError when a document cannot be made.
void MakeModels(const std::wstring& swstub, const std::wstring& fixtures, const std::wstring& dir);
// The project file over models stored in `stored` (the folder the project remembers).
void CreateSampleProject(const std::wstring& bvx, const std::wstring& stored);

} // namespace sample
