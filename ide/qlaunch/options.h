// The command line of qlaunch.
#pragma once

#include <quendar_ide/result.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qlaunch {

struct Options {
    std::optional<std::string> launcher;
    std::vector<std::string> libraries;
    std::string hook;
    bool link = true;
    bool report = true;
    std::optional<std::string> request_file;
    std::optional<std::string> raw_block_file;
    uint32_t reply_size = 8;
    bool json = false;
    std::string program;
    std::vector<std::string> words;
    bool help = false;
};

inline constexpr const char* usage =
    "usage: qlaunch [--launcher PATH] [--lib NAME]... [--hook NAME] [--no-link] [--no-report]\n"
    "               [--request FILE | --raw-block FILE] [--reply-size N] [--json]\n"
    "               PROGRAM [WORD...]\n";

// The options of `args` (argv without the program name); fails with a message
// naming the argument that is wrong.
quendar_ide::Result<Options> parse_options(const std::vector<std::string>& args);

}  // namespace qlaunch
