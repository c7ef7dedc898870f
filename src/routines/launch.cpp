// Child-process entries: the redirected launches that wait for their child
// (WAITEXE, VKSTARTEXE, SINGLEXE), the plain launch (SPAWNEXE), the saved
// exit code and the two entries that only succeed.
#include <routines/entries.h>
#include <routines/frame.h>
#include <routines/redirect.h>

#include <win32/kernel.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace routines {

using namespace win32;

namespace {

// WAITEXE's exit code always lies below this.
constexpr DWORD exit_code_modulus = 1'000'000'000;

// The launch record, the pipe ends and the standard handles of a launch
// exist once per process, so launches take turns: a second thread's launch
// waits until the first has ended. A launch started from inside another on
// the same thread (from the output window's procedure, say) would wait for
// itself for ever; it is refused instead.
class LaunchTurn {
public:
    // False, without the turn, when this thread already holds it.
    bool take() {
        if (holder_.load(std::memory_order_relaxed) == std::this_thread::get_id()) return false;
        lock_.lock();
        holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    void give_back() {
        holder_.store(std::thread::id(), std::memory_order_relaxed);
        lock_.unlock();
    }

private:
    std::mutex lock_;
    std::atomic<std::thread::id> holder_;
};

LaunchTurn& launch_turn() {
    static LaunchTurn turn;
    return turn;
}

// The saved exit code is read by AGETLASTRETURNCODEFROMWAITCH without the
// turn, which may be held for as long as a child runs.
void save_exit_code(LaunchFields& f, DWORD code) {
    std::atomic_ref<DWORD>(f.saved_exit_code).store(code, std::memory_order_relaxed);
}
DWORD saved_exit_code(LaunchFields& f) {
    return std::atomic_ref<DWORD>(f.saved_exit_code).load(std::memory_order_relaxed);
}

// Builds program, one space, arguments and a NUL into the command line. An
// item is never read past the room the line has left for it, so a parameter
// without a NUL is read for at most 1022 bytes. False, with the field
// untouched, when the line would not fit its 1024 bytes.
bool build_command_line(LaunchFields& f, const char* program, const char* arguments) {
    const size_t program_room = command_line_size - 2;  // the space and the NUL follow
    const void* program_end = std::memchr(program, 0, program_room + 1);
    if (program_end == nullptr) return false;
    f.program_length = static_cast<uint32_t>(static_cast<const char*>(program_end) - program);
    const size_t arguments_room = program_room - f.program_length;
    const void* arguments_end = std::memchr(arguments, 0, arguments_room + 1);
    if (arguments_end == nullptr) return false;
    f.arguments_length = static_cast<uint32_t>(static_cast<const char*>(arguments_end) - arguments);

    std::memcpy(f.command_line, program, f.program_length);
    f.command_line[f.program_length] = ' ';
    std::memcpy(f.command_line + f.program_length + 1, arguments, f.arguments_length + 1);
    return true;
}

void close_handle(HANDLE& h) {
    // Handle 0 is the standard input descriptor here, never a child's handle.
    if (h != 0) CloseHandle(h);
    h = 0;
}

// The create step: the child is created on the redirected path (standard
// handles from the pipes, window hidden, output forwarded, child waited for
// and its exit code saved) or on the plain path (default settings, no wait).
// The status word ends as 0 when the child was created, else 1; that is
// also the result.
int32_t create(Storage& s, void* const* environment) {
    LaunchFields& f = s.launch;
    // The launcher's own block is a fresh copy on each call: it is released
    // once the child has its environment.
    char* own_environment = nullptr;
    if (*environment != nullptr) {
        f.environment = *environment;
    } else {
        own_environment = GetEnvironmentStrings();
        f.environment = own_environment;
    }
    std::memset(&f.process_information, 0, sizeof f.process_information);
    std::memset(&f.startup_information, 0, sizeof f.startup_information);
    f.startup_information.cb = sizeof f.startup_information;

    const bool redirected = f.wait_flag == flag_yes || f.redirect_flag == flag_yes;
    if (redirected) {
        STARTUPINFOA& si = f.startup_information;
        si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_HIDE;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    const BOOL created = CreateProcessA(nullptr, f.command_line, nullptr, nullptr, TRUE, 0,
                                        f.environment, nullptr, &f.startup_information,
                                        &f.process_information);
    if (own_environment != nullptr) {
        FreeEnvironmentStringsA(own_environment);
        f.environment = nullptr;
    }
    if (redirected) {
        forward_output(s, created != FALSE);
        if (created != FALSE) {
            WaitForSingleObject(f.process_information.hProcess, INFINITE);
            DWORD code = 0;
            if (GetExitCodeProcess(f.process_information.hProcess, &code) != FALSE)
                save_exit_code(f, code);
        }
    }
    close_handle(f.process_information.hThread);
    close_handle(f.process_information.hProcess);
    return set_status(s, created == FALSE ? 1 : 0);
}

// One launch, from the checks of its parameters to the closing of the
// child's handles, on the caller's turn. Returns the status word: 0 the child
// was created, 1 not. The process information keeps the child's id (0 when
// none was created).
int32_t launch_in_turn(Storage& s, const char* program, const char* arguments,
                       void* const* environment, bool redirected, char wait_flag) {
    LaunchFields& f = s.launch;
    // A refused launch touches no standard handle and creates no pipe.
    bool ready = build_command_line(f, program, arguments);
    if (ready) {
        if (redirected) {
            ready = set_up_redirection(s);
        } else {
            f.redirect_flag = flag_no;
        }
    }
    f.wait_flag = wait_flag;
    if (!ready) {
        std::memset(&f.process_information, 0, sizeof f.process_information);
        return set_status(s, 1);
    }
    return create(s, environment);
}

// What a launch entry hands out besides its status word, read while the
// entry still has its turn.
struct Launched {
    int32_t status;
    uint32_t process_id;
    DWORD saved_exit_code;
};

// A launch nested in another on the same thread gives status 1 and touches
// nothing; the process id is then 0 and the saved exit code the current one.
Launched launch(const char* program, const char* arguments, void* const* environment,
                bool redirected, char wait_flag) {
    Storage& s = enter();
    LaunchTurn& turn = launch_turn();
    if (!turn.take()) return {set_status(s, 1), 0, saved_exit_code(s.launch)};
    Launched l{};
    l.status = launch_in_turn(s, program, arguments, environment, redirected, wait_flag);
    l.process_id = s.launch.process_information.dwProcessId;
    l.saved_exit_code = saved_exit_code(s.launch);
    turn.give_back();
    return l;
}

void write_big_endian(uint8_t* item, uint32_t value) {
    item[0] = static_cast<uint8_t>(value >> 24);
    item[1] = static_cast<uint8_t>(value >> 16);
    item[2] = static_cast<uint8_t>(value >> 8);
    item[3] = static_cast<uint8_t>(value);
}

int32_t start_and_hand_out_id(const char* program, const char* arguments, void** environment,
                              uint32_t* process_id) {
    const Launched l = launch(program, arguments, environment, true, flag_no);
    *process_id = l.process_id;
    return l.status;
}

}  // namespace

}  // namespace routines

extern "C" {

int32_t AGETLASTRETURNCODEFROMWAITCH(uint32_t* saved_exit_code) {
    int32_t return_code = 0;
    routines::Storage& s = routines::enter(return_code);
    const win32::DWORD code = routines::saved_exit_code(s.launch);
    std::memcpy(saved_exit_code, &code, sizeof code);
    return return_code;
}

int32_t WAITEXE(const char*, const char* program, const char* arguments, const char*,
                void** environment, uint8_t* exit_code) {
    const routines::Launched l =
        routines::launch(program, arguments, environment, true, routines::flag_yes);
    // A child that was not created leaves the earlier exit code here.
    routines::write_big_endian(exit_code, l.saved_exit_code % routines::exit_code_modulus);
    return l.status;
}

int32_t VKSTARTEXE(const char*, const char* program, const char* arguments, const char*,
                   void** environment, uint32_t* process_id) {
    return routines::start_and_hand_out_id(program, arguments, environment, process_id);
}

int32_t SINGLEXE(const char*, const char* program, const char* arguments, const char*,
                 void** environment, uint32_t* process_id) {
    return routines::start_and_hand_out_id(program, arguments, environment, process_id);
}

int32_t SPAWNEXE(const char*, const char* program, const char* arguments, const char*,
                 void** environment) {
    return routines::launch(program, arguments, environment, false, routines::flag_no).status;
}

int32_t STOPSESSIONS() {
    return routines::set_status(routines::enter(), 0);
}

int32_t VKEXESTATUS() {
    return routines::set_status(routines::enter(), 0);
}

}  // extern "C"
