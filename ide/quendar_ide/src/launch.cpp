// One launch: reply channel, request channel, notify window, the launcher
// process, the wait for its completion message or its end, the reply.
#include <quendar_ide/launch.h>
#include <quendar_ide/notify_window.h>
#include <quendar_ide/request.h>

#include "channel.h"
#include "output_pipe.h"
#include "process.h"

#include <launcher/request_block.h>
#include <win32/kernel.h>
#include <win32/user.h>

#include <algorithm>
#include <optional>
#include <signal.h>
#include <tuple>

namespace quendar_ide {
namespace {

using Failure = Result<LaunchOutcome>;
namespace reply_block = launcher::reply_block;

// Takes the messages waiting in this thread's queue; the completion message
// to `window` is kept, any other is dispatched.
void take_messages(win32::HWND window, std::optional<Completion>& completion) {
    win32::MSG msg{};
    while (win32::PeekMessageA(&msg, 0, 0, 0, win32::PM_REMOVE)) {
        if (msg.hwnd == window && msg.message == completion_message && !completion) {
            completion = Completion{msg.message, msg.wParam, msg.lParam};
        } else {
            win32::DispatchMessageA(&msg);
        }
    }
}

// Empty when `window` is one of this thread's, whose queue the launch
// reads; else why it cannot take the launch's completion message.
std::string notify_window_refusal(win32::HWND window) {
    win32::DWORD process = 0;
    win32::DWORD thread = win32::GetWindowThreadProcessId(window, &process);
    if (thread != 0 && thread == win32::GetCurrentThreadId() && process == win32::GetCurrentProcessId()) return {};
    return "the notify window " + std::to_string(window) + " is not a window of the launching thread";
}

// The launcher, and with it the commands it started when it leads a group.
struct Target {
    const LauncherProcess& launcher;
    bool group;
    int stop_requests = 0;

    void signal(int number) const {
        if (group) {
            ::kill(-static_cast<pid_t>(launcher.id), number);
        } else {
            launcher.signal(number);
        }
    }
};

// Each byte on the cancel pipe is one request to stop the launcher: the first
// asks it to end, later ones kill it.
void cancel_launcher(win32::HANDLE cancel, Target& target) {
    char byte;
    win32::DWORD got = 0;
    if (!win32::ReadFile(cancel, &byte, 1, &got, nullptr) || got == 0) return;
    target.signal(target.stop_requests++ == 0 ? SIGTERM : SIGKILL);
}

// Ends a launcher that has not been given its request, and reaps it.
void stop_launcher(const Target& target) {
    target.signal(SIGKILL);
    win32::WaitForSingleObject(target.launcher.waitable(), win32::INFINITE);
}

// The launcher's standard output and error, each read while we wait.
struct Outputs {
    std::optional<OutputPipe> out;
    std::optional<OutputPipe> err;

    void for_each(auto&& act) {
        if (out) act(*out);
        if (err) act(*err);
    }
};

// A pipe for one of the launcher's standard handles: the read end stays ours,
// an inheritable copy of the write end is the launcher's.
struct LauncherPipe {
    Handle read;
    Handle write;

