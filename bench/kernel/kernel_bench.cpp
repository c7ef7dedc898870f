// Starting and waiting for a trivial child, and a 2108-byte pipe transfer:
// the layer's calls side by side with the POSIX calls they stand on.
//
//   kernel_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//                --benchmark_report_aggregates_only=true
#include <win32/kernel.h>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// Pairs each call of the layer with its POSIX counterpart on the same work, so that the difference
// between two results is the layer's own cost. The process benchmarks start one child per
// iteration and wait for its end before the next, so at most one child runs at a time. The pipe
// benchmarks write and read back one block in a single thread, leaving the pipe empty for the next
// iteration.
extern char** environ;

namespace {

using namespace win32;

constexpr const char* trivial_child = "/bin/true";
constexpr size_t request_size = 2108;  // a launch request block with its header

void BM_CreateProcessWaitExitCode(benchmark::State& state) {
    // A mutable string, because CreateProcessA takes its command line as a writable buffer.
    std::string line = trivial_child;
    for (auto _ : state) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        // With no application name given, the program is taken from the first word of the command
        // line.
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &info)) {
            state.SkipWithError("CreateProcessA failed");
            break;
        }
        WaitForSingleObject(info.hProcess, INFINITE);
        DWORD code = 1;
        GetExitCodeProcess(info.hProcess, &code);
        // A launch yields two handles, and both are closed in every iteration; otherwise they
        // would pile up over the run.
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        benchmark::DoNotOptimize(code);
    }
}
// Most of the work happens in the child while this thread sleeps, so wall time is reported, not
// this thread's CPU time.
BENCHMARK(BM_CreateProcessWaitExitCode)->UseRealTime();

// The routine library's redirected launches inherit: the child is handed the
// inheritable handles and every other descriptor is closed in it.
void BM_CreateProcessInheritingHandles(benchmark::State& state) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end, write_end;
    // Nothing is sent through this pipe: it only provides two inheritable handles, and is made
    // once, outside the timing.
    CreatePipe(&read_end, &write_end, &inherit, 0);
    std::string line = trivial_child;
    for (auto _ : state) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
            state.SkipWithError("CreateProcessA failed");
            // SkipWithError does not leave the loop by itself; the break does, and the pipe's ends
            // are still closed below.
            break;
        }
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    CloseHandle(read_end);
    CloseHandle(write_end);
}
BENCHMARK(BM_CreateProcessInheritingHandles)->UseRealTime();

void BM_PosixSpawnWaitpid(benchmark::State& state) {
    char* argv[] = {const_cast<char*>(trivial_child), nullptr};
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, trivial_child, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        while (waitpid(pid, &status, 0) == -1) {
        }
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_PosixSpawnWaitpid)->UseRealTime();

void BM_WriteFileReadFile(benchmark::State& state) {
    HANDLE read_end, write_end;
    CreatePipe(&read_end, &write_end, nullptr, 0);
    std::string out(request_size, 'r'), in(request_size, '\0');
    for (auto _ : state) {
        DWORD written = 0, read = 0;
        // The block fits in an empty pipe (2108 bytes against Linux's usual 64 KiB), so the write
        // returns before anyone reads.
        WriteFile(write_end, out.data(), request_size, &written, nullptr);
        ReadFile(read_end, in.data(), request_size, &read, nullptr);
        benchmark::DoNotOptimize(read);
    }
    CloseHandle(read_end);
    CloseHandle(write_end);
}
BENCHMARK(BM_WriteFileReadFile);

void BM_RawWriteRead(benchmark::State& state) {
    int ends[2];
    if (pipe(ends) != 0) return;
    std::string out(request_size, 'r'), in(request_size, '\0');
    for (auto _ : state) {
        // Passing the results on keeps both calls' return values used.
        benchmark::DoNotOptimize(write(ends[1], out.data(), request_size));
        benchmark::DoNotOptimize(read(ends[0], in.data(), request_size));
    }
    close(ends[0]);
    close(ends[1]);
}
BENCHMARK(BM_RawWriteRead);

}  // namespace

BENCHMARK_MAIN();
