// Stand-in program, built once per name: prints "NAME:[command line]" as one
// line, then as many numbered lines as a word lines=N asks for, and returns
// the code that a word rc=N asks for (0 without one).
#include <rts/rts.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define STANDIN_STRING2(x) #x
#define STANDIN_STRING(x) STANDIN_STRING2(x)

namespace {

// The number after `prefix` in a word of the command line, or `fallback`.
long word_value(std::string_view line, std::string_view prefix, long fallback) {
    for (size_t at = 0; at < line.size();) {
        size_t end = line.find(' ', at);
        if (end == std::string_view::npos) end = line.size();
        std::string_view word = line.substr(at, end - at);
        if (word.starts_with(prefix)) {
            return std::strtol(std::string(word.substr(prefix.size())).c_str(), nullptr, 10);
        }
        at = end + 1;
    }
    return fallback;
}

}  // namespace

extern "C" int32_t PROGRAM_NAME() {
    const std::string_view line = rts::command_line();
    std::printf("%s:[%.*s]\n", STANDIN_STRING(PROGRAM_NAME), static_cast<int>(line.size()),
                line.data());
    const long lines = word_value(line, "lines=", 0);
    for (long i = 1; i <= lines; ++i) std::printf("line %ld of %ld\n", i, lines);
    std::fflush(stdout);
    return static_cast<int32_t>(word_value(line, "rc=", 0));
}
