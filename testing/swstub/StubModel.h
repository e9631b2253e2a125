#pragma once
// The stand-in's documents: compound files that hold the model as UTF-8 JSON in the stream
// "StubModel", and the document's own custom properties in the user-defined property set
// (so property readers that know nothing of SolidWorks see them). Paths are wide text,
// JSON text is UTF-8.
#include <string>

#include <nlohmann/json.hpp>

namespace swstub {

using Json = nlohmann::ordered_json;

enum DocType { kNoDoc = 0, kPart = 1, kAssembly = 2, kDrawing = 3 };

// swFileLoadError_e and swFileSaveError_e values the stand-in reports.
constexpr long kGenericError = 1;
constexpr long kFileNotFoundError = 2;
constexpr long kInvalidFileTypeError = 1024;
constexpr long kReadOnlySaveError = 2;
constexpr long kSaveFormatNotAvailable = 32;

struct FileError {
    long code;
    std::wstring text;
};

int DocTypeOfPath(const std::wstring& path);
int DocTypeOfModel(const Json& model);
const char* TypeName(int type); // "part", "assembly", "drawing"

// Throws FileError: kFileNotFoundError, or kGenericError for anything that is not a
// stand-in document.
Json ReadDocument(const std::wstring& path);
// Throws FileError(kGenericError) when the file cannot be written.
void WriteDocument(const std::wstring& path, const Json& model);
// PDF, DXF and DWG output: a small text file that names the format and the source document.
void WriteExport(const std::wstring& path, const std::wstring& source, const std::wstring& format);

// A model from a JSON text file; throws FileError(kGenericError) on a parse error.
Json ReadJsonFile(const std::wstring& path);
void WriteTextFile(const std::wstring& path, const std::string& bytes);

// The user-defined property set stream for the document-level properties, in their order.
std::string UserPropertySet(const Json& properties);

// Paths.
std::wstring FullPath(const std::wstring& p);
std::wstring FolderOf(const std::wstring& p);
std::wstring FileNameOf(const std::wstring& p);
std::wstring StemOf(const std::wstring& p);
std::wstring LowerExt(const std::wstring& p);
bool SamePath(const std::wstring& a, const std::wstring& b);
bool SameText(const std::wstring& a, const std::wstring& b); // ignoring case
bool FileExists(const std::wstring& p);
// Where a reference stored in the document at ownerPath is found, as SolidWorks searches when it
// opens a document: the stored full path when that file exists, otherwise the file of that name
// in the owner's own folder; the stored path when neither exists. A relative reference (only a
// model given to `make` names one) is taken from the owner's folder.
std::wstring ResolveReference(const std::wstring& ownerPath, const std::wstring& ref);

// JSON access: text of a member, and the element of an array whose "name" matches.
std::wstring Str(const Json& j, const char* key);
Json* FindNamed(Json& array, const std::wstring& name);

} // namespace swstub
