#pragma once
// The sample project of the run tests: the stand-in's fixture models and a project with
// File Name, Dimension, suppression, Custom Property and Configuration rules on them.
#include <string>
#include <vector>

#include "SwStubSupport.h"

namespace sample {

// The page's values: L = 250.
inline constexpr const wchar_t* kPage = LR"({"EdtL":{"varname":"L","varvalue":"250","vartype":"num"}})";

// The models in `dir`: the fixtures, with Block's Fillet1 and Frame's Bolt-1 suppressed so
// that unsuppression shows, and a second drawing of Block, "Block detail.slddrw".
void MakeModels(const std::wstring& dir);
// The project file over models stored in `stored` (the folder the project remembers).
void CreateSampleProject(const std::wstring& bvx, const std::wstring& stored);
// output.log of the folder, date and time lines read as "<date time>".
std::vector<std::wstring> LogLines(const std::wstring& outDir);
// The log of a run of the sample with its models in m; outputLines go between the output
// section's first and last lines.
std::vector<std::wstring> SampleLog(const std::wstring& m, const std::vector<std::wstring>& outputLines = {});
// The files a run of the sample puts into the output folder.
extern const std::vector<std::wstring> kOutputs;

} // namespace sample
