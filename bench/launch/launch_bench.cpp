// Whole-process costs of a launch against the floors measured in the same
// run. Each round runs every command once, as one whole process started and
// reaped, in a fresh random order; a figure is the median over the rounds of
// that round's ratio, so that the commands share the machine's drift.
//
// The floors, defined once: the bare start is a process that dlopens the
// trivial program and calls it; the C floor is two bare C processes doing a
// launch's hand-offs (two_process.c); the COBOL floor is cobcrun running the
// module plus what the C floor adds over the bare start (no C program can
// run a COBOL entry without libcob's start-up, which is cobcrun's own cost).
//
// usage: launch_bench [ROUNDS]   (default 100); prints "figure NAME VALUE"
// and "median_us COMMAND VALUE" lines for scripts/bench-launch.sh.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "whole_process.h"

using bench::median;
using bench::now_us;
using bench::run_process;

namespace {

struct Command {
    const char* name;
    std::vector<std::string> argv;
    int expected = 0;
    std::vector<double> times_us;  // one per round
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
    if (argc > 2 || rounds < 1) {
        std::fputs("usage: launch_bench [ROUNDS]\n", stderr);
        return 2;
    }
    const std::string desktop = bench::own_desktop();
    if (desktop.empty()) return 1;
    setenv("COB_LIBRARY_PATH", BENCH_DIR, 1);

    const std::string trivial = BENCH_DIR "/trivial.so";
    const std::string cobol = BENCH_DIR "/trivialcob.so";
    std::vector<Command> commands = {
        {"bare_start", {DLCALL, trivial, "trivial"}},
        {"c_floor", {TWO_PROCESS, trivial, "trivial"}},
        {"cobcrun", {COBCRUN, "trivialcob"}},
        {"c_no_link", {QLAUNCH, "--no-link", trivial}},
        {"c_linked", {QLAUNCH, trivial}},
        {"cobol_no_link", {QLAUNCH, "--no-link", cobol}},
        {"cobol_linked", {QLAUNCH, cobol}},
        // qlaunch's link, weighed: its start-up alone as built and as linked
        // dynamically against the shared libc.
        {"qlaunch_start", {QLAUNCH, "--help"}},
        {"qlaunch_start_dynamic", {QLAUNCH_DYNAMIC, "--help"}},
    };

    std::mt19937 shuffle_order(std::random_device{}());
    std::vector<size_t> order(commands.size());
    std::iota(order.begin(), order.end(), 0);
    int failed = 0;
    for (int round = -1; round < rounds && failed == 0; ++round) {  // round -1 warms up
        std::shuffle(order.begin(), order.end(), shuffle_order);
        for (size_t i : order) {
            Command& c = commands[i];
            double start = now_us();
            int code = run_process(c.argv);
            double took = now_us() - start;
            if (code != c.expected) {
                std::fprintf(stderr, "launch_bench: %s exited with %d, not %d\n", c.name, code,
                             c.expected);
                failed = 1;
                break;
            }
            if (round >= 0) c.times_us.push_back(took);
        }
    }
    std::filesystem::remove_all(desktop);
    if (failed) return 1;

    auto times = [&](const char* name) -> const std::vector<double>& {
        return std::find_if(commands.begin(), commands.end(),
                            [&](const Command& c) { return std::string(c.name) == name; })
            ->times_us;
    };
    for (const Command& c : commands) std::printf("median_us %s %.0f\n", c.name, median(c.times_us));

    // Each figure is the median over the rounds of one round's value.
    using Round = std::function<double(size_t)>;
    auto figure = [&](const char* name, const Round& of_round) {
        std::vector<double> values;
        for (size_t r = 0; r < static_cast<size_t>(rounds); ++r) values.push_back(of_round(r));
        std::printf("figure %s %.3f\n", name, median(values));
    };
    const auto &bare = times("bare_start"), &c_floor = times("c_floor"), &cobcrun = times("cobcrun");
    auto cobol_floor = [&](size_t r) { return cobcrun[r] + c_floor[r] - bare[r]; };
    auto over = [&](const char* name, const std::vector<double>& floor) {
        const auto& t = times(name);
        return [&t, &floor](size_t r) { return t[r] / floor[r]; };
    };
    figure("c_floor_vs_bare", over("c_floor", bare));
    figure("c_no_link_vs_c_floor", over("c_no_link", c_floor));
    figure("c_linked_vs_c_floor", over("c_linked", c_floor));
    figure("link_cost_vs_bare", [&](size_t r) {
        return (times("c_linked")[r] - times("c_no_link")[r]) / bare[r];
    });
    figure("cobol_floor_vs_cobcrun", [&](size_t r) { return cobol_floor(r) / cobcrun[r]; });
    figure("cobol_linked_vs_cobol_floor",
           [&](size_t r) { return times("cobol_linked")[r] / cobol_floor(r); });
    figure("cobol_no_link_vs_cobol_floor",
           [&](size_t r) { return times("cobol_no_link")[r] / cobol_floor(r); });
    figure("qlaunch_start_vs_dynamic", over("qlaunch_start", times("qlaunch_start_dynamic")));
    return 0;
}
