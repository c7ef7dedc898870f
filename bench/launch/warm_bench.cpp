// Warm launches against cobcrun and against cold ones, in one interleaved
// run. Each round runs every item once in a fresh random order: a whole
// process (cobcrun, qlaunch --warm, qlaunch) started and reaped, or a batch
// of launches made in this process through the client library, as an IDE
// makes them (all reporting to one notify window), timed per launch. A figure is the median over the rounds of
// that round's ratio, so that the items share the machine's drift.
//
// The launch server is this build's, started with qlaunch --serve in a
// desktop of the benchmark's own. The launches that share its settings let
// libcob start before the fork; "own settings" launches carry one COB_
// variable more, so that their child starts libcob itself.
//
// usage: warm_bench [ROUNDS [BATCH [ITEM]]]   (default 20 rounds, batches of
// 200); prints "figure NAME VALUE" and "median_us ITEM VALUE" lines for
// scripts/bench-warm.sh, or, given an ITEM, runs that one alone (for a
// profiler) and prints its median.
#include <quendar_ide/launch.h>
#include <quendar_ide/notify_window.h>
#include <quendar_ide/request.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "whole_process.h"

using bench::median;
using bench::now_us;
using bench::run_process;

namespace {

// One item: true when it ran as it should.
struct Item {
    const char* name;
    std::function<bool()> run;
    int batch = 1;                 // launches per run; times are per launch
    std::vector<double> times_us;  // one per round
};

quendar_ide::LaunchSpec spec_of(const std::string& program, bool warm, uint32_t window,
                                const std::vector<std::string>& extra_environment = {}, bool link = true) {
    quendar_ide::LaunchSpec spec;
    spec.launcher = WEXEC;
    spec.request = *quendar_ide::build_request({.program = program, .link = link});
    spec.warm = warm;
    spec.notify_window = window;
    if (!extra_environment.empty()) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
        env.insert(env.end(), extra_environment.begin(), extra_environment.end());
        spec.environment = std::move(env);
    }
    return spec;
}

// A launch through the client library that started as asked, warm or cold,
// and returned 0.
bool launch_once(const quendar_ide::LaunchSpec& spec) {
    auto outcome = quendar_ide::launch(spec);
    return outcome && outcome->return_code == 0 && outcome->warm == spec.warm;
}

