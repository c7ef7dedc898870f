// Whole-process costs of a launch, each run one process started and reaped:
// a trivial C program through qlaunch --no-link against a process that only
// dlopens and calls it, and a trivial COBOL program through qlaunch against
// cobcrun running the same module; and the start-up of qlaunch and wexec
// with their own libstdc++ and with the shared one. Run with random
// interleaving (see scripts/bench-launch.sh) so that the commands share the
// machine's drift.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs argv as one whole process, output to /dev/null; its exit code, or -1
// when it could not be started or did not exit normally.
int run_process(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Only the standard descriptors, as from a shell: descriptors the
    // benchmark itself inherited would be handed on to every launcher.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void whole_process(benchmark::State& state, std::vector<std::string> argv, int expected) {
    for (auto _ : state) {
        if (run_process(argv) != expected) {
            state.SkipWithError(("failed: " + argv[0]).c_str());
            break;
        }
    }
}

void add(const char* name, std::vector<std::string> argv, int expected = 0) {
    benchmark::RegisterBenchmark(name, whole_process, std::move(argv), expected)
        ->Iterations(1)
        ->Repetitions(30)
        ->ReportAggregatesOnly(true)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
    // A desktop of the benchmark's own, so that its windows meet nobody's.
    char desktop[] = "/tmp/quendar-bench-desktop-XXXXXX";
    if (mkdtemp(desktop) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("QUENDAR_DESKTOP", desktop, 1);
    setenv("COB_LIBRARY_PATH", BENCH_DIR, 1);

    const std::string trivial = BENCH_DIR "/trivial.so";
    const std::string cobol = BENCH_DIR "/trivialcob.so";
    add("c/qlaunch_no_link", {QLAUNCH, "--no-link", trivial});
    add("c/dlopen_call", {DLCALL, trivial, "trivial"});
    add("cobol/qlaunch", {QLAUNCH, cobol});
    add("cobol/qlaunch_no_link", {QLAUNCH, "--no-link", cobol});
    add("cobol/cobcrun", {COBCRUN, "trivialcob"});
    // The same launches with wexec linked with the shared libstdc++.
    add("c/qlaunch_no_link_wexec_shared", {QLAUNCH_BESIDE_SHARED_WEXEC, "--no-link", trivial});
    add("cobol/qlaunch_wexec_shared", {QLAUNCH_BESIDE_SHARED_WEXEC, cobol});
    // Start-up alone: qlaunch's usage, and wexec's stand-alone message (exit
    // 1), each with either libstdc++.
    add("start/qlaunch", {QLAUNCH, "--help"});
    add("start/qlaunch_shared", {QLAUNCH_SHARED, "--help"});
    add("start/wexec", {WEXEC}, 1);
    add("start/wexec_shared", {WEXEC_SHARED}, 1);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rmdir(desktop);
    return 0;
}
