// One launch as an IDE makes it: channels, notify window, the launcher
// process, the wait for its completion message or its end, the reply.
#pragma once

#include <quendar_ide/result.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendar_ide {

// The completion message number the launcher posts to the notify window.
inline constexpr uint32_t completion_message = 0x2001;

// The largest reply data area: the launcher posts the reply back while nobody
// reads the pipe, so the whole block must fit the pipe, which is asked for
// the block's size; no more than the system's default size is asked.
inline constexpr uint32_t max_reply_size = 65536 - 8;

// The completion message as the notify window received it: message 0x2001,
// wParam 0, lParam the reply channel's read handle.
struct Completion {
    uint32_t message = 0;
    uint64_t wparam = 0;
    int64_t lparam = 0;
};

// What to launch and how: the launcher, the request, and what to take back.
struct LaunchSpec {
    std::string launcher;            // path of the launcher executable
    std::vector<uint8_t> request;    // the request channel block's data area
    bool report = true;              // notify window and reply channel into bytes 520-527
    // The window that gets the completion message when `report` is set: one
    // of the calling thread's, kept for many launches as an IDE keeps its
    // window; 0 for a window made for this launch alone.
    uint32_t notify_window = 0;
    bool raw = false;                // `request` is the whole block, header included
    uint32_t reply_size = 8;         // data size of the reply block
    bool capture_output = false;     // read the launcher's standard output into `output`
    // A pipe's read end, or 0. Each byte written to it asks to stop the
    // launcher: the first one asks it to end (SIGTERM), later ones kill it.
    uint32_t cancel = 0;

    // Where the launcher runs: its standard input (0: ours), its working
    // directory (empty: ours), its whole environment as NAME=value entries
    // (none: ours).
    uint32_t input = 0;
    std::string directory;
    std::optional<std::vector<std::string>> environment;
    // The launcher leads a process group of its own, and stop requests go to
    // the whole group, so that the commands it started end with it. Only for
    // a launcher that does not read a terminal: a background group that
    // reads one is stopped.
    bool own_group = false;

    // Called as things happen, on the caller's thread: the launcher's
    // process id once it runs; its standard output and error as they arrive,
    // in pieces cut anywhere (output given to `on_output` is not captured;
    // without `on_error_output` the launcher writes to our standard error);
    // the completion message when it comes, after the output written before
    // it.
    std::function<void(uint32_t pid)> on_started;
    std::function<void(std::string_view bytes)> on_output;
    std::function<void(std::string_view bytes)> on_error_output;
    std::function<void(const Completion&)> on_completion;

    // Start the launcher through the desktop's launch server (wexec
    // --serve), whose executable is then the launcher; started as usual
    // from `launcher` when no server runs or it refuses. A server that took
    // the request without answering fails the launch: it may have started
    // the launcher.
    bool warm = false;
};

// How a launch ended: the launcher's exit, and what came back from it.
struct LaunchOutcome {
    int exit_code = 0;                          // the launcher's exit code (128 + N after signal N)
    int signal = 0;                             // N when signal N ended the launcher, else 0
    std::optional<Completion> completion;       // the completion message, when it came
    std::optional<std::vector<uint8_t>> reply;  // the reply block's data area, when taken back
    std::optional<int32_t> return_code;         // big-endian at reply offset 4, when present
    std::string output;                         // the launcher's standard output, when captured
    bool warm = false;                          // the launch server started the launcher
    std::string warm_fallback;                  // why a warm launch was started as usual

    // The code a command-line caller ends with: the return code from the
    // reply when there is one, else the launcher's exit code.
    int final_code() const { return return_code ? *return_code : exit_code; }
};

// Runs one launch to its end. Fails (naming what failed) only when the launch
// could not be set up or the launcher could not be started; a launcher that
// dies is an outcome, never a hang.
Result<LaunchOutcome> launch(const LaunchSpec& spec);

}  // namespace quendar_ide
