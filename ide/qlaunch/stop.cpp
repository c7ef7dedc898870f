// The stop pipe and the stop signals.
#include "stop.h"

#include <csignal>
#include <initializer_list>
#include <unistd.h>

namespace qlaunch {
namespace {

// The write end of the stop pipe, for the signal handler.
volatile sig_atomic_t stop_write = -1;
volatile sig_atomic_t signalled = 0;

void write_stop() {
    char byte = 1;
    if (stop_write >= 0) (void)!::write(stop_write, &byte, 1);
}

void on_stop_signal(int) {
    signalled = 1;
    write_stop();
}

}  // namespace

win32::HANDLE install_stop_signals() {
    win32::HANDLE read = 0, write = 0;
    if (!win32::CreatePipe(&read, &write, nullptr, 0)) return 0;
    stop_write = static_cast<int>(write);
    struct sigaction action{};
    action.sa_handler = &on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
    return read;
}

void request_stop() { write_stop(); }

bool stop_signalled() { return signalled != 0; }

}  // namespace qlaunch
