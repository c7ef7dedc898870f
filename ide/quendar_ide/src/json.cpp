// The JSON report of a launch: output lines as strings, UTF-8 kept and other
// bytes taken as Latin-1.
#include <quendar_ide/json.h>

#include <cstdio>

namespace quendar_ide {
namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0 when there is none
// (overlong forms, surrogates and values past U+10FFFF are not well-formed).
size_t utf8_sequence(std::string_view s, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    if (b < 0x80) return 1;
    size_t n;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) { n = 2; cp = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) { n = 3; cp = b & 0x0F; }
    else if (b >= 0xF0 && b <= 0xF4) { n = 4; cp = b & 0x07; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

void append_latin1(std::string& out, unsigned char b) {
    out += static_cast<char>(0xC0 | (b >> 6));
    out += static_cast<char>(0x80 | (b & 0x3F));
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view output) {
    std::vector<std::string_view> lines;
    while (!output.empty()) {
        size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    }
    return lines;
}

std::string json_string(std::string_view bytes) {
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size();) {
        auto b = static_cast<unsigned char>(bytes[i]);
        size_t n = utf8_sequence(bytes, i);
        if (n == 0) {
            append_latin1(out, b);
            ++i;
        } else if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
            ++i;
        } else if (b < 0x20 || b == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", b);
            out += escape;
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out + "\"";
}

std::string outcome_json(const LaunchOutcome& o) {
    std::string out = "{\"return_code\": ";
    out += o.return_code ? std::to_string(*o.return_code) : "null";
    out += ", \"exit_code\": " + std::to_string(o.exit_code);
    out += ", \"completion\": ";
    if (o.completion) {
        out += "{\"message\": " + std::to_string(o.completion->message) +
               ", \"wparam\": " + std::to_string(o.completion->wparam) +
               ", \"lparam\": " + std::to_string(o.completion->lparam) + "}";
    } else {
        out += "null";
    }
    out += ", \"reply_hex\": ";
    if (o.reply) {
        static constexpr char digits[] = "0123456789abcdef";
        out += '"';
        for (uint8_t b : *o.reply) {
            out += digits[b >> 4];
            out += digits[b & 15];
        }
        out += '"';
    } else {
        out += "null";
    }
    out += ", \"output\": [";
    const char* separator = "";
    for (std::string_view line : split_lines(o.output)) {
        out += separator + json_string(line);
        separator = ", ";
    }
    return out + "]}";
}

}  // namespace quendar_ide
