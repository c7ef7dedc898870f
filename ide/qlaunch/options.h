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
    bool events = false;   // one JSON object per line as things happen
    bool dap = false;      // a Debug Adapter Protocol adapter on stdin and stdout
    std::string program;
    std::vector<std::string> words;
    bool help = false;     // -h or --help: print the usage, run nothing
    bool version = false;  // --version: print the version, run nothing
    bool warm = false;     // through the desktop's launch server, when one runs
    bool serve = false;    // start a launch server and say where it listens
};

inline constexpr const char* usage =
    "usage: qlaunch [--launcher PATH] [--lib NAME]... [--hook NAME] [--no-link] [--no-report]\n"
    "               [--reply-size N] [--json | --events] [--warm] PROGRAM [WORD...]\n"
    "       qlaunch [--launcher PATH] [--no-report] [--reply-size N] [--json | --events]\n"
    "               [--warm] (--request FILE | --raw-block FILE)\n"
    "       qlaunch [--launcher PATH] --serve\n"
    "       qlaunch --dap [--launcher PATH]\n"
    "       qlaunch -h | --help | --version\n";

// The whole help text: the usage, then what each option does.
inline constexpr const char* help =
    "Runs PROGRAM through the launcher as an IDE does, with the WORDs as its\n"
    "command tail, and exits with its return code (modulo 256).\n"
    "  --launcher PATH   the launcher to start (default: wexec beside qlaunch)\n"
    "  --lib NAME        a program library to load first (repeatable)\n"
    "  --hook NAME       a hook program to call before PROGRAM\n"
    "  --no-link         no IDE link: the command tail reaches PROGRAM unchanged\n"
    "  --no-report       ask for no reply block and no completion message\n"
    "  --request FILE    post FILE's bytes as the request instead of building one\n"
    "  --raw-block FILE  write FILE into the request channel as it is\n"
    "  --reply-size N    the reply block's data size in bytes (default 8)\n"
    "  --json            print one JSON object describing the launch\n"
    "  --events          print one JSON object per line as the launch goes\n"
    "  --warm            have the desktop's launch server start the launcher (as\n"
    "                    usual when none runs; --json and --events say which)\n"
    "  --serve           start a launch server for the desktop, print its socket\n"
    "  --dap             serve an editor's launches over the Debug Adapter Protocol\n"
    "                    on standard input and output (see docs/editors.md)\n"
    "  -h, --help        show this help and exit\n"
    "  --version         show the version and exit\n"
    "Exit status: the return code modulo 256, or the launcher's exit code when\n"
    "no return code came back (128 + N when signal N ended it); 2 for a usage\n"
    "error; 125 when the launcher cannot be started or the desktop cannot be used.\n";

// The options of `args` (argv without the program name); fails with a message
// naming the argument that is wrong. Words after PROGRAM are its tail, even
// when they look like options.
quendar_ide::Result<Options> parse_options(const std::vector<std::string>& args);

}  // namespace qlaunch
