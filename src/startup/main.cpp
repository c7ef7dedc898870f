// The process entry of wexec: hands the registry and the command line to the
// run-time, which runs WEXEC as the main program and ends the process.
#include <startup/command_line.h>
#include <startup/registry.h>

#include <routines/entries.h>
#include <rts/rts.h>
#include <win32/kernel.h>

#include <string>

int main(int argc, char** argv) {
    // The command line after the program name and the blanks that follow it.
    std::string command_line = startup::joined_words(argc - 1, argv + 1);
    command_line.erase(0, command_line.find_first_not_of(' '));
    startup::hand_over_executable_registry();
    // No start-up information carries a show state here, so the default one.
    rts::start(nullptr, nullptr, command_line.c_str(), win32::SW_SHOWDEFAULT, &WEXEC);
}
