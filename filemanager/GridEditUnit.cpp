#include "GridEditUnit.h"

#include <windows.h>

#include <unordered_map>

#include "BrevError.h"
#include "Database.h"

namespace {

// Simple case folding of UTF-16 units: the same length, so positions carry over to the text.
std::wstring Folded(const std::wstring& s) {
    std::wstring out(s);
    if (!s.empty())
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, s.data(), static_cast<int>(s.size()), out.data(),
                      static_cast<int>(out.size()), nullptr, nullptr, 0);
    return out;
}

bool IsDigits(const std::wstring& s, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < L'0' || s[i] > L'9') return false;
    return true;
}

// The text columns of AsmFiles a tool may change: the disk file name, ConfigName, FullPath and
// the property columns. Column names are put into the statement, so nothing else passes.
void CheckTextColumn(const std::wstring& f) {
    if (f == L"filepath" || f == L"ConfigName" || f == L"FullPath") return;
    if (f.size() > 3 && f.compare(0, 3, L"id_") == 0) {
        size_t end = f.size();
        if (end > 7 && f.compare(end - 4, 4, L"_VAL") == 0) end -= 4;
        if (IsDigits(f, 3, end)) return;
    }
    throw BrevError(L"无效的列：" + f);
}

// The columns the user may edit in the grid: the disk file name and the property expressions.
// Their values go in through the grid's set-text rules; the value columns, FullPath,
// ConfigName and the numbers are read-only there and are never written by a tool.
void CheckEditableColumn(const std::wstring& f) {
    if (f == L"filepath") return;
    if (f.size() > 3 && f.compare(0, 3, L"id_") == 0 && IsDigits(f, 3, f.size())) return;
    throw BrevError(L"不能修改的列：" + f);
}

} // namespace

bool IsEditableColumn(const std::wstring& field) {
    try {
        CheckEditableColumn(field);
        return true;
    } catch (const BrevError&) {
        return false;
    }
}

std::wstring ReplaceText(const std::wstring& text, const std::wstring& find, const std::wstring& replacement,
                         bool matchCase) {
    if (find.empty()) return text;
    const std::wstring hay = matchCase ? text : Folded(text);
    const std::wstring needle = matchCase ? find : Folded(find);
    std::wstring out;
    size_t from = 0;
    for (size_t at; (at = hay.find(needle, from)) != std::wstring::npos; from = at + needle.size()) {
        out.append(text, from, at - from);
        out += replacement;
    }
    out.append(text, from, std::wstring::npos);
    return out;
}

int ReplaceAllInColumn(db::Connection& c, const std::wstring& field, const std::wstring& find,
                       const std::wstring& replacement, bool matchCase) {
    CheckEditableColumn(field);
    if (find.empty()) return 0;
    struct Change {
        int64_t id;
        std::wstring value;
    };
    std::vector<Change> changes;
    {
        db::Statement st = c.Prepare(L"SELECT id, " + field + L" FROM AsmFiles ORDER BY id");
        while (st.Step()) {
            std::wstring value = st.Text(1);
            std::wstring replaced = ReplaceText(value, find, replacement, matchCase);
            if (replaced != value) changes.push_back({st.Int(0), std::move(replaced)});
        }
    }
    if (changes.empty()) return 0;
    c.Begin();
    try {
        // As the user's edit of each cell: the file name reaches every row of its file, a
        // property the pick-list rule.
        for (const auto& ch : changes) {
            if (field == L"filepath")
                SetFileNameText(c, ch.id, ch.value);
            else
                SetPropertyText(c, ch.id, field, ch.value);
        }
        c.Commit();
    } catch (...) {
        c.Rollback();
        throw;
    }
    return static_cast<int>(changes.size());
}

std::vector<RepeatedValue> FindRepeats(db::Connection& c, const std::wstring& field) {
    CheckTextColumn(field);
    std::vector<std::pair<int64_t, std::wstring>> rows;
    {
        db::Statement st = c.Prepare(L"SELECT id, " + field + L" FROM AsmFiles ORDER BY id");
        while (st.Step()) rows.emplace_back(st.Int(0), st.Text(1));
    }
    // From the last row up: the next later row of each value.
    std::vector<int64_t> next(rows.size(), 0);
    std::unordered_map<std::wstring, int64_t> seen;
    for (size_t i = rows.size(); i-- > 0;) {
        auto it = seen.find(rows[i].second);
        if (it != seen.end()) next[i] = it->second;
        seen[rows[i].second] = rows[i].first;
    }
    std::vector<RepeatedValue> repeats;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!next[i]) continue;
        const std::wstring& v = rows[i].second;
        if (v.find_first_not_of(L" \t\r\n") == std::wstring::npos) continue;
        repeats.push_back({rows[i].first, next[i], v});
    }
    return repeats;
}

std::wstring RepeatMessage(const RepeatedValue& r, const std::wstring& caption) {
    return L"发现\"" + caption + L"\"重复，序号" + std::to_wstring(r.firstId) + L"和序号" + std::to_wstring(r.nextId) +
           L"内容都是：" + r.value;
}

int ApplyRenameRule(db::Connection& c, const std::vector<PropColumn>& props, const std::wstring& rule,
                    bool onlyWithDrawing) {
    for (const auto& p : props) CheckTextColumn(p.id);
    std::wstring sql = L"SELECT id, havedrw";
    for (const auto& p : props) sql += L", " + p.id;
    sql += L" FROM AsmFiles ORDER BY id DESC";
    int renamed = 0;
    db::Statement st = c.Prepare(sql);
    db::Statement up = c.Prepare(L"UPDATE AsmFiles SET filepath = ? WHERE id = ?");
    while (st.Step()) {
        if (onlyWithDrawing && st.Int(1) == 0) continue;
        std::wstring name = rule;
        for (size_t k = 0; k < props.size(); ++k)
            name = ReplaceText(name, L"%" + props[k].keyName + L"%", st.Text(static_cast<int>(k) + 2), false);
        up.Bind(1, name).Bind(2, st.Int(0));
        while (up.Step()) {
        }
        up.Reset();
        ++renamed;
    }
    return renamed;
}
