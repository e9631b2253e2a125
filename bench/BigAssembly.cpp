#include "BigAssembly.h"

#include <windows.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "BenchSupport.h"
#include "BrevError.h"
#include "commonfunction.h"

namespace {

using Json = nlohmann::ordered_json;

// With the sub-assembly's own file this makes 50 files a sub-assembly, so ten of them give 500
// besides the top one.
constexpr int kPartsPerSub = 49;

// Pads to at least three digits: Name("P", 7) gives P007, and a number above 999 simply comes out
// longer.
std::string Name(const char* prefix, int n) {
    char buf[32];
    snprintf(buf, sizeof buf, "%s%03d", prefix, n);
    return buf;
}

} // namespace

// The models as JSON, made into documents by the stand-in.
std::wstring MakeBigAssembly(const std::wstring& folder, int subs) {
    std::wstring json = folder + L"\\json";
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW(json.c_str(), nullptr);
    Json top = {{"type", "assembly"}, {"properties", Json::array({{{"name", "Description"}, {"value", "Big"}}})}};
    Json topComponents = Json::array();
    for (int s = 1; s <= subs; ++s) {
        std::string sub = Name("Sub", s);
        topComponents.push_back({{"name", sub + "-1"}, {"path", sub + ".sldasm"}, {"configuration", "Default"}});
        Json components = Json::array();
        for (int p = 1; p <= kPartsPerSub; ++p) {
            // Numbering continues from one sub-assembly to the next: s = 2, p = 1 gives 50, so
            // P050 follows P049.
            std::string part = Name("P", (s - 1) * kPartsPerSub + p);
            // Code differs between configurations A and B, while Description and Material are set
            // once for the whole document, so a reader has to look in both places. Material
            // carries a link expression along with its resolved text.
            Json model = {{"type", "part"},
                          {"activeConfiguration", "A"},
                          {"configurations",
                           Json::array({{{"name", "A"}, {"properties", Json::array({{{"name", "Code"}, {"value", part + "-A"}}})}},
                                        {{"name", "B"}, {"properties", Json::array({{{"name", "Code"}, {"value", part + "-B"}}})}}})},
                          {"properties",
                           Json::array({{{"name", "Description"}, {"value", "Part " + part}},
                                        {{"name", "Material"}, {"value", "\"SW-Material@" + part + ".sldprt\""}, {"resolved", "Steel"}}})}};
            WriteText(json + L"\\" + Utf8ToWide(part) + L".sldprt.json", model.dump());
            // Ten instances a part and nine more of the first: 499 a sub-assembly, 5,000 in all with the ten
            // sub-assemblies themselves.
            int instances = p == 1 ? 19 : 10;
            // The first three instances use A and the others B: three and seven for an ordinary
            // part, three and sixteen for the first.
            for (int i = 1; i <= instances; ++i)
                components.push_back({{"name", part + "-" + std::to_string(i)},
                                      {"path", part + ".sldprt"},
                                      {"configuration", i <= 3 ? "A" : "B"}});
        }
        Json model = {{"type", "assembly"}, {"components", components}};
        WriteText(json + L"\\" + Utf8ToWide(sub) + L".sldasm.json", model.dump());
    }
    top["components"] = topComponents;
    WriteText(json + L"\\Big.sldasm.json", top.dump());

    std::wstring stub = HostPath(BREV_SWSTUB);
    std::wstring cmd = L"\"" + stub + L"\" make \"" + json + L"\" \"" + folder + L"\"";
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command line, hence the modifiable buffer from cmd.data().
    if (!CreateProcessW(stub.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        throw BrevError(L"swstub make failed");
    WaitForSingleObject(pi.hProcess, 120000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return folder + L"\\Big.sldasm";
}
