#pragma once
// The one exception type of the common units; window and export boundaries
// catch it and show or hand on its text.
#include <stdexcept>
#include <string>

class BrevError : public std::runtime_error {
public:
    explicit BrevError(std::wstring text) : std::runtime_error("BrevError"), text_(std::move(text)) {}
    const std::wstring& Text() const { return text_; }

private:
    std::wstring text_;
};
