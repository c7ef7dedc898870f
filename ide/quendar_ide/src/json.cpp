// The JSON report of a launch: output lines as strings, UTF-8 kept and other
// bytes taken as Latin-1.
#include <quendar_ide/json.h>
#include <quendar_ide/lines.h>

#include <nlohmann/json.hpp>

#include <algorithm>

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

// The output array is kept in blocks of about this size: no block is ever
// copied to grow, and none is much larger than it needs to be.
constexpr size_t output_block = 1 << 20;

// The report's fields before "output". Each value is written by the
// library; the separators are the report's own (": " and ", "), which a
// plain dump of the whole object would not keep.
std::string head_of(const LaunchOutcome& o) {
    using nlohmann::json;
    std::string head = "{\"return_code\": ";
    head += (o.return_code ? json(*o.return_code) : json(nullptr)).dump();
    head += ", \"exit_code\": " + json(o.exit_code).dump();
    head += ", \"completion\": ";
    if (o.completion) {
        head += "{\"message\": " + json(o.completion->message).dump() +
                ", \"wparam\": " + json(o.completion->wparam).dump() +
                ", \"lparam\": " + json(o.completion->lparam).dump() + "}";
    } else {
        head += "null";
    }
    head += ", \"reply_hex\": ";
    if (o.reply) {
        static constexpr char digits[] = "0123456789abcdef";
        std::string hex;
        for (uint8_t b : *o.reply) {
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        head += json(hex).dump();
    } else {
        head += "null";
    }
    // Only a launch that asked to start warm says how it started.
    if (o.warm) head += ", \"warm\": true";
    if (!o.warm_fallback.empty()) head += ", \"warm\": false, \"warm_fallback\": " + json(o.warm_fallback).dump();
    return head + ", \"output\": [";
}

}  // namespace

bool is_utf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        size_t n = utf8_sequence(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string utf8_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        size_t n = utf8_sequence(bytes, i);
        if (n == 0) {
            auto b = static_cast<unsigned char>(bytes[i]);
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
            n = 1;
        } else {
            out.append(bytes.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string json_string(std::string_view bytes) { return nlohmann::json(utf8_text(bytes)).dump(); }

void OutcomeJson::add_line(std::string_view line) {
    std::string element = json_string(line);
    if (output_.empty() || output_.back().size() + element.size() + 2 > output_block) {
        output_.emplace_back().reserve(std::max(output_block, element.size() + 2));
    }
    if (output_.size() > 1 || !output_.back().empty()) output_.back() += ", ";
    output_.back() += element;
}

void OutcomeJson::write(const LaunchOutcome& outcome,
                        const std::function<void(std::string_view)>& write) const {
    write(head_of(outcome));
    for (const std::string& block : output_) write(block);
    write("]}");
}

std::string outcome_json(const LaunchOutcome& outcome) {
    OutcomeJson report;
    LineSplitter lines([&report](std::string_view line) { report.add_line(line); });
    lines.add(outcome.output);
    lines.finish();
    std::string text;
    report.write(outcome, [&text](std::string_view piece) { text += piece; });
    return text;
}

}  // namespace quendar_ide
