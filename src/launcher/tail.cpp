// The command tail: marked tail and the length of its text.
#include <launcher/tail.h>

#include <algorithm>

namespace launcher {

// Puts the marker straight after the first word, dropping the spaces before that word. With a
// blank tail the word is empty and the marker comes first.
bool build_marked_tail(TailBuffer tail, TailField request_tail) {
    const auto word_start =
        std::find_if(request_tail.begin(), request_tail.end(), [](char c) { return c != ' '; });
    const auto word_end = std::find_if(word_start, request_tail.end(),
                                       [](char c) { return c == ' ' || c == '\0'; });
    const auto word_length = static_cast<size_t>(word_end - word_start);
    // Too long a word leaves the tail as it came, leading spaces included, and false tells the
    // caller that no marker was added.
    if (word_length > longest_marked_word) {
        std::copy(request_tail.begin(), request_tail.end(), tail.begin());
        return false;
    }
    auto out = std::copy(word_start, word_end, tail.begin());
    out = std::copy(tail_marker.begin(), tail_marker.end(), out);
    const auto room = static_cast<size_t>(tail.end() - out);
    // The rest starts with the space or NUL that ended the word. If the marker leaves too little
    // room, the last characters are cut.
    const size_t rest = std::min(room, static_cast<size_t>(request_tail.end() - word_end));
    out = std::copy_n(word_end, rest, out);
    std::fill(out, tail.end(), ' ');
    return true;
}

// Without a NUL the length is that of the whole field; trailing spaces count as text.
size_t tail_text_length(TailField tail) {
    return static_cast<size_t>(std::find(tail.begin(), tail.end(), '\0') - tail.begin());
}

}  // namespace launcher