bool spawn_true() {
    char program[] = "/bin/true";
    char* args[] = {program, nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program, nullptr, nullptr, args, environ) != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The process listening at `path`, by its credentials; 0 when none.
pid_t server_at(const std::string& path) {
    int s = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockopt(s, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        peer.pid = 0;
    }
    ::close(s);
    return peer.pid;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int batch = argc > 2 ? std::atoi(argv[2]) : 200;
    const std::string only = argc > 3 ? argv[3] : "";
    if (argc > 4 || rounds < 1 || batch < 1) {
        std::fputs("usage: warm_bench [ROUNDS [BATCH [ITEM]]]\n", stderr);
        return 2;
    }
    const std::string desktop = bench::own_desktop();
    if (desktop.empty()) return 1;
    setenv("COB_LIBRARY_PATH", BENCH_DIR, 1);
    // The figures go to our standard output as it is; every launch gets
    // /dev/null, as the whole processes do.
    int report = dup(1);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(null, 1);
    if (run_process({QLAUNCH, "--serve"}) != 0) {
        std::fputs("warm_bench: the launch server did not start\n", stderr);
        return 1;
    }
    const pid_t server = server_at(desktop + "/launch-server");

    // The batches' launches report to one window, as an IDE's do.
    auto made = quendar_ide::NotifyWindow::create();
    if (!made) {
        std::fprintf(stderr, "warm_bench: %s\n", made.error().c_str());
        return 1;
    }
    std::optional<quendar_ide::NotifyWindow> window(std::move(*made));
    const uint32_t w = window->handle();
    const std::string trivial = BENCH_DIR "/trivial.so";
    const std::string cobol = BENCH_DIR "/trivialcob.so";
    const auto cobol_warm = spec_of(cobol, true, w);
    const auto cobol_warm_own = spec_of(cobol, true, w, {"COB_BENCH_OWN_SETTING=1"});
    const auto cobol_cold = spec_of(cobol, false, w);
    const auto c_warm = spec_of(trivial, true, w);
    const auto c_warm_no_link = spec_of(trivial, true, w, {}, false);
    auto whole = [](std::vector<std::string> argv) { return [argv] { return run_process(argv) == 0; }; };
    auto batched = [batch](std::function<bool()> one) {
        return [batch, one] {
            for (int i = 0; i < batch; ++i) {
                if (!one()) return false;
            }
            return true;
        };
    };
    std::vector<Item> items = {
        {"cobcrun", whole({COBCRUN, "trivialcob"})},
        {"qlaunch_warm", whole({QLAUNCH, "--warm", cobol})},
        {"qlaunch_cold", whole({QLAUNCH, cobol})},
        {"ide_warm", batched([&] { return launch_once(cobol_warm); }), batch},
        {"ide_warm_own_settings", batched([&] { return launch_once(cobol_warm_own); }), batch},
        {"ide_cold", batched([&] { return launch_once(cobol_cold); }), batch},
        {"ide_warm_c", batched([&] { return launch_once(c_warm); }), batch},
        {"ide_warm_c_no_link", batched([&] { return launch_once(c_warm_no_link); }), batch},
        {"spawn_true", batched(spawn_true), batch},
    };

    // One item alone, for a profiler; no figures then.
    if (!only.empty()) {
        std::erase_if(items, [&](const Item& i) { return i.name != only; });
        if (items.empty()) {
            std::fprintf(stderr, "warm_bench: no item %s\n", only.c_str());
            return 2;
        }
    }
    std::mt19937 shuffle_order(std::random_device{}());
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    int failed = 0;
    for (int round = -1; round < rounds && failed == 0; ++round) {  // round -1 warms up
        std::shuffle(order.begin(), order.end(), shuffle_order);
        for (size_t i : order) {
            Item& item = items[i];
            double start = now_us();
            bool ran = item.run();
            double took = (now_us() - start) / item.batch;
            if (!ran) {
                std::fprintf(stderr, "warm_bench: %s did not run as it should\n", item.name);
                failed = 1;
                break;
            }
            if (round >= 0) item.times_us.push_back(took);
        }
    }
    window.reset();
    // The server removes its socket as it ends: the desktop goes after it.
    if (server > 0) {
        int pidfd = static_cast<int>(syscall(SYS_pidfd_open, server, 0));
        kill(server, SIGTERM);
        pollfd gone{pidfd, POLLIN, 0};
        if (pidfd >= 0) poll(&gone, 1, 5000);
    }
    std::error_code ignored;
    std::filesystem::remove_all(desktop, ignored);
    if (failed) return 1;

    auto times = [&](const char* name) -> const std::vector<double>& {
        return std::find_if(items.begin(), items.end(), [&](const Item& i) { return std::string(i.name) == name; })
            ->times_us;
    };
    for (const Item& i : items) dprintf(report, "median_us %s %.1f\n", i.name, median(i.times_us));
    if (!only.empty()) return 0;
    auto figure = [&](const char* name, const char* a, const char* b) {
        const auto &x = times(a), &y = times(b);
        std::vector<double> ratios;
        for (size_t r = 0; r < x.size(); ++r) ratios.push_back(x[r] / y[r]);
        dprintf(report, "figure %s %.3f\n", name, median(ratios));
    };
    figure("qlaunch_warm_vs_cobcrun", "qlaunch_warm", "cobcrun");
    figure("qlaunch_cold_vs_cobcrun", "qlaunch_cold", "cobcrun");
    figure("ide_warm_vs_cobcrun", "ide_warm", "cobcrun");
    figure("ide_warm_own_settings_vs_cobcrun", "ide_warm_own_settings", "cobcrun");
    figure("ide_cold_vs_cobcrun", "ide_cold", "cobcrun");
    figure("ide_warm_c_vs_spawn_true", "ide_warm_c", "spawn_true");
    figure("ide_warm_c_no_link_vs_spawn_true", "ide_warm_c_no_link", "spawn_true");
    return 0;
}
