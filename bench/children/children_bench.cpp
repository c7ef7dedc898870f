// Forwarding a child's output line by line through WAITEXE to a window that
// only frees each block, side by side with the same forwarding that drops
// every line, a plain 64 KiB pipe reader and a popen + getline reader of the
// same child, for lines ended by LF alone (the common case here) and by CR
// LF; SPAWNEXE of a trivial program against posix_spawn + waitpid.
//
// The line benchmarks take two arguments: the line's length, line end
// included, and 1 for LF-ended lines, 0 for CR LF.
//
//   scripts/bench-children.sh prints the ratios the targets are stated in.
#include "children_support.h"

#include <routines/entries.h>
#include <routines/frame.h>
#include <routines/redirect.h>

#include <rts/rts.h>
#include <win32/kernel.h>
#include <win32/user.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

using namespace children_test;

constexpr uint64_t total_bytes = 200'000'000;
constexpr const char* trivial_program = "/bin/true";

uint64_t line_count(int64_t length) { return total_bytes / static_cast<uint64_t>(length); }

// The child's operation: the lines, line end included, in writes of about
// 64 KiB.
std::string lines_operation(const benchmark::State& state) {
    const int64_t length = state.range(0);
    return "lines=" + std::to_string(line_count(length)) + "," + std::to_string(length) +
           (state.range(1) != 0 ? ",lf" : "");
}

void set_rates(benchmark::State& state, uint64_t lines, uint64_t bytes) {
    state.SetItemsProcessed(static_cast<int64_t>(lines));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void Waitexe(benchmark::State& state) {
    prepare();
    const std::string operation = lines_operation(state);
    uint64_t lines = 0;
    for (auto _ : state) {
        reset_window(Window::null_receiver);
        const Waited w = wait_child(operation);
        if (w.status != 0 || w.exit_code != 0) state.SkipWithError("the child did not run to its end");
        lines += line_count(state.range(0));
    }
    set_rates(state, lines, lines * static_cast<uint64_t>(state.range(0)));
}

// The floor under Waitexe: the same reads and scan with every line dropped,
// as when the IDE gives no window. Its one box per launch goes to /dev/null.
void WaitexeNoWindow(benchmark::State& state) {
    prepare();
    const std::string operation = lines_operation(state);
    const int saved_error = dup(2);
    const int null_device = open("/dev/null", O_WRONLY | O_CLOEXEC);
    uint64_t lines = 0;
    for (auto _ : state) {
        reset_window(Window::none);
        dup2(null_device, 2);
        const Waited w = wait_child(operation);
        dup2(saved_error, 2);
        if (w.status != 0 || w.exit_code != 0) state.SkipWithError("the child did not run to its end");
        lines += line_count(state.range(0));
    }
    close(null_device);
    close(saved_error);
    set_rates(state, lines, lines * static_cast<uint64_t>(state.range(0)));
}

// The child's own path, without the quotes the entries need.
std::string child_path() {
    const std::string quoted = child_program();
    return quoted.substr(1, quoted.size() - 2);
}

void PlainReader(benchmark::State& state) {
    const std::string path = child_path();
    const std::string operation = lines_operation(state);
    uint64_t bytes = 0;
    static char buffer[65536];
    for (auto _ : state) {
        int pipe_ends[2];
        if (pipe2(pipe_ends, O_CLOEXEC) != 0) state.SkipWithError("pipe2");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
        char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(operation.c_str()), nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, path.c_str(), &actions, nullptr, argv, environ) != 0)
            state.SkipWithError("posix_spawn");
        posix_spawn_file_actions_destroy(&actions);
        close(pipe_ends[1]);
        for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
            if (n > 0) bytes += static_cast<uint64_t>(n);
        }
        close(pipe_ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
    }
    set_rates(state, bytes / static_cast<uint64_t>(state.range(0)), bytes);
}

void GetlineReader(benchmark::State& state) {
    const std::string command = child_path() + " " + lines_operation(state);
    uint64_t lines = 0, bytes = 0;
    char* line = nullptr;
    size_t capacity = 0;
    for (auto _ : state) {
        FILE* from = popen(command.c_str(), "r");
        if (from == nullptr) state.SkipWithError("popen");
        for (ssize_t n; (n = getline(&line, &capacity, from)) > 0;) {
            ++lines;
            bytes += static_cast<uint64_t>(n);
            benchmark::DoNotOptimize(line);
        }
        pclose(from);
    }
    std::free(line);
    set_rates(state, lines, bytes);
}

