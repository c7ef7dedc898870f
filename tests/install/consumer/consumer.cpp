// An IDE's launch through the installed client library: the routine
// library's W32RTNS entry, run by the launcher named on the command line.
#include <quendar_ide/launch.h>
#include <quendar_ide/request.h>

#include <cstdio>
#include <utility>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: consumer LAUNCHER\n", stderr);
        return 2;
    }
    auto request = quendar_ide::build_request({.program = "W32RTNS", .link = false});
    if (!request) {
        std::fprintf(stderr, "consumer: %s\n", request.error().c_str());
        return 1;
    }
    quendar_ide::LaunchSpec spec;
    spec.launcher = argv[1];
    spec.request = std::move(*request);
    auto outcome = quendar_ide::launch(spec);
    if (!outcome) {
        std::fprintf(stderr, "consumer: %s\n", outcome.error().c_str());
        return 1;
    }
    std::printf("return code %d, completion %s\n", outcome->final_code(),
                outcome->completion ? "posted" : "missing");
    return outcome->return_code && outcome->completion ? 0 : 1;
}
