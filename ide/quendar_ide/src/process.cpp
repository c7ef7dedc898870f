// Starting the launcher process with CreateProcessA or through the launch
// server.
#include "process.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>

namespace quendar_ide {

// Starts the launcher as a child with start_launcher or through the launch server with
// start_warm_launcher; both give a LauncherProcess. Its methods check warm to choose between the
// server's connection and the process handle with its id. For a child of our own, ending_signal
// must come before exit_code, because collecting the exit code reaps the process that waitid looks
// at.
std::string launcher_command_line(const std::string& path, win32::HANDLE request_read) {
    // Backslashes count only before a quote: double those, and the ones that
    // end the word, since the closing quote follows them.
    std::string line = "\"";
    size_t backslashes = 0;
    for (char c : path) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes 2 * 1 + 1 = 3: two stand for the backslash and the
        // third escapes the quote. Before any other character, as in C:\dir, the run goes out
        // unchanged.
        line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, '\\');
    return line + "\" " + request_digits(request_read);
}

// The length is ten for every 32-bit value: 7 gives 0000000007, and 4294967295 fills the width
// exactly.
std::string request_digits(win32::HANDLE request_read) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010u", request_read);
    return digits;
}

namespace {

win32::HANDLE or_ours(win32::HANDLE given, win32::DWORD standard) {
    return given != 0 ? given : win32::GetStdHandle(standard);
}

}  // namespace

Result<LauncherProcess> start_launcher(const std::string& path, win32::HANDLE request_read,
                                       const LauncherSettings& settings) {
    std::string command_line = launcher_command_line(path, request_read);
    win32::STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = win32::STARTF_USESTDHANDLES;
    startup.hStdInput = or_ours(settings.input, win32::STD_INPUT_HANDLE);
    startup.hStdOutput = or_ours(settings.output, win32::STD_OUTPUT_HANDLE);
    startup.hStdError = or_ours(settings.error, win32::STD_ERROR_HANDLE);
    // The environment block: NAME=value strings, each ended by a NUL, and a
    // NUL after the last.
    std::string block;
    // A list that is present but empty still makes a block, since passing null would let the
    // launcher inherit our environment.
    if (settings.environment) {
        for (const std::string& entry : *settings.environment) block.append(entry).push_back('\0');
        block.push_back('\0');
    }
    win32::PROCESS_INFORMATION info{};
    if (!win32::CreateProcessA(
            path.c_str(), command_line.data(), nullptr, nullptr, win32::TRUE,
            settings.own_group ? win32::CREATE_NEW_PROCESS_GROUP : 0,
            settings.environment ? block.data() : nullptr,
            settings.directory.empty() ? nullptr : settings.directory.c_str(), &startup, &info)) {
        const win32::DWORD error = win32::GetLastError();
        std::string what = "cannot start the launcher " + path;
        what += error == win32::ERROR_DIRECTORY
                    ? " in " + settings.directory + ": no such directory"
                    : std::string(": ") + win32::error_text(error);
        return Result<LauncherProcess>::failure(what);
    }
    // The two handles can be the same one, and closing it here would then take away the process
    // handle returned below.
    if (info.hThread != 0 && info.hThread != info.hProcess) win32::CloseHandle(info.hThread);
    return LauncherProcess{Handle(info.hProcess), info.dwProcessId, std::nullopt};
}

Result<LauncherProcess> start_warm_launcher(win32::HANDLE request_read, const LauncherSettings& settings,
                                            bool& may_start_otherwise) {
    // Set before the first return: without a socket nothing was sent, so the caller is free to
    // start the launcher another way.
    may_start_otherwise = true;
    std::string why_not;
    std::string socket = warm::server_socket_path(why_not);
    if (socket.empty()) return Result<LauncherProcess>::failure(why_not);
    warm::StartRequest request;
    request.standard[0] = static_cast<int>(or_ours(settings.input, win32::STD_INPUT_HANDLE));
    request.standard[1] = static_cast<int>(or_ours(settings.output, win32::STD_OUTPUT_HANDLE));
    request.standard[2] = static_cast<int>(or_ours(settings.error, win32::STD_ERROR_HANDLE));
    request.command_line = request_digits(request_read);
    request.directory = settings.directory;
    request.environment = settings.environment;
    request.own_group = settings.own_group;
    std::optional<warm::Launch> launch = warm::start(socket, request, why_not, may_start_otherwise);
    if (!launch) return Result<LauncherProcess>::failure(why_not);
    // The id is read before launch is moved from. The process handle stays empty, as waitable uses
    // the server's socket instead.
    auto id = static_cast<win32::DWORD>(launch->id());
    return LauncherProcess{Handle(), id, std::move(launch)};
}

void LauncherProcess::signal(int number) const {
    if (warm) {
        warm->signal(number);
    } else {
        ::kill(static_cast<pid_t>(id), number);
    }
}

int LauncherProcess::ending_signal() {
    return warm ? warm->ending_signal() : quendar_ide::ending_signal(id);
}

int LauncherProcess::exit_code() {
    if (warm) return warm->exit_code();
    win32::DWORD code = 0;
    win32::GetExitCodeProcess(process.get(), &code);
    return static_cast<int>(code);
}

int ending_signal(win32::DWORD id) {
    siginfo_t info{};
    int result;
    do {
        // WNOWAIT leaves the ended child to be reaped later, and WNOHANG keeps the call from
        // blocking on one still running.
        result = ::waitid(P_PID, static_cast<id_t>(id), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (result == -1 && errno == EINTR);
    // When no child has ended, waitid succeeds under WNOHANG and si_pid is 0.
    if (result == -1 || info.si_pid == 0) return 0;
    // si_status is a signal number only for these two codes: a kill by signal 9 gives 9, while an
    // ordinary exit with code 9 gives 0.
    return info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED ? info.si_status : 0;
}

}  // namespace quendar_ide
