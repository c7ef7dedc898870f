// Quoting one word so that the C run-time's rules for splitting a command
// line give it back: the model that the splitter's tests and its fuzz target
// check it against.
#pragma once

#include <string>

namespace test_support {

// In quotes when the word is empty or holds a blank or a quote; 2n
// backslashes before a closing quote, 2n+1 before a literal one.
inline std::string quote_word(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return word;
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        out.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(2 * slashes, '\\');
    return out + "\"";
}

}  // namespace test_support