// The parts of one line's cost, without the pipe: the moveable block's life
// as the forwarding and its receiver lead it, the message to the window of
// this process, and both as the forwarding sends a line.
void LocalBlockCycle(benchmark::State& state) {
    const size_t length = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        win32::HLOCAL block = win32::LocalAlloc(win32::LMEM_MOVEABLE, length + 1);
        auto* bytes = static_cast<char*>(win32::LocalLock(block));
        bytes[length] = 0;
        benchmark::DoNotOptimize(bytes);
        win32::LocalUnlock(block);
        win32::LocalLock(block);
        win32::LocalUnlock(block);
        win32::LocalFree(block);
    }
}

void SendMessageToOwnWindow(benchmark::State& state) {
    prepare();
    reset_window(Window::null_receiver);
    uint32_t window = 0;
    auto* ask = reinterpret_cast<int32_t (*)(uint32_t*)>(
        rts::entry_address("VelkGetOutputHandle", sizeof "VelkGetOutputHandle" - 1));
    ask(&window);
    for (auto _ : state) {
        // A null block: the receiver frees nothing.
        benchmark::DoNotOptimize(win32::SendMessageA(window, routines::line_message,
                                                     routines::line_message_wparam, 0));
    }
}

void SendLine(benchmark::State& state) {
    prepare();
    reset_window(Window::null_receiver);
    routines::RedirectFields& r = routines::program().data().redirect;
    auto* ask = reinterpret_cast<int32_t (*)(uint32_t*)>(
        rts::entry_address("VelkGetOutputHandle", sizeof "VelkGetOutputHandle" - 1));
    ask(&r.output_window);
    const std::string line(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        routines::send_line(r, reinterpret_cast<const uint8_t*>(line.data()), line.size());
    }
}

// The pid of the latest launch, as a descriptor that polls readable once the
// child has ended (-1 when it has already been reaped).
int latest_child_pidfd() {
    const auto pid = static_cast<pid_t>(routines::program().data().launch.process_information.dwProcessId);
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

void wait_for_end(int pidfd) {
    if (pidfd < 0) return;
    pollfd p{pidfd, POLLIN, 0};
    poll(&p, 1, -1);
    close(pidfd);
}

// SPAWNEXE returns once the child has started; here the child's end is
// waited for outside the timing, so that children do not pile up.
void Spawnexe(benchmark::State& state) {
    prepare();
    void* environment = nullptr;
    for (auto _ : state) {
        if (SPAWNEXE("", trivial_program, "", "", &environment) != 0) state.SkipWithError("SPAWNEXE");
        state.PauseTiming();
        wait_for_end(latest_child_pidfd());
        state.ResumeTiming();
    }
}

// The same, timed until the child has ended: the like of posix_spawn + waitpid.
void SpawnexeUntilEnded(benchmark::State& state) {
    prepare();
    void* environment = nullptr;
    for (auto _ : state) {
        if (SPAWNEXE("", trivial_program, "", "", &environment) != 0) state.SkipWithError("SPAWNEXE");
        wait_for_end(latest_child_pidfd());
    }
}

void PosixSpawnWaitpid(benchmark::State& state) {
    char* argv[] = {const_cast<char*>(trivial_program), nullptr};
    for (auto _ : state) {
        pid_t child = 0;
        if (posix_spawn(&child, trivial_program, nullptr, nullptr, argv, environ) != 0)
            state.SkipWithError("posix_spawn");
        int status = 0;
        waitpid(child, &status, 0);
    }
}

}  // namespace

void LineArguments(benchmark::internal::Benchmark* b) {
    for (const int64_t length : {80, 8})
        for (const int64_t lf : {1, 0}) b->Args({length, lf});
    b->ArgNames({"length", "lf"})->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(Waitexe)->Apply(LineArguments);
BENCHMARK(WaitexeNoWindow)->Apply(LineArguments);
BENCHMARK(GetlineReader)->Apply(LineArguments);
// Lines mean nothing to it: one child's output of each length is enough.
BENCHMARK(PlainReader)->Args({80, 1})->Args({8, 1})->ArgNames({"length", "lf"})->Iterations(3)
    ->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LocalBlockCycle)->Arg(6)->Arg(78);
BENCHMARK(SendMessageToOwnWindow);
BENCHMARK(SendLine)->Arg(6)->Arg(78);
BENCHMARK(Spawnexe)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SpawnexeUntilEnded)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PosixSpawnWaitpid)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // The stand-ins live beside the bench directory's parent, the build tree.
    if (std::getenv("QUENDAR_BUILD_DIR") == nullptr) {
        char self[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string build = n > 0 ? std::string(self, static_cast<size_t>(n)) : "./bench/x";
        build = build.substr(0, build.rfind('/'));
        build = build.substr(0, build.rfind('/'));
        setenv("QUENDAR_BUILD_DIR", build.c_str(), 1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
