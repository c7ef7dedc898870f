// The launch harness: posts requests through the routine library's channel
// entries, starts wexec with the channels inherited, and collects its results.
#include "launch_harness.h"
#include "../support/private_desktop.h"

#include <routines/channel_block.h>
#include <routines/entries.h>
#include <startup/registry.h>
#include <win32/kernel.h>
#include <win32/user.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace launch_test {
namespace {

namespace rq = launcher::request_block;
// take_completion keeps a message only when it carries this number, so it has to equal the number
// wexec posts. Messages with another number are taken off the queue and dropped.
constexpr win32::UINT completion_message = 0x2001;

// Without the variable, paths start at "." and so depend on the directory the tests are run from.
std::string build_dir() {
    const char* dir = std::getenv("QUENDAR_BUILD_DIR");
    return dir != nullptr ? dir : ".";
}

// The process id keeps test programs that run side by side from writing into or deleting each
// other's log.
std::string log_path() { return build_dir() + "/tests/launcher-log-" + std::to_string(getpid()); }

// Ten digits hold the largest 32-bit value, 4294967295, so the text always fits the buffer.
// Smaller handles get leading zeros: 999 becomes "0000000999".
std::string ten_digits(uint32_t handle) {
    char text[16];
    std::snprintf(text, sizeof text, "%010u", handle);
    return text;
}

// Made on the first call and kept for the life of the process. launch calls prepare_environment
// first, so the test's own desktop is in place by then. Messages reach the queue of the thread
// that created the window, so launches must all come from that one thread.
win32::HWND notify_window() {
    static win32::HWND window = [] {
        win32::WNDCLASSA c{};
        c.lpfnWndProc = win32::DefWindowProcA;
        c.lpszClassName = "LaunchTestNotify";
        win32::RegisterClassA(&c);
        return win32::CreateWindowExA(0, "LaunchTestNotify", "launch test", 0, 0, 0, 0, 0, 0,
                                      nullptr, nullptr, nullptr);
    }();
    return window;
}

// A log that was never written gives an empty list, not an error. Tests rely on this to show that
// nothing ran.
std::vector<std::string> read_log() {
    std::vector<std::string> lines;
    std::ifstream in(log_path());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Starts wexec with `arguments`, every inheritable handle inherited and its
// output into a pipe; reads the output to its end and waits for the exit.
void run_wexec(const std::string& arguments, Outcome& out) {
    // The last member makes the pipe's handles inheritable; without it wexec could not write to
    // the end it is given.
    win32::SECURITY_ATTRIBUTES inherit{12, nullptr, win32::TRUE};
    win32::HANDLE read_end = 0, write_end = 0;
    // A fatal assertion only returns from the function it stands in and needs that function to
    // return void, which is why the results go into `out`.
    ASSERT_TRUE(win32::CreatePipe(&read_end, &write_end, &inherit, 0));
    win32::STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = win32::STARTF_USESTDHANDLES;
    si.hStdInput = win32::GetStdHandle(win32::STD_INPUT_HANDLE);
    si.hStdOutput = write_end;
    // Both streams share one pipe end, so `output` holds their text mixed in the order it was
    // written.
    si.hStdError = write_end;
    // The quotes keep a build directory with spaces in one word. With no arguments nothing follows
    // the closing quote, not even a space.
    std::string command = "\"" + wexec_path() + "\"" + (arguments.empty() ? "" : " " + arguments);
    win32::PROCESS_INFORMATION pi{};
    // The handles keep their numbers in the new process, so a number on the command line is enough
    // for wexec to find its request channel. The command line parameter is writable, hence the
    // string's own buffer.
    const bool started = win32::CreateProcessA(nullptr, command.data(), nullptr, nullptr,
                                               win32::TRUE, 0, nullptr, nullptr, &si, &pi);
    // This copy has to go before the reading starts: while it is open the pipe has a writer left
    // and the read loop would never see the end.
    win32::CloseHandle(write_end);
    if (started) {
        char buffer[4096];
        win32::DWORD got = 0;
        // Reading comes before waiting. A child that fills the pipe stops until someone reads, so
        // waiting first could hang both sides.
        while (win32::ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0)
            out.output.append(buffer, got);
        win32::WaitForSingleObject(pi.hProcess, win32::INFINITE);
        win32::GetExitCodeProcess(pi.hProcess, &out.exit_code);
        win32::CloseHandle(pi.hProcess);
        if (pi.hThread != 0) win32::CloseHandle(pi.hThread);
    }
    win32::CloseHandle(read_end);
    // Checked only now, so that a failed start still closes both pipe ends.
    ASSERT_TRUE(started) << command;
}

void take_completion(Outcome& out) {
    win32::MSG msg{};
    // Empties the window's queue, so no message is left for the next launch to mistake for its
    // own. If several completions came, the last one stays; if none came, `completion` remains
    // unset.
    while (win32::PeekMessageA(&msg, notify_window(), 0, 0, win32::PM_REMOVE))
        if (msg.message == completion_message) out.completion = {msg.message, msg.wParam, msg.lParam};
}

}  // namespace

// The bytes start as zeros. Only these two fields are blank when unused, so they are filled with
// spaces here.
Request::Request() {
    field(rq::library_list, "", ' ');
    field(rq::hook_program, "", ' ');
}

// The padding covers the whole field first, so a second call leaves nothing of a longer earlier
// text. Text beyond the field's width is cut: 261 characters in the 260-wide library list lose the
// last one. The offsets assume a full-sized block, so set the fields before shortening `bytes`.
Request& Request::field(rq::Field f, std::string_view text, char pad) {
    std::memset(bytes.data() + f.offset, pad, f.width);
    std::memcpy(bytes.data() + f.offset, text.data(), std::min(text.size(), f.width));
    return *this;
}

Request& Request::program(std::string_view name, char pad) { return field(rq::program_file, name, pad); }
Request& Request::libraries(std::string_view list) { return field(rq::library_list, list, ' '); }
Request& Request::hook(std::string_view name) { return field(rq::hook_program, name, ' '); }
Request& Request::tail(std::string_view text, char pad) { return field(rq::command_tail, text, pad); }
Request& Request::link(std::string_view text_1, std::string_view text_2) {
    field(rq::text_1, text_1, '\0');
    field(rq::text_2, text_2, '\0');
    return field(rq::startup_item_1, "item-one", '\0').field(rq::startup_item_2, "item-two", '\0');
}

std::string wexec_path() { return build_dir() + "/bin/wexec"; }

void prepare_environment() {
    // The initialiser runs once per process; only the removal of the log below is repeated for
    // each launch.
    static const bool prepared = [] {
        const std::string standins = build_dir() + "/standins";
        setenv("QUENDAR_PATH",
               (standins + "/programs:" + standins + "/tools:" + standins + "/velkhall").c_str(), 1);
        setenv("QUENDAR_LAUNCH_LOG", log_path().c_str(), 1);
        // Static, because atexit takes a plain function and the lambda can therefore capture
        // nothing. A forked child that runs the inherited exit handler has another process id and
        // skips the removal.
        static const pid_t maker = getpid();
        std::atexit([] {
            if (getpid() == maker) std::remove(log_path().c_str());
        });
        test_support::make_private_desktop("quendar-launch-test");
        startup::hand_over_executable_registry();
        return true;
    }();
    (void)prepared;
    // Each launch starts without a log, so read_log later returns the lines of that launch alone.
    std::remove(log_path().c_str());
}

// The reply block is posted before the request because the request has to name the reply's
// channel. wexec starts once both are waiting, and the results are gathered after it has ended.
Outcome launch(const Request& request, const Options& options) {
    prepare_environment();
    Outcome out;
    // A copy, since the window and channel are written into it and the caller's request must stay
    // as it was.
    std::vector<uint8_t> bytes = request.bytes;
    uint32_t reply_read = 0, reply_write = 0;
    if (options.report) {
        void* reply = nullptr;
        EXPECT_EQ(ALLOCSHAREDMEM(&reply_read, &reply_write, &reply,
                                 static_cast<int32_t>(options.reply_size)), 0);
        // A known pattern, A0 A1 A2 and so on, lets tests tell the bytes wexec wrote from those it
        // left alone. `pattern` in wexec_test.cpp has to produce the same bytes.
        for (uint32_t i = 0; i < options.reply_size; ++i)
            static_cast<uint8_t*>(reply)[i] = static_cast<uint8_t>(0xA0 + i);
        // Rewrites the header with its own length and only the write handle changed, so the block
        // can still be read but not sent back.
        if (options.reply_write_field) {
            uint8_t* header = routines::channel_block::header_of(reply);
            routines::channel_block::set_header(header, routines::channel_block::total_length(header),
                                                *options.reply_write_field);
        }
        EXPECT_EQ(WRITESHAREDMEM(reply_write, reply), 0);
        out.reply_channel = reply_read;
        // A request cut shorter than this is posted without the two fields, because put32 would
        // write past its end.
        if (bytes.size() >= rq::startup_item_1.offset) {
            rq::put32(bytes.data(), rq::notify_window,
                      options.no_window ? 0 : options.window_field.value_or(notify_window()));
            rq::put32(bytes.data(), rq::reply_channel, options.no_reply ? 0 : options.reply_field.value_or(reply_read));
        }
    }
    uint32_t request_read = 0, request_write = 0;
    void* data = nullptr;
    if (options.raw_block) {
        EXPECT_EQ(ALLOCSHAREDMEM(&request_read, &request_write, &data, 0), 0);
        // Only the channel is wanted here. The allocated block is freed and the raw bytes go
        // straight to the write handle, so no valid header is put in front of them.
        win32::GlobalFree(routines::channel_block::header_of(data));
        win32::DWORD written = 0;
        win32::WriteFile(request_write, options.raw_block->data(),
                         static_cast<win32::DWORD>(options.raw_block->size()), &written, nullptr);
    } else {
        EXPECT_EQ(ALLOCSHAREDMEM(&request_read, &request_write, &data,
                                 static_cast<int32_t>(bytes.size())), 0);
        // An empty vector may have a null data pointer, which memcpy must not be given even for a
        // length of 0.
        if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
        EXPECT_EQ(WRITESHAREDMEM(request_write, data), 0);
    }
    run_wexec(options.command_line.value_or(ten_digits(request_read)), out);
    win32::CloseHandle(request_read);
    win32::CloseHandle(request_write);
    if (options.report) {
        take_completion(out);
        // The reply block is back in its channel only when the completion
        // message says so, or when the launcher was not to touch it (or was
        // pointed at another channel).
        if (out.completion || options.no_window || options.no_reply || options.reply_field) {
            uint32_t write_handle = 0;
            void* reply = nullptr;
            if (REGAINSHAREDMEM(reply_read, &write_handle, &reply) == 0) {
                const uint8_t* header = routines::channel_block::header_of(reply);
                // Copied with the header, so reply_data has to skip it.
                out.reply.assign(header, header + routines::channel_block::total_length(header));
                // The allocation begins at the header, not at the data pointer REGAINSHAREDMEM
                // hands out, so the header is what gets freed.
                win32::GlobalFree(const_cast<uint8_t*>(header));
            }
        }
        win32::CloseHandle(reply_read);
        win32::CloseHandle(reply_write);
    }
    out.log = read_log();
    return out;
}

// No channels are made here, so `completion`, `reply` and `reply_channel` keep their initial
// values.
Outcome launch_with_command_line(const std::string& command_line) {
    prepare_environment();
    Outcome out;
    run_wexec(command_line, out);
    out.log = read_log();
    return out;
}

}  // namespace launch_test
