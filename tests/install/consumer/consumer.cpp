// An IDE's launches through the installed client library: the routine
// library's W32RTNS entry, run twice by the launcher named on the command
// line, both reporting to the one notify window the IDE keeps.
#include <quendar_ide/launch.h>
#include <quendar_ide/notify_window.h>
#include <quendar_ide/request.h>

#include <cstdio>
#include <utility>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: consumer LAUNCHER\n", stderr);
        return 2;
    }
    auto request = quendar_ide::build_request({.program = "W32RTNS", .link = false});
    auto window = quendar_ide::NotifyWindow::create();
    if (!request || !window) {
        std::fprintf(stderr, "consumer: %s\n", !request ? request.error().c_str() : window.error().c_str());
        return 1;
    }
    quendar_ide::LaunchSpec spec;
    spec.launcher = argv[1];
    spec.request = std::move(*request);
    spec.notify_window = window->handle();
    int failed = 0;
    for (int launch = 0; launch < 2; ++launch) {
        auto outcome = quendar_ide::launch(spec);
        if (!outcome) {
            std::fprintf(stderr, "consumer: %s\n", outcome.error().c_str());
            return 1;
        }
        // One line for both when they agree, as they should.
        if (launch == 0) {
            std::printf("return code %d, completion %s\n", outcome->final_code(),
                        outcome->completion ? "posted" : "missing");
        }
        if (!outcome->return_code || !outcome->completion) ++failed;
    }
    return failed == 0 ? 0 : 1;
}
