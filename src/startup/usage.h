// The options that wexec and rts-run answer themselves before any run starts:
// --help and -h print the usage, --version the version, any other word that
// starts with '-' in the first place is a usage error.
#pragma once

#include <cstdio>
#include <cstring>
#include <optional>

namespace startup {

// The exit code of a command line that cannot be used.
inline constexpr int usage_error = 2;

// The exit code for `first_word` when it is one of the options answered here,
// after printing the answer; nothing when the word starts a run. A request
// handle or a program name never starts with '-'.
inline std::optional<int> answer_option(const char* program, const char* first_word,
                                        const char* usage) {
    if (first_word == nullptr || first_word[0] != '-') return std::nullopt;
    if (std::strcmp(first_word, "--help") == 0 || std::strcmp(first_word, "-h") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (std::strcmp(first_word, "--version") == 0) {
        std::printf("%s %s\n", program, QUENDAR_VERSION);
        return 0;
    }
    std::fprintf(stderr, "%s: unknown option %s\n%s", program, first_word, usage);
    return usage_error;
}

}  // namespace startup