    static Result<LauncherPipe> create(const char* name) {
        win32::HANDLE r = 0, w = 0;
        if (!win32::CreatePipe(&r, &w, nullptr, 0)) {
            return Result<LauncherPipe>::failure(std::string("cannot create the ") + name +
                                                 " pipe: " +
                                                 win32::error_text(win32::GetLastError()));
        }
        LauncherPipe pipe{Handle(r), Handle()};
        Handle plain_write(w);
        win32::HANDLE inheritable = 0;
        if (!win32::DuplicateHandle(win32::GetCurrentProcess(), w, win32::GetCurrentProcess(),
                                    &inheritable, 0, win32::TRUE,
                                    win32::DUPLICATE_SAME_ACCESS)) {
            return Result<LauncherPipe>::failure(std::string("cannot make the ") + name +
                                                 " pipe inheritable: " +
                                                 win32::error_text(win32::GetLastError()));
        }
        pipe.write = Handle(inheritable);
        return pipe;
    }
};

// Waits until the launcher ends or, while `window` is not 0, until the
// completion message comes, whichever is first; true when the launcher has
// ended. Meanwhile it reads the launcher's output and passes stop requests
// on. A completion message that arrived just before the end is still taken.
bool wait_for_launcher(Target& target, win32::HWND window, win32::HANDLE cancel,
                       Outputs& outputs, std::optional<Completion>& completion) {
    constexpr win32::DWORD none = ~win32::DWORD{0};
    const LauncherProcess& launcher = target.launcher;
    for (;;) {
        // The process first, so that its end wins; the cancel pipe before the
        // output, so that a flood of output never keeps a stop request waiting.
        win32::HANDLE handles[4] = {launcher.waitable()};
        OutputPipe* readers[4] = {};
        win32::DWORD count = 1;
        win32::DWORD cancel_index = none;
        if (cancel != 0) handles[cancel_index = count++] = cancel;
        outputs.for_each([&](OutputPipe& pipe) {
            if (pipe.handle() == 0) return;
            readers[count] = &pipe;
            handles[count++] = pipe.handle();
        });

        bool want_messages = window != 0 && !completion;
        win32::DWORD woke = win32::MsgWaitForMultipleObjects(
            count, handles, win32::FALSE, win32::INFINITE, want_messages ? win32::QS_ALLINPUT : 0);
        if (want_messages) take_messages(window, completion);
        if (woke == win32::WAIT_OBJECT_0) return true;
        if (woke == win32::WAIT_FAILED) {
            // Nothing can be watched any more: a launcher that writes then
            // fails instead of blocking on a pipe that nobody reads.
            outputs.for_each([](OutputPipe& pipe) { pipe.close(); });
            win32::WaitForSingleObject(launcher.waitable(), win32::INFINITE);
            return true;
        }
        if (want_messages && completion) return false;
        win32::DWORD index = woke - win32::WAIT_OBJECT_0;
        if (index == cancel_index) {
            cancel_launcher(cancel, target);
        } else if (index < count && readers[index] != nullptr) {
            readers[index]->read_some();
        }
    }
}

}  // namespace

Result<LaunchOutcome> launch(const LaunchSpec& spec) {
    if (spec.reply_size > max_reply_size) {
        return Failure::failure("reply size " + std::to_string(spec.reply_size) +
                                " does not fit a pipe's buffer (at most " +
                                std::to_string(max_reply_size) + ")");
    }

    if (spec.report && spec.notify_window != 0) {
        if (std::string why = notify_window_refusal(spec.notify_window); !why.empty()) return Failure::failure(why);
    }

    std::optional<Channel> reply;
    if (spec.report) {
        auto channel = Channel::create(spec.reply_size);
        if (!channel) return Failure::failure("reply channel: " + channel.error());
        reply.emplace(std::move(*channel));
        std::ranges::fill(reply->data(), uint8_t{0});
        reply->post();
    }

    auto request = Channel::create(spec.raw ? 0 : static_cast<uint32_t>(spec.request.size()));
    if (!request) return Failure::failure("request channel: " + request.error());
    // A raw block's header names no handle that the launcher may close, so
    // the launcher need not hold the write end: without it, it sees the end
    // of what was written instead of waiting 2 s for more. An empty one posts
    // nothing, and the launcher waits as it does for an IDE that has not
    // posted yet.
    if (spec.raw && !spec.request.empty() && !request->keep_write_end_from_children()) {
        return Failure::failure(std::string("request channel: ") +
                                win32::error_text(win32::GetLastError()));
    }
    if (!spec.raw) std::ranges::copy(spec.request, request->data().begin());

    LaunchOutcome outcome;
    OutputPipe::Sink to_output = spec.on_output;
    if (!to_output && spec.capture_output) {
        to_output = [&outcome](std::string_view bytes) { outcome.output.append(bytes); };
    }
    std::optional<LauncherPipe> output_pipe, error_pipe;
    for (auto [wanted, pipe, name] : {std::tuple{bool(to_output), &output_pipe, "output"},
                                      std::tuple{bool(spec.on_error_output), &error_pipe, "error"}}) {
        if (!wanted) continue;
        auto created = LauncherPipe::create(name);
        if (!created) return Failure::failure(created.error());
        pipe->emplace(std::move(*created));
    }

    // A warm launch starts in a process that exists already and reads its
    // request at once: the window is made and the request posted first, so
    // that it never waits for them. (A block is posted while nobody reads
    // its pipe: the pipe holds all of it.) A raw block may not fit.
    const bool post_first = spec.warm && !spec.raw;
    // The notify window, the caller's or one made for this launch, named in
    // the request; empty, or why it cannot be used.
    std::optional<NotifyWindow> own_window;
    win32::HWND window = 0;
    auto make_window = [&]() -> std::string {
        if (spec.notify_window != 0) {
            window = spec.notify_window;
            // A completion message an earlier launch left unread is not
            // this launch's: it takes only its own launcher's.
            win32::MSG msg{};
            while (win32::PeekMessageA(&msg, window, completion_message, completion_message, win32::PM_REMOVE)) {
            }
        } else {
            auto created = NotifyWindow::create();
            if (!created) return created.error();
            own_window.emplace(std::move(*created));
            window = own_window->handle();
        }
        if (!spec.raw) set_report_fields(request->data(), window, reply->read_handle());
        return {};
    };
    if (post_first) {
        if (spec.report) {
            if (std::string why = make_window(); !why.empty()) return Failure::failure(why);
        }
        request->post();
    }

    LauncherSettings settings{.input = spec.input,
                              .output = output_pipe ? output_pipe->write.get() : 0,
                              .error = error_pipe ? error_pipe->write.get() : 0,
                              .directory = spec.directory,
                              .environment = spec.environment,
                              .own_group = spec.own_group};
    bool may_start_otherwise = true;
    auto launcher = spec.warm ? start_warm_launcher(request->read_handle(), settings, may_start_otherwise)
                              : Result<LauncherProcess>::failure({});
    outcome.warm = launcher.ok();
    // A launcher the server may have started would take the request block.
    if (!launcher && !may_start_otherwise) return Failure::failure(launcher.error());
    if (!launcher) {
        outcome.warm_fallback = launcher.error();
        launcher = start_launcher(spec.launcher, request->read_handle(), settings);
    }
    if (!launcher) return Failure::failure(launcher.error());
    Target target{*launcher, spec.own_group};
    Outputs outputs;
    if (output_pipe) {
        output_pipe->write.reset();
        outputs.out.emplace(std::move(output_pipe->read), std::move(to_output));
    }
    if (error_pipe) {
        error_pipe->write.reset();
        outputs.err.emplace(std::move(error_pipe->read), spec.on_error_output);
    }
    if (spec.on_started) spec.on_started(launcher->id);

    // The window is made while the launcher starts up: the launcher learns
    // of it only from the request, which is posted once the window is there.
    if (spec.report && !post_first) {
        if (std::string why = make_window(); !why.empty()) {
            // It waits for a request that will never come.
            stop_launcher(target);
            return Failure::failure(why);
        }
    }

    // The launcher holds its own copies now. Ours of the request's read end
    // would keep a post waiting for ever if the launcher died before reading
    // it; ours of the reply's write end would keep a take of the reply waiting
    // for a block that never comes.
    request->close_read();
    if (reply) reply->close_write();
    if (spec.raw) {
        request->post_raw(spec.request);
    } else if (!post_first) {
        request->post();
    }
    request->close_write();

    bool ended = wait_for_launcher(target, window, spec.cancel, outputs, outcome.completion);
    // A window made for this launch has done its work once the completion
    // message is in: it leaves the desktop while the launcher ends, not after.
    own_window.reset();
    // What the launcher wrote before it posted the completion message is in
    // the pipes by now: it goes out first.
    if (ended) {
        outputs.for_each([](OutputPipe& pipe) { pipe.drain(); });
    } else {
        outputs.for_each([](OutputPipe& pipe) { pipe.read_ready(); });
    }
    if (outcome.completion && spec.on_completion) spec.on_completion(*outcome.completion);
    if (!ended) {
        wait_for_launcher(target, 0, spec.cancel, outputs, outcome.completion);
        outputs.for_each([](OutputPipe& pipe) { pipe.drain(); });
    }
    // A stopped launch leaves nothing of its group behind.
    if (target.group && target.stop_requests > 0) target.signal(SIGKILL);
    outcome.signal = launcher->ending_signal();
    outcome.exit_code = launcher->exit_code();

    // The block is taken only after the launcher's end, and only when the
    // launcher said it is there and the pipe has something: a completion
    // message sent early (by a program in the launcher, say) would otherwise
    // take our own block back before the launcher could, or leave us waiting.
    if (outcome.completion && reply &&
        win32::WaitForSingleObject(reply->read_handle(), 0) == win32::WAIT_OBJECT_0) {
        auto data = reply->take();
        if (data) {
            if (data->size() >= reply_block::min_size) {
                outcome.return_code = reply_block::get_return_code(data->data());
            }
            outcome.reply = std::move(*data);
        }
    }
    return outcome;
}

}  // namespace quendar_ide
