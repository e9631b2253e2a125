#pragma once
// The page's values of type number go into the run's program as they are typed: each must
// be a number there, or the program would not load or would run the text as a statement.
#include <optional>
#include <string>
#include <string_view>

// A decimal number as the program reads it: an optional sign, digits, a point, digits (digits
// on at least one side of the point, which may be left out), an optional exponent; blanks
// around it are allowed.
bool IsProgramNumber(std::wstring_view text);

struct PageValue {
    std::wstring control; // the input control's name, the member's key
    std::wstring value;
};

// The first value of type "num", in the page's order, that is neither empty (blanks only
// count as empty: the program gets 0) nor a number.
std::optional<PageValue> FirstNonNumber(const std::wstring& varsJson);
