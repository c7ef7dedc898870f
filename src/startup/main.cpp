// The process entry of wexec: hands the registry and the command line to the
// run-time, which runs WEXEC as the main program and ends the process; or,
// as `wexec --serve`, serves launches that each run WEXEC in a fork.
#include <startup/command_line.h>
#include <startup/registry.h>
#include <startup/usage.h>

#include <routines/entries.h>
#include <rts/rts.h>
#include <warm/server.h>
#include <win32/kernel.h>

#include <string>
#include <string_view>

namespace {

constexpr const char* usage =
    "usage: wexec HANDLE\n"
    "       wexec --serve\n"
    "Runs one launch: HANDLE is the read handle, as ten decimal digits, of the\n"
    "request channel on which an IDE (or qlaunch) has posted the launch request.\n"
    "Started without HANDLE it says that it is not run by hand, and exits 1.\n"
    "  --serve      serve launches on the desktop's launch-server socket, each\n"
    "               a fork of this process, until SIGTERM, SIGINT or SIGHUP\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "Exit status: the return code modulo 256; 114 after a run-time error;\n"
    "2 for a usage error.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--serve") {
        startup::hand_over_executable_registry();
        return warm::serve(&WEXEC);
    }
    if (auto code = startup::answer_option("wexec", argc > 1 ? argv[1] : nullptr, usage)) {
        return *code;
    }
    // The command line after the program name and the blanks that follow it.
    std::string command_line = startup::joined_words(argc - 1, argv + 1);
    command_line.erase(0, command_line.find_first_not_of(' '));
    startup::hand_over_executable_registry();
    // No start-up information carries a show state here, so the default one.
    rts::start(nullptr, nullptr, command_line.c_str(), win32::SW_SHOWDEFAULT, &WEXEC);
}
