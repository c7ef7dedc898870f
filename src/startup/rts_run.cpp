// rts-run NAME [WORD...]: runs a program by name outside a launch, with the
// executable's whole entry registry, so that it can call the routine library.
#include <startup/command_line.h>
#include <startup/registry.h>
#include <startup/usage.h>

#include <rts/rts.h>
#include <win32/kernel.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* usage =
    "usage: rts-run NAME [WORD...]\n"
    "Runs the program NAME by name outside a launch, with the WORDs joined by\n"
    "single spaces as its command line, and exits with its return code.\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "Exit status: the return code modulo 256; 114 after a run-time error;\n"
    "2 for a usage error.\n";

// The storage of rts-run's main program: what it was asked to run.
struct Request {
    const char* name = nullptr;
    std::string words;  // the WORDs joined by single spaces
};

Request& request() {
    static Request r;
    return r;
}

// The main program: sets the command line the program reads and calls it
// without the not-found option, so that a missing program is a run-time
// error. Its result is the return code of the run.
int32_t run_named_program() {
    Request& r = request();
    rts::set_command_line(r.words.data(), r.words.size());
    // The whole argument is the name: a literal, not a field ended by a space.
    return rts::run_program(r.name).value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(usage, stderr);
        return startup::usage_error;
    }
    if (auto code = startup::answer_option("rts-run", argv[1], usage)) return *code;
    Request& r = request();
    r.name = argv[1];
    r.words = startup::joined_words(argc - 2, argv + 2);
    startup::hand_over_executable_registry();
    std::string process_command_line = startup::joined_words(argc - 1, argv + 1);
    rts::start(nullptr, nullptr, process_command_line.c_str(), win32::SW_SHOWDEFAULT,
               &run_named_program);
}
