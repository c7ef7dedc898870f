// CreateProcessA and GetExitCodeProcess. A child is started with
// posix_spawn: its child side makes only async-signal-safe calls, resets
// every signal disposition and the mask, and reports a failed exec as an
// error result after reaping the child, so a program that cannot be started
// leaves neither a zombie nor a descriptor.
#include "command_line.h"
#include "handle_table.h"
#include "last_error.h"
#include "open_descriptors.h"
#include "process_record.h"
#include "program_search.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace win32 {

using namespace detail;

namespace {

constexpr size_t command_line_limit = 32767;

// The spawn's file actions and attributes, released on every path.
struct SpawnSettings {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    std::vector<int> temporaries;  // parent-side copies, closed after the spawn

    SpawnSettings() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSettings() {
        for (int fd : temporaries) close(fd);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
};

// envp for the child: pointers into the caller's block, or our environment.
std::vector<char*> child_environment(void* block) {
    std::vector<char*> envp;
    if (block == nullptr) {
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) envp.push_back(*entry);
    } else {
        for (char* at = static_cast<char*>(block); *at != '\0'; at += std::strlen(at) + 1) envp.push_back(at);
    }
    envp.push_back(nullptr);
    return envp;
}

const char* search_path_of(const std::vector<char*>& envp) {
    for (char* entry : envp) {
        if (entry != nullptr && std::strncmp(entry, "PATH=", 5) == 0) return entry + 5;
    }
    return default_search_path;
}

// Places the child's standard descriptors. Sources that are themselves
// standard descriptors are first copied above 2 in the parent, so swapped or
// shared handles land right whatever the order of the dup2 calls. A handle
// that names no open descriptor gives the child /dev/null. A standard
// descriptor that is its own source and survives exec needs no action: each
// action costs the parent a limit check and the child up to two system calls
// on the way to exec, which every launch waits for. 0, or the error number
// of the action that could not be set up.
int place_standard(SpawnSettings& settings, const HANDLE (&sources)[3]) {
    for (int target = 0; target < 3; ++target) {
        int fd = descriptor_of(sources[target]);
        int flags = fd < 0 ? -1 : fcntl(fd, F_GETFD);
        if (flags == -1) {
            if (int error = posix_spawn_file_actions_addopen(&settings.actions, target, "/dev/null", O_RDWR, 0)) {
                return error;
            }
            continue;
        }
        if (fd == target && !(flags & FD_CLOEXEC)) continue;
        if (fd < 3 && fd != target) {
            int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
            if (copy == -1) return errno;
            settings.temporaries.push_back(copy);
            fd = copy;
        }
        // dup2 onto the same number clears close-on-exec in this glibc.
        if (int error = posix_spawn_file_actions_adddup2(&settings.actions, fd, target)) return error;
    }
    return 0;
}

// The descriptors of this process from 3 up to below `limit` that would
// reach the child, so that it closes only those: open now and, where that is
// known, not close-on-exec (exec closes the others without being asked). A
// few numbers are asked one by one (about 0.5 us each here); beyond that one
// listing of the open ones is cheaper (about 55 us the first time in a
// process). Every number when neither works.
std::vector<int> reaching_child_below(int limit) {
    constexpr int ask_each_below = 64;
    std::vector<int> fds;
    if (limit <= ask_each_below) {
        for (int fd = 3; fd < limit; ++fd) {
            int flags = fcntl(fd, F_GETFD);
            if (flags != -1 && !(flags & FD_CLOEXEC)) fds.push_back(fd);
        }
        return fds;
    }
    if (auto open = open_descriptors(3, limit)) return std::move(*open);
    for (int fd = 3; fd < limit; ++fd) fds.push_back(fd);
    return fds;
}

// Hands the child the descriptors `kept` (ascending, all above 2) under
// their own numbers, and closes every other descriptor above 2, so that one
// opened elsewhere in the process without close-on-exec does not slip through
// either. Closing a number that is no longer open is no error in the child.
// 0, or the error number of the action that could not be set up.
int keep_only(SpawnSettings& settings, const std::vector<int>& kept) {
    int above = 3;
    if (!kept.empty()) {
        for (int fd : reaching_child_below(kept.back())) {
            if (std::binary_search(kept.begin(), kept.end(), fd)) continue;
            if (int error = posix_spawn_file_actions_addclose(&settings.actions, fd)) return error;
        }
        for (int fd : kept) {
            // dup2 onto the same number clears close-on-exec in this glibc.
            if (int error = posix_spawn_file_actions_adddup2(&settings.actions, fd, fd)) return error;
        }
        above = kept.back() + 1;
    }
    return posix_spawn_file_actions_addclosefrom_np(&settings.actions, above);
}

int reset_signals(SpawnSettings& settings, bool new_group) {
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (new_group) flags |= POSIX_SPAWN_SETPGROUP;
    int error = posix_spawnattr_setflags(&settings.attributes, flags);
    if (error == 0) error = posix_spawnattr_setsigdefault(&settings.attributes, &all);
    if (error == 0) error = posix_spawnattr_setsigmask(&settings.attributes, &none);
    if (error == 0 && new_group) error = posix_spawnattr_setpgroup(&settings.attributes, 0);
    return error;
}

// glibc checks each file action's descriptors against the soft RLIMIT_NOFILE
// when the action is added, though the child only runs it, so a descriptor
// at the limit's last number (whose close-from starts at the limit) or above
// it (opened before the limit was lowered, as under valgrind) would make the
// spawn fail. While such actions are added the soft limit is lifted to the
// hard one, and it is back before the child starts, so the child gets the
// limit unchanged. One spawn at a time lifts it, so that none restores
// another's lifted value.
class DescriptorLimitLifted {
public:
    // Lifts the limit when the descriptor `highest` is not below it.
    explicit DescriptorLimitLifted(int highest) {
        rlimit now{};
        if (getrlimit(RLIMIT_NOFILE, &now) != 0 || now.rlim_cur == RLIM_INFINITY ||
            static_cast<rlim_t>(highest) < now.rlim_cur) {
            return;
        }
        lock_ = std::unique_lock(mutex());
        if (getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
        rlimit lifted{saved_.rlim_max, saved_.rlim_max};
        lifted_ = setrlimit(RLIMIT_NOFILE, &lifted) == 0;
    }
    ~DescriptorLimitLifted() {
        if (lifted_) setrlimit(RLIMIT_NOFILE, &saved_);
    }
    DescriptorLimitLifted(const DescriptorLimitLifted&) = delete;
    DescriptorLimitLifted& operator=(const DescriptorLimitLifted&) = delete;

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    std::unique_lock<std::mutex> lock_;
    rlimit saved_{};
    bool lifted_ = false;
};

// The highest descriptor that the file actions name: the standard handles'
// sources and the inherited ones, and the close-from just above them.
int highest_descriptor(const HANDLE (&sources)[3], const std::vector<int>& kept) {
    int highest = kept.empty() ? 3 : kept.back() + 1;
    for (HANDLE source : sources) highest = std::max(highest, descriptor_of(source));
    return highest;
}

int open_pidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Process and thread handles for a started child; FALSE when they cannot be
// made, after the child has been killed and reaped.
BOOL make_handles(pid_t pid, bool inherit_process, bool inherit_thread, PROCESS_INFORMATION& info) {
    int process = place_above_standard(open_pidfd(pid));
    int thread = process == -1 ? -1 : fcntl(process, F_DUPFD_CLOEXEC, 3);
    BOOL result = TRUE;
    if (thread == -1) {
        result = fail_errno();
    } else if (!track_handle(process, inherit_process) || !track_handle(thread, inherit_thread)) {
        result = FALSE;
    }
    if (!result) {
        if (thread != -1) close_handle(static_cast<HANDLE>(thread));
        if (process != -1) close_handle(static_cast<HANDLE>(process));
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
        }
        return FALSE;
    }
    auto record = std::make_shared<ProcessRecord>(pid);
    attach_process(process, record);
    attach_process(thread, std::move(record));
    info.hProcess = static_cast<HANDLE>(process);
    info.hThread = static_cast<HANDLE>(thread);
    // The main thread of a Linux process has the process's id.
    info.dwProcessId = static_cast<DWORD>(pid);
    info.dwThreadId = static_cast<DWORD>(pid);
    return TRUE;
}

bool inheritable(const SECURITY_ATTRIBUTES* attributes) {
    return attributes != nullptr && attributes->bInheritHandle != FALSE;
}

}  // namespace

