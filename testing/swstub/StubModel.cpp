#include "StubModel.h"

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "OleAuto.h"
#include "commonfunction.h"

namespace swstub {
namespace {

constexpr const wchar_t* kModelStream = L"StubModel";
constexpr const wchar_t* kUserPropertyStream = L"\005DocumentSummaryInformation";

// Low byte first, as property sets require; PutU32 and PutWide build on this order.
void PutU16(std::string& b, uint16_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>(v >> 8);
}
void PutU32(std::string& b, uint32_t v) {
    PutU16(b, static_cast<uint16_t>(v & 0xFFFF));
    PutU16(b, static_cast<uint16_t>(v >> 16));
}
// Adds up to three zero bytes, counted from the start of this buffer. Offsets in the section stay
// aligned because the buffers joined there are all padded this way.
void Pad4(std::string& b) {
    while (b.size() % 4) b += '\0';
}
// UTF-16 characters and their terminating zero; returns the count of characters written.
uint32_t PutWide(std::string& b, const std::wstring& s) {
    for (wchar_t c : s) PutU16(b, static_cast<uint16_t>(c));
    PutU16(b, 0);
    return static_cast<uint32_t>(s.size() + 1);
}

std::string ReadStream(IStorage* stg, const wchar_t* name) {
    ole::ComPtr<IStream> s;
    // Compound files allow a stream inside a storage to be opened in exclusive mode only.
    if (FAILED(stg->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.Receive())))
        throw FileError{kGenericError, L"no model stream"};
    STATSTG st{};
    s->Stat(&st, STATFLAG_NONAME);
    std::string bytes(static_cast<size_t>(st.cbSize.QuadPart), '\0');
    ULONG got = 0;
    // An empty stream skips the read and is returned as empty text, which ReadDocument then
    // refuses because it does not parse.
    if (!bytes.empty() && (FAILED(s->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got)) || got != bytes.size()))
        throw FileError{kGenericError, L"short read"};
    return bytes;
}

void WriteStream(IStorage* stg, const wchar_t* name, const std::string& bytes) {
    ole::ComPtr<IStream> s;
    ULONG written = 0;
    if (FAILED(stg->CreateStream(name, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.Receive())) ||
        FAILED(s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) || written != bytes.size())
        throw FileError{kGenericError, L"cannot write stream"};
}

} // namespace

int DocTypeOfPath(const std::wstring& path) {
    std::wstring ext = LowerExt(path);
    if (ext == L".sldprt") return kPart;
    if (ext == L".sldasm") return kAssembly;
    if (ext == L".slddrw") return kDrawing;
    return kNoDoc;
}

int DocTypeOfModel(const Json& model) {
    std::string t = model.is_object() ? WideToUtf8(Str(model, "type")) : "";
    return t == "part" ? kPart : t == "assembly" ? kAssembly : t == "drawing" ? kDrawing : kNoDoc;
}

const char* TypeName(int type) {
    return type == kPart ? "part" : type == kAssembly ? "assembly" : type == kDrawing ? "drawing" : "";
}

Json ReadDocument(const std::wstring& path) {
    DWORD attr = GetFileAttributesW(path.c_str());
    // Tested before the storage is opened, so that a missing file or a folder gets the not-found
    // code and not the generic one.
    if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY))
        throw FileError{kFileNotFoundError, L"file not found"};
    ole::ComPtr<IStorage> stg;
    if (FAILED(StgOpenStorageEx(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, STGFMT_STORAGE, 0, nullptr, nullptr,
                                IID_IStorage, stg.ReceiveVoid())))
        throw FileError{kGenericError, L"not a compound file"};
    // With exceptions switched off, bad JSON comes back as a discarded value. Valid JSON without a
    // known "type" is refused as well.
    Json model = Json::parse(ReadStream(stg.get(), kModelStream), nullptr, false);
    if (model.is_discarded() || DocTypeOfModel(model) == kNoDoc)
        throw FileError{kGenericError, L"not a stand-in model"};
    return model;
}

