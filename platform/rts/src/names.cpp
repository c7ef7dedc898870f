// Helpers on names: fields ended by a space, base names, printable forms.
#include "names.h"

#include <algorithm>
#include <cctype>

namespace rts {

std::string_view field_name(const char* field, size_t width) {
    std::string_view all(field, width);
    return all.substr(0, all.find(' '));
}

std::string escaped(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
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
    std::string_view last = path.substr(path.rfind('/') + 1);
    size_t dot = last.rfind('.');
    if (dot != std::string_view::npos && dot != 0) last = last.substr(0, dot);
    return last;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

}  // namespace rts
