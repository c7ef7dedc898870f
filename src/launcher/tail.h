// The command tail: the marked tail of a launch linked to the IDE, and the
// command line that the requested program reads.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace launcher {

inline constexpr size_t tail_size = 768;
using TailField = std::span<const char, tail_size>;
using TailBuffer = std::span<char, tail_size>;

// The word inserted after the first word when the IDE link is up: a space,
// the marker and DEL.
inline constexpr std::string_view tail_marker = " VELKHALL\x7f";
// The longest first word that leaves room for the marker.
inline constexpr size_t longest_marked_word = tail_size - tail_marker.size();

// Builds the marked tail from the request's tail: leading spaces dropped, the
// first word (up to a space or NUL), the marker, then the rest of the request's
// tail from the character that ended the word, cut at the end of the field or
// filled up with spaces. A first word too long to leave room for the marker
// is never cut: the request's tail is then copied unchanged, without marker.
// True when the marker was inserted.
bool build_marked_tail(TailBuffer tail, TailField request_tail);

// The length of the tail's text: the bytes before its first NUL, or the
// whole field when it holds none.
size_t tail_text_length(TailField tail);

}  // namespace launcher
