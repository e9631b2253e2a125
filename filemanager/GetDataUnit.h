#pragma once
// The assembly reader: reads the active SolidWorks assembly into the working database (every
// component file with its referenced configuration, quantity, drawing flag and custom property
// values; with UseBomList also the list grouped by parent assembly). GetSldData runs on any
// thread with COM; everything that touches a window goes through the host's callbacks.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "WorkDbUnit.h"

namespace db {
class Connection;
}
namespace ole {
class Dispatch;
}

// The counting modes of CountConfig for BomAsmFiles.
enum CountMode { kCountByDiffValue = 0, kCountConfigsApart = 1, kCountConfigsTogether = 2 };

struct FetchRequest {
    db::Connection* work = nullptr;
    std::wstring propColumnsJson;
    std::vector<PropColumn> props;
    bool dataFetched = false; // rows of an earlier fetch are there: ask before replacing them
};

// Each callback is called on the reader's thread and must do its window work on the window's.
struct FetchHost {
    std::function<bool()> askRefetch; // "重新获取数据？": true for OK
    std::function<void(const std::wstring& text, const std::wstring& caption, UINT icon)> message;
    std::function<void(int max)> setProgressMax;
    std::function<void(int position)> setProgress;
    std::function<void()> refreshGrid;
};

struct FetchOutcome {
    bool usable = false; // the working table holds data to work on
    bool fetched = false; // a fetch succeeded: DataFetched
};

FetchOutcome GetSldData(const FetchRequest& request, const FetchHost& host);

// A custom property as one configuration's CustomPropertyManager ("" the file's own) gives it:
// the text as written and its evaluated text.
struct PropertyText {
    std::wstring value, resolved;
    // A value that evaluates to blank text is none: the fetch reads the file's own property in
    // its place, so the save-back writes there too.
    bool Held() const;
};
PropertyText ReadPropertyText(const ole::Dispatch& manager, const std::wstring& name);

// The text, untrimmed, when it is not blank after trimming; otherwise the default.
std::wstring NonBlankOrDefault(const std::wstring& text, const std::wstring& defaultValue);

// The messages of a fetch that cannot start.
inline constexpr wchar_t kNoOpenDocument[] = L"SolidWorks中没有打开的文件，请先打开文件！  ";
inline constexpr wchar_t kNotAnAssembly[] = L"SolidWorks当前活动的文件不是装配体文件，请打开装配体文件！";
inline constexpr wchar_t kNoSwVersion[] = L"没有设置支持的SolidWorks版本，请先设置！";
inline constexpr wchar_t kAskRefetch[] = L"重新获取数据？";
