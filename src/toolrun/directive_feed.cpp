// The DIRECT sequence of a tool run and the cutting of the command tail into
// pieces of directive text.
#include <toolrun/directive_feed.h>

#include <algorithm>
#include <cstring>

namespace toolrun {
namespace {

// The text of the command tail, read by 1-based position.
class Tail {
public:
    explicit Tail(const char* bytes) : bytes_(bytes), length_(text_length(bytes)) {}

    char at(size_t position) const { return bytes_[position - 1]; }
    bool in_text(size_t position) const { return position <= length_; }

private:
    // The text ends at the first NUL, or after the last byte of the field.
    static size_t text_length(const char* bytes) {
        const void* nul = std::memchr(bytes, '\0', tail_width);
        return nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - bytes)
                              : tail_width;
    }

    const char* bytes_;
    size_t length_;
};

void put(DirectiveState& state, size_t position, char c) { state.buffer[position - 1] = c; }

void send(DirectiveState& state, uint8_t code, const Direct& direct) {
    state.function_code = code;
    direct(state);
}

// The first word ends at the first space or NUL among positions 1 to 767, or
// at 768; returns that position.
size_t send_first_word(DirectiveState& state, const Tail& tail, const Direct& direct) {
    size_t p = 1;
    while (p < tail_width && tail.at(p) != ' ' && tail.at(p) != '\0') ++p;
    if (p > 1) {
        std::memset(state.buffer, ' ', buffer_width);
        for (size_t k = 1; k < p && k <= buffer_width; ++k) state.buffer[k - 1] = tail.at(k);
        send(state, function_code::first_word, direct);
    }
    return p;
}

void send_defaults(DirectiveState& state, const Direct& direct) {
    std::memset(state.buffer, ' ', buffer_width);
    std::copy(default_directives.begin(), default_directives.end(), state.buffer);
    state.buffer[default_directives.size()] = del;
    send(state, function_code::directive_text, direct);
}

// Copies the rest of the tail from `from` into pieces. A piece is cut after
// its last character that is not DEL, and that character opens the next one,
// so that no piece ends inside a run of DEL bytes turned into spaces.
void send_pieces(DirectiveState& state, const Tail& tail, size_t from, const Direct& direct) {
    uint16_t& t = state.tail_position;
    uint16_t& j = state.buffer_position;
    uint32_t& rb = state.remembered_buffer_position;
    uint32_t& rt = state.remembered_tail_position;

    t = static_cast<uint16_t>(from);
    while (t < skip_limit && tail.in_text(t) && tail.at(t) == ' ') ++t;

    j = 1;
    rb = 1;
    rt = 1;
    for (;;) {
        while (tail.in_text(t) && j <= piece_room) {
            const char c = tail.at(t);
            if (c == del) {
                put(state, j, ' ');
            } else {
                put(state, j, c);
                rb = j;
                rt = t;
            }
            ++j;
            ++t;
        }
        if (j <= piece_room) break;
        // A full piece with no character other than DEL after its first
        // would start the next piece where this one started, for ever: such
        // a piece is cut at its full length instead, like one without DEL.
        if (rb == 1) {
            rb = piece_room;
            rt = t - 1u;
        }
        put(state, rb, del);
        send(state, function_code::directive_text, direct);
        t = static_cast<uint16_t>(rt);
        j = 1;
        rb = 1;
        rt = 1;
    }
    if (j > 1) {
        put(state, j, del);
        send(state, function_code::directive_text, direct);
    }
}

}  // namespace

void feed_directives(DirectiveState& state, const char* command_tail, const Direct& direct) {
    const Tail tail(command_tail);
    send(state, function_code::open, direct);
    const size_t rest = send_first_word(state, tail, direct);
    send_defaults(state, direct);
    send_pieces(state, tail, rest, direct);
    send(state, function_code::close, direct);
}

}  // namespace toolrun