void WriteDocument(const std::wstring& path, const Json& model) {
    ole::ComPtr<IStorage> stg;
    // STGM_CREATE replaces a file that already exists.
    if (FAILED(StgCreateStorageEx(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, STGFMT_STORAGE, 0,
                                  nullptr, nullptr, IID_IStorage, stg.ReceiveVoid())))
        throw FileError{kGenericError, L"cannot create file"};
    WriteStream(stg.get(), kModelStream, model.dump(2));
    // A model without "properties" still gets a property set, holding just the dictionary and the
    // code page.
    WriteStream(stg.get(), kUserPropertyStream, UserPropertySet(model.value("properties", Json::array())));
    if (FAILED(stg->Commit(STGC_DEFAULT))) throw FileError{kGenericError, L"cannot commit file"};
}

void WriteExport(const std::wstring& path, const std::wstring& source, const std::wstring& format) {
    Json j;
    j["export"] = WideToUtf8(format);
    j["source"] = WideToUtf8(source);
    WriteTextFile(path, j.dump(2) + "\n");
}

Json ReadJsonFile(const std::wstring& path) {
    std::ifstream f(std::filesystem::path(path), std::ios::binary);
    if (!f) throw FileError{kFileNotFoundError, L"cannot read " + path};
    std::stringstream s;
    s << f.rdbuf();
    Json j = Json::parse(s.str(), nullptr, false);
    if (j.is_discarded()) throw FileError{kGenericError, L"not JSON: " + path};
    return j;
}

