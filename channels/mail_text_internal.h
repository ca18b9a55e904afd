#pragma once
// Text helpers the files of the mail reader share: letter case, blanks,
// UTF-8, and how often the long loops ask the stop check. Not for callers.
#include <cstddef>
#include <string>
#include <string_view>

namespace mail_text {

// The long loops ask the stop check once per this many lines or bytes.
inline constexpr size_t kStopEvery = 64 * 1024;

inline char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != prefix[i])
            return false;
    return true;
}

inline std::string Trimmed(std::string_view text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

// True when `text` is valid UTF-8.
bool IsUtf8(std::string_view text);

} // namespace mail_text
