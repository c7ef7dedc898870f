// The launcher's output cut into lines as it arrives.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quendar_ide {

class LineSplitter {
public:
    // A line longer than this goes on in pieces of this size, so that
    // output without line ends never piles up.
    static constexpr size_t max_line = 65536;

    explicit LineSplitter(std::function<void(std::string_view line)> on_line)
        : on_line_(std::move(on_line)) {}

    // Hands on each line that `bytes` completes, without its line end (LF or
    // CR LF; a lone CR stays in the text), and keeps the rest for later.
    void add(std::string_view bytes);
    // Hands on the last line when it had no line end.
    void finish();

private:
    void complete(std::string_view line);

    std::function<void(std::string_view)> on_line_;
    std::string pending_;
};

}  // namespace quendar_ide
