// Fuzz target: the tool runner's DIRECT sequence and its pieces of directive
// text, and the marked tail of a launch linked to the IDE, each checked
// against a plain model of its rule.
#include <launcher/tail.h>
#include <toolrun/directive_feed.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace toolrun;

void require(bool condition) {
    if (!condition) std::abort();
}

std::string_view text_of(std::string_view tail) { return tail.substr(0, tail.find('\0')); }

// The marked tail: the first word, the marker, then the rest of the request's
// tail, to the field's width; unchanged when the word leaves no room.
std::string model_marked_tail(std::string_view request, bool& marked) {
    const size_t start = std::min(request.find_first_not_of(' '), request.size());
    const size_t end = std::min(request.find_first_of(std::string_view(" \0", 2), start),
                                request.size());
    marked = end - start <= launcher::tail_size - launcher::tail_marker.size();
    if (!marked) return std::string(request);
    std::string tail = std::string(request.substr(start, end - start)) +
                       std::string(launcher::tail_marker) + std::string(request.substr(end));
    tail.resize(launcher::tail_size, ' ');
    return tail;
}

void check_marked_tail(std::string_view request) {
    char tail[launcher::tail_size];
    const bool marked = launcher::build_marked_tail(
        launcher::TailBuffer(tail, launcher::tail_size),
        launcher::TailField(request.data(), launcher::tail_size));
    bool model_marked = false;
    require(std::string_view(tail, sizeof tail) == model_marked_tail(request, model_marked));
    require(marked == model_marked);
}

struct Call {
    uint8_t code;
    std::string buffer;
};

// The DIRECT sequence: opening call, the first word (when there is one), the
// default directives, pieces that together are the rest of the tail's text,
// closing call.
void check_directives(std::string_view tail) {
    DirectiveState state{};
    std::memset(state.buffer, 'q', sizeof state.buffer);
    std::vector<Call> calls;
    feed_directives(state, tail.data(), [&](DirectiveState& s) {
        calls.push_back({s.function_code, std::string(s.buffer, sizeof s.buffer)});
        // A run that never ends is a fault; a tail of 768 bytes makes a few
        // pieces of at least one byte each.
        require(calls.size() <= tail_width + 8);
    });
    const std::string_view text = text_of(tail);
    size_t i = 0;
    require(calls.at(i++).code == function_code::open);

    // The first word: up to the first space or NUL, at most 767 bytes.
    const size_t word_end = std::min(text.find(' '), std::min(text.size(), tail_width - 1));
    if (word_end > 0) {
        const Call& word = calls.at(i++);
        require(word.code == function_code::first_word);
        std::string expected(tail.substr(0, std::min(word_end, buffer_width)));
        expected.resize(buffer_width, ' ');
        require(word.buffer == expected);
    }
    const Call& defaults = calls.at(i++);
    require(defaults.code == function_code::directive_text);
    require(defaults.buffer.substr(0, default_directives.size() + 1) ==
            std::string(default_directives) + del);

    // Spaces after the word are skipped, but never beyond position 255.
    size_t from = word_end;
    while (from + 1 < skip_limit && from < text.size() && text[from] == ' ') ++from;
    std::string rest(text.substr(std::min(from, text.size())));
    for (char& c : rest)
        if (c == del) c = ' ';
    std::string pieces;
    for (; i + 1 < calls.size(); ++i) {
        require(calls[i].code == function_code::directive_text);
        const size_t end = calls[i].buffer.find(del);
        require(end != std::string::npos && end < piece_room);
        pieces += calls[i].buffer.substr(0, end);
    }
    require(pieces == rest);
    require(calls.back().code == function_code::close);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // The field is filled up with the byte given first, so that texts that
    // run to the field's end are as easy to reach as short ones.
    const char fill = input.ConsumeIntegral<char>();
    std::string tail = input.ConsumeBytesAsString(launcher::tail_size);
    tail.resize(launcher::tail_size, fill);
    check_marked_tail(tail);
    check_directives(tail);
    return 0;
}
