// Helpers of the kernel tests: running the helper child and checking leaks.
#include "kernel_support.h"

#include <dirent.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace kernel_test {

using namespace win32;

// Without QUENDAR_BUILD_DIR the path is relative to the current directory, so the tests then have
// to run from the build directory.
std::string child_path() {
    const char* build = std::getenv("QUENDAR_BUILD_DIR");
    return std::string(build != nullptr ? build : ".") + "/tests/kernel_child";
}

// Only the path is quoted, so it may contain blanks; arguments go in as they are and the caller
// quotes them where needed.
std::string child_command(const std::string& arguments) {
    return "\"" + child_path() + "\" " + arguments;
}

// Expects the relay beside the child. The child's path becomes the relay's PROGRAM, so arguments
// must begin with inherit or none, as in "none report a".
std::string relay_command(const std::string& arguments) {
    std::string child = child_path();
    std::string relay = child.substr(0, child.rfind('/')) + "/kernel_relay";
    return "\"" + relay + "\" \"" + child + "\" " + arguments;
}

std::set<int> open_fds() {
    std::set<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        int fd = std::atoi(entry->d_name);
        // Leaves out the descriptor opened for this listing, which is gone again on return.
        if (fd != own) fds.insert(fd);
    }
    closedir(dir);
    return fds;
}

bool has_zombie() {
    siginfo_t info{};
    // WNOWAIT leaves an ended child waitable, so looking does not reap it. With children still
    // running the call returns 0 and si_pid stays 0; with no children it fails.
    int result = waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT);
    return result == 0 && info.si_pid != 0;
}

// Returns only when every write end is closed or a read fails, so a caller holding a write end
// must close it first.
std::string read_all(HANDLE handle) {
    std::string text;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
    return text;
}

Report parse_report(const std::string& text) {
    Report report;
    std::istringstream lines(text);
    std::string line;
    // Undoes the child's escaping pair by pair: two backslashes and an n become one backslash and
    // an n, not a newline. A lone backslash at the end is kept.
    auto unescape = [](const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\\' && i + 1 < s.size()) {
                out += s[i + 1] == 'n' ? '\n' : s[i + 1];
                ++i;
            } else {
                out += s[i];
            }
        }
        return out;
    };
    while (std::getline(lines, line)) {
        // The child's "argc=" line does not match "arg=" and is skipped, like any other unknown
        // line.
        if (line.rfind("arg=", 0) == 0) report.argv.push_back(unescape(line.substr(4)));
        else if (line.rfind("env=", 0) == 0) report.env.push_back(unescape(line.substr(4)));
        else if (line.rfind("cwd=", 0) == 0) report.cwd = unescape(line.substr(4));
        else if (line.rfind("fd=", 0) == 0) {
            int fd = 0;
            unsigned long ino = 0;
            std::sscanf(line.c_str(), "fd=%d ino=%lu", &fd, &ino);
            report.fds[fd] = ino;
        }
    }
    return report;
}

Spawn run(const std::string& command_line, const SpawnOptions& options) {
    Spawn result;
    HANDLE out_read = 0, out_write = 0;
    EXPECT_TRUE(CreatePipe(&out_read, &out_write, nullptr, 0));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out_write;
    // Both streams share one pipe, so output holds them in the order they were written.
    startup.hStdError = out_write;
    PROCESS_INFORMATION info{};
    std::string line = command_line;
    result.created = CreateProcessA(options.application, line.data(), nullptr, nullptr,
                                    options.inherit ? TRUE : FALSE, 0, options.environment,
                                    options.directory, &startup, &info);
    // Read before the CloseHandle calls, which could replace the last error.
    result.error = result.created ? 0 : GetLastError();
    // The parent's write end has to go before read_all, or the end of the output would never come.
    CloseHandle(out_write);
    // Drained before the wait: a child with more output than the pipe holds would block in its
    // write and never exit.
    result.output = read_all(out_read);
    CloseHandle(out_read);
    if (result.created) {
        EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
        EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &result.exit_code));
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    } else {
        // A failed start must leave no handle or process id behind for the caller to close.
        EXPECT_EQ(info.hProcess, 0u);
        EXPECT_EQ(info.dwProcessId, 0u);
    }
    return result;
}

std::set<int> child_fds(const Spawn& spawn) {
    std::set<int> fds;
    for (auto& [fd, ino] : parse_report(spawn.output).fds) fds.insert(fd);
    return fds;
}

// Gives the descriptors a child inherits anyway, 0 to 2 included. Call it before the test makes an
// inheritable handle, or that one counts as baseline too.
std::set<int> inherited_baseline() {
    auto spawn = run(child_command("report"), {.inherit = true});
    EXPECT_TRUE(spawn.created);
    return child_fds(spawn);
}

void LeakCheck::SetUp() { before_ = open_fds(); }

void LeakCheck::TearDown() {
    // Equality of the sets catches a descriptor closed by mistake as well as one left open.
    EXPECT_EQ(open_fds(), before_) << "descriptors leaked or lost";
    EXPECT_FALSE(has_zombie()) << "a child was left unreaped";
}

}  // namespace kernel_test
