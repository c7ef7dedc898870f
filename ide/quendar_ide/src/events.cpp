// The event objects of a launch.
#include <quendar_ide/events.h>
#include <quendar_ide/json.h>

#include <nlohmann/json.hpp>

namespace quendar_ide {
namespace {

using Object = nlohmann::ordered_json;

// Packs three bytes into 24 bits and cuts them into four 6-bit indices; a short last group is
// filled with zero bits and padded, so the single byte 0xFF gives "/w==".
std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k) {
            group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        for (size_t k = 0; k < 4; ++k) {
            // n input bytes need n + 1 characters; the rest become '='.
            out += k <= n ? alphabet[(group >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return out;
}

}  // namespace

std::string started_event(uint32_t pid) { return Object{{"event", "started"}, {"pid", pid}}.dump(); }

std::string output_event(std::string_view line) {
    // dump() throws on malformed UTF-8, so the line is converted first.
    Object event{{"event", "output"}, {"line", utf8_text(line)}};
    // The conversion loses information: byte E9 and the pair C3 A9 both read as é, so the exact
    // bytes go along.
    if (!is_utf8(line)) event["base64"] = base64(line);
    return event.dump();
}

std::string completion_event(const Completion& c) {
    return Object{{"event", "completion"},
                  {"message", c.message},
                  {"wparam", c.wparam},
                  {"lparam", c.lparam}}
        .dump();
}

std::string exit_event(const LaunchOutcome& o) {
    // return_code is entered as null first, so the key is present and keeps its place even without
    // a reply.
    Object event{{"event", "exit"}, {"return_code", nullptr}, {"exit_code", o.exit_code}};
    if (o.return_code) event["return_code"] = *o.return_code;
    if (o.warm) event["warm"] = true;
    // Stays empty for a launch that never asked for warm, which then gets no "warm" key.
    if (!o.warm_fallback.empty()) {
        event["warm"] = false;
        event["warm_fallback"] = o.warm_fallback;
    }
    return event.dump();
}

}  // namespace quendar_ide