void WriteTextFile(const std::wstring& path, const std::string& bytes) {
    std::ofstream f(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    f << bytes;
    // One test covers both steps, since writing to a stream that failed to open leaves it failed.
    if (!f) throw FileError{kGenericError, L"cannot write " + path};
}

// One section (the user-defined properties) with a Unicode dictionary and text values: the
// layout Wine's own property-set code writes and reads (its reader takes the first section),
// with the dictionary padded as the format says.
std::string UserPropertySet(const Json& properties) {
    std::vector<std::pair<std::wstring, std::wstring>> props;
    for (const auto& p : properties)
        if (p.is_object()) props.emplace_back(Str(p, "name"), Str(p, "value"));

    // Property values, each at an offset from the start of the section.
    std::vector<std::pair<uint32_t, std::string>> values;
    std::string dict;
    PutU32(dict, static_cast<uint32_t>(props.size()));
    for (size_t i = 0; i < props.size(); ++i) {
        // Ids 0 and 1 belong to the dictionary and the code page, so the first property is 2. The
        // loop over the values below must number them the same way.
        PutU32(dict, static_cast<uint32_t>(i + 2));
        std::string name;
        uint32_t chars = PutWide(name, props[i].first);
        // The count is in characters with the terminating zero: "ab" gives 3, then 6 bytes of text
        // and 2 of padding.
        PutU32(dict, chars);
        dict += name;
        Pad4(dict);
    }
    values.emplace_back(0, dict); // the dictionary
    std::string codePage;
    PutU32(codePage, VT_I2);
    PutU16(codePage, 1200); // UTF-16
    Pad4(codePage);
    values.emplace_back(1, codePage);
    for (size_t i = 0; i < props.size(); ++i) {
        std::string v, text;
        PutU32(v, VT_LPWSTR);
        uint32_t chars = PutWide(text, props[i].second);
        PutU32(v, chars);
        v += text;
        Pad4(v);
        values.emplace_back(static_cast<uint32_t>(i + 2), v);
    }

    // Offsets count from the start of the section: 8 bytes for its size and value count, then 8
    // for each table entry. With one property "Rev" there are three values, so the dictionary
    // starts at 32; it takes 20 bytes, which puts the code page at 52 and the property's value at
    // 60.
    uint32_t offset = 8 + 8 * static_cast<uint32_t>(values.size());
    std::string table, data;
    for (const auto& [id, bytes] : values) {
        PutU32(table, id);
        PutU32(table, offset + static_cast<uint32_t>(data.size()));
        data += bytes;
    }
    std::string section;
    // The section's size includes this header and the table.
    PutU32(section, offset + static_cast<uint32_t>(data.size()));
    PutU32(section, static_cast<uint32_t>(values.size()));
    section += table + data;

    std::string stream;
    PutU16(stream, 0xFFFE); // byte order
    PutU16(stream, 0);      // format version
    PutU32(stream, 0x00020006);
    stream.append(16, '\0'); // class id
    PutU32(stream, 1);       // one section
    const GUID& id = FMTID_UserDefinedProperties;
    stream.append(reinterpret_cast<const char*>(&id), sizeof id);
    // 28 bytes up to and including the section count, 16 for the format id and 4 for this offset
    // make 48.
    PutU32(stream, 48); // the section follows the header
    return stream + section;
}

// ---------------------------------------------------------------- paths

std::wstring FullPath(const std::wstring& p) {
    if (p.empty()) return p;
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetFullPathNameW(p.c_str(), MAX_PATH * 4, buf, nullptr);
    // A result that does not fit the buffer returns the path unchanged, as a failure does.
    return n && n < MAX_PATH * 4 ? std::wstring(buf, n) : p;
}

// The separator is dropped, and a bare file name gives an empty folder.
std::wstring FolderOf(const std::wstring& p) {
    size_t at = p.find_last_of(L"\\/");
    return at == std::wstring::npos ? std::wstring() : p.substr(0, at);
}

std::wstring FileNameOf(const std::wstring& p) {
    size_t at = p.find_last_of(L"\\/");
    return at == std::wstring::npos ? p : p.substr(at + 1);
}

// Cuts at the last dot, so "a.b.sldprt" gives "a.b".
std::wstring StemOf(const std::wstring& p) {
    std::wstring name = FileNameOf(p);
    size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

// Looks at the file name alone, so a dot in a folder does not count: "C:\v1.2\Part" has no
// extension.
std::wstring LowerExt(const std::wstring& p) {
    std::wstring name = FileNameOf(p);
    size_t dot = name.rfind(L'.');
    std::wstring ext = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
    CharLowerBuffW(ext.data(), static_cast<DWORD>(ext.size()));
    return ext;
}

bool SameText(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool SamePath(const std::wstring& a, const std::wstring& b) { return SameText(FullPath(a), FullPath(b)); }

bool FileExists(const std::wstring& p) {
    DWORD attr = GetFileAttributesW(p.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

// A relative reference is taken from the owner's folder. An absolute one that no longer exists is
// looked for beside the owner: for D:\new\A.sldasm, C:\old\B.sldprt becomes D:\new\B.sldprt if
// that file exists. If neither exists, the stored path comes back, so the result is not proof that
// there is a file.
std::wstring ResolveReference(const std::wstring& ownerPath, const std::wstring& ref) {
    bool absolute = ref.size() > 2 && (ref[1] == L':' || (ref[0] == L'\\' && ref[1] == L'\\'));
    std::wstring folder = FolderOf(ownerPath);
    if (!absolute) return FullPath(folder + L"\\" + ref);
    if (FileExists(ref)) return FullPath(ref);
    std::wstring beside = folder + L"\\" + FileNameOf(ref);
    return FileExists(beside) ? FullPath(beside) : FullPath(ref);
}

std::wstring Str(const Json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? Utf8ToWide(it->get<std::string>()) : std::wstring();
}

// Returns the first match, or null. The pointer leads into the array itself, so changes through it
// alter the model, and it must not be kept once elements are added or removed.
Json* FindNamed(Json& array, const std::wstring& name) {
    if (!array.is_array()) return nullptr;
    for (auto& e : array)
        if (e.is_object() && SameText(Str(e, "name"), name)) return &e;
    return nullptr;
}

} // namespace swstub
