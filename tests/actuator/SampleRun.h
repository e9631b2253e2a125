#pragma once
// What a run of the sample project gives: its log and its output files.
#include <string>
#include <vector>

#include "SampleProject.h"

namespace sample {

// The sample's models in `dir`, made by this build's stand-in.
void MakeTestModels(const std::wstring& dir);
// output.log of the folder, date and time lines read as "<date time>".
std::vector<std::wstring> LogLines(const std::wstring& outDir);
// The log of a run of the sample with its models in m; outputLines go between the output
// section's first and last lines.
std::vector<std::wstring> SampleLog(const std::wstring& m, const std::vector<std::wstring>& outputLines = {});
// The files a run of the sample puts into the output folder.
extern const std::vector<std::wstring> kOutputs;

} // namespace sample
