// Helpers on names: fields ended by a space, base names, printable forms.
#include "names.h"

#include <algorithm>
#include <cctype>

namespace rts {

std::string_view field_name(const char* field, size_t width) {
    std::string_view all(field, width);
    // Without a space, find gives npos and substr cuts that to the field's end, so a full field
    // needs no terminator. The view points into the caller's field.
    return all.substr(0, all.find(' '));
}

std::string escaped(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Taken as unsigned so that the shift gives a table index from 0 to 15: byte 0xE9 picks
    // hex[14] and hex[9].
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    return out;
}

std::string printable_name(std::string_view name) {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return escaped(name);
}

std::string_view base_name(std::string_view path) {
    // With no slash, rfind gives npos and adding 1 wraps to 0, which keeps the whole path. A path
    // ending in a slash gives an empty name.
    std::string_view last = path.substr(path.rfind('/') + 1);
    size_t dot = last.rfind('.');
    // Only the last extension goes: "pay.v2.so" becomes "pay.v2", while ".pay" stays whole.
    if (dot != std::string_view::npos && dot != 0) last = last.substr(0, dot);
    return last;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    // Must come first: a longer suffix would make the iterator below start before the text.
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(),
                      [](char a, char b) {
                          // tolower is undefined for negative values, hence the casts.
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

std::string cobol_entry_name(std::string_view program_id) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    if (!program_id.empty() && program_id[0] >= '0' && program_id[0] <= '9') out += '_';
    for (unsigned char c : program_id) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        // Since "_" stands for itself, "A-B" and "A__B" both become "A__B".
        if (letter || (c >= '0' && c <= '9') || c == '_') {
            out += static_cast<char>(c);
        } else if (c == '-') {
            out += "__";
        } else {
            // For example "A.B" becomes "A_2EB", as "." is 0x2E.
            out += '_';
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    return out;
}

namespace {

// ASCII case only: bytes beyond it belong to no letter case here, as in
// cobc's own encoding.
std::string with_case(std::string_view text, bool upper) {
    std::string out(text);
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::vector<std::string> program_entry_names(std::string_view base) {
    std::vector<std::string> names;
    auto add = [&names](std::string name) {
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    };
    const std::string written(base);
    // The order counts, because resolve_file takes the first name the file defines. "Pay-1" gives
    // Pay-1, PAY-1, pay-1, Pay__1, PAY__1, pay__1; "PAY" gives only PAY and pay.
    const std::string cases[] = {written, with_case(base, true), with_case(base, false)};
    for (const std::string& name : cases) add(name);
    for (const std::string& name : cases) add(cobol_entry_name(name));
    return names;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

}  // namespace rts
