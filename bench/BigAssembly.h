// The large stand-in assembly the fetch and save-back benchmarks share: ten sub-assemblies (or
// `subs`) of 49 parts each, 5,000 instances in all, every part in two configurations.
#pragma once

#include <chrono>
#include <string>

inline double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Makes the documents in `folder` through the stand-in; returns the top assembly's path.
std::wstring MakeBigAssembly(const std::wstring& folder, int subs);