BOOL CreateProcessA(const char* application_name, char* command_line,
                    const SECURITY_ATTRIBUTES* process_attributes,
                    const SECURITY_ATTRIBUTES* thread_attributes, BOOL inherit_handles,
                    DWORD creation_flags, void* environment, const char* current_directory,
                    STARTUPINFOA* startup_info, PROCESS_INFORMATION* process_information) {
    if (process_information == nullptr || startup_info == nullptr) return fail(ERROR_INVALID_PARAMETER);
    *process_information = {};
    if (application_name == nullptr && command_line == nullptr) return fail(ERROR_INVALID_PARAMETER);
    if (command_line != nullptr && strnlen(command_line, command_line_limit + 1) > command_line_limit) {
        return fail(ERROR_INVALID_PARAMETER);
    }

    // Everything the child side needs is built here, before the spawn.
    std::vector<std::string> words =
        command_line != nullptr ? split_command_line(command_line) : std::vector<std::string>{application_name};
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp = child_environment(environment);

    std::string path;
    if (application_name != nullptr) {
        path = application_name;
    } else if (int error = find_program(words[0], search_path_of(envp), path); error != 0) {
        return fail(error_from_errno(error));
    }
    if (current_directory != nullptr) {
        struct stat info;
        if (stat(current_directory, &info) != 0 || !S_ISDIR(info.st_mode)) return fail(ERROR_DIRECTORY);
        // The program was found from the caller's directory; the child
        // changes directory before exec, so it gets the path made absolute.
        if (!path.empty() && path[0] != '/') {
            char here[PATH_MAX];
            if (getcwd(here, sizeof here) == nullptr) return fail_errno();
            path = std::string(here) + "/" + path;
        }
    }

    SpawnSettings settings;
    HANDLE sources[3] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                         GetStdHandle(STD_ERROR_HANDLE)};
    if (startup_info->dwFlags & STARTF_USESTDHANDLES) {
        sources[0] = startup_info->hStdInput;
        sources[1] = startup_info->hStdOutput;
        sources[2] = startup_info->hStdError;
    }
    int error = reset_signals(settings, (creation_flags & CREATE_NEW_PROCESS_GROUP) != 0);
    if (error != 0) return fail(error_from_errno(error));

    pid_t pid = 0;
    {
        InheritSnapshot snapshot;
        if (inherit_handles) snapshot = snapshot_inheritable();
        {
            DescriptorLimitLifted lifted(highest_descriptor(sources, snapshot.fds));
            error = place_standard(settings, sources);
            if (error == 0 && current_directory != nullptr) {
                error = posix_spawn_file_actions_addchdir_np(&settings.actions, current_directory);
            }
            if (error == 0) error = keep_only(settings, snapshot.fds);
        }
        // A failed action reports its own error, in the child as here.
        if (error == 0) {
            error = posix_spawn(&pid, path.c_str(), &settings.actions, &settings.attributes, argv.data(), envp.data());
        }
    }
    if (error != 0) return fail(error == EISDIR ? ERROR_ACCESS_DENIED : error_from_errno(error));
    return make_handles(pid, inheritable(process_attributes), inheritable(thread_attributes), *process_information);
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exit_code) {
    if (exit_code == nullptr) return fail(ERROR_INVALID_PARAMETER);
    auto record = find_process(process);
    if (record == nullptr) return fail(ERROR_INVALID_HANDLE);
    *exit_code = record->exit_code();
    return TRUE;
}

}  // namespace win32
