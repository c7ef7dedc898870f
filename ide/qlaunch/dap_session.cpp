// The adapter's requests, responses and events.
#include "dap_session.h"

#include "dap_channel.h"
#include "dap_launch.h"
#include "stop.h"

#include <quendar_ide/json.h>
#include <quendar_ide/lines.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <thread>

namespace qlaunch {
namespace {

using dap::Json;
using Clock = std::chrono::steady_clock;

// The text of `message[key]`, or "" when it is not a string: a client's
// message is read without ever throwing.
std::string text_of(const Json& message, const char* key) {
    // The tests run in this order because indexing a const Json needs an object that has the key.
    if (!message.is_object() || !message.contains(key) || !message[key].is_string()) return "";
    return message[key].get<std::string>();
}

// 0 stands for a missing or unusable number, so that even a malformed message can be answered.
int64_t seq_of(const Json& message) {
    if (!message.is_object() || !message.contains("seq") || !message["seq"].is_number_integer()) return 0;
    return message["seq"].get<int64_t>();
}

// How long a launcher asked to end by `terminate` has before it is killed.
constexpr auto terminate_grace = std::chrono::seconds(2);

// Two threads work on a session. The main thread reads and answers requests in run(); the launch
// thread, in run_launch(), sends the program's output and end. They share writer_, which locks
// itself, and the two atomic flags. The remaining state that changes, kill_at_ among it, belongs
// to the main thread.
class Session {
public:
    explicit Session(std::string launcher) : launcher_(std::move(launcher)) {}
    // The launch thread uses this object, and destroying a std::thread that is still joinable ends
    // the process, so it must be joined first.
    ~Session() { stop_and_wait(); }

    int run();

private:
    void handle(const Json& request);
    void initialize(const Json& request);
    void launch(const Json& request);
    void terminate(const Json& request);
    void run_launch(quendar_ide::LaunchSpec spec, Json request);

    void respond(const Json& request, Json body = Json::object());
    void refuse(const Json& request, const std::string& message);
    void event(const char* name, Json body);
    void output(const char* category, std::string_view text);
    static Json output_event(const char* category, std::string_view line);
    // Kills a running launch with everything it started, and waits for it.
    void stop_and_wait();

    std::string launcher_;
    dap::FrameWriter writer_{STDOUT_FILENO};
    bool initialized_ = false;
    // Stays true after a launch that ran, which is how a second one is refused. Only a launch that
    // could not start sets it back.
    std::atomic<bool> launched_ = false;
    // Set by the main thread before the launch thread exists and cleared by the launch thread.
    std::atomic<bool> running_ = false;
    std::thread launch_thread_;
    std::optional<Clock::time_point> kill_at_;  // a terminate's grace ends
    // Filled in by run() before the first request is read, since launch() hands it on as the
    // cancel handle.
    win32::HANDLE stop_pipe_ = 0;
};

void Session::respond(const Json& request, Json body) {
    // The 0 is a placeholder that the writer replaces. It is listed first because ordered_json
    // keeps the order of insertion.
    writer_.send(Json{{"seq", 0},
                      {"type", "response"},
                      {"request_seq", seq_of(request)},
                      {"success", true},
                      {"command", text_of(request, "command")},
                      {"body", std::move(body)}});
}

// The text goes in twice: "message" is the short form, and the error object with showUser asks the
// client to show it to the user.
void Session::refuse(const Json& request, const std::string& message) {
    writer_.send(Json{{"seq", 0},
                      {"type", "response"},
                      {"request_seq", seq_of(request)},
                      {"success", false},
                      {"command", text_of(request, "command")},
                      {"message", message},
                      {"body", {{"error", {{"id", 1}, {"format", message}, {"showUser", true}}}}}});
}

Json event_message(const char* name, Json body) {
    return Json{{"seq", 0}, {"type", "event"}, {"event", name}, {"body", std::move(body)}};
}

void Session::event(const char* name, Json body) { writer_.send(event_message(name, std::move(body))); }

// Takes a line without its line end and puts one back. The conversion comes first because JSON
// strings must be UTF-8.
Json Session::output_event(const char* category, std::string_view line) {
    return event_message("output",
                         {{"category", category}, {"output", quendar_ide::utf8_text(line) + "\n"}});
}

void Session::output(const char* category, std::string_view line) {
    writer_.send(output_event(category, line));
}

void Session::initialize(const Json& request) {
    if (initialized_) return refuse(request, "initialize came twice");
    initialized_ = true;
    // The response has to go out before the "initialized" event below. Though configurationDone is
    // announced, a launch does not wait for it.
    respond(request, {{"supportsConfigurationDoneRequest", true},
                      {"supportsTerminateRequest", true},
                      {"supportsFunctionBreakpoints", false},
                      {"supportsConditionalBreakpoints", false},
                      {"supportsEvaluateForHovers", false},
                      {"supportsRestartRequest", false},
                      {"supportTerminateDebuggee", true}});
    event("initialized", Json::object());
}

// Checks everything on the main thread before changing any state, so a refused launch leaves the
// session free for another. Success is not answered here: run_launch responds once the launcher
// has started.
void Session::launch(const Json& request) {
    if (!initialized_) return refuse(request, "launch before initialize");
    if (launched_) return refuse(request, "a launch was made already: one launch per session");
    const Json arguments_given =
        request.contains("arguments") ? request["arguments"] : Json::object();
    auto arguments = dap::launch_arguments(arguments_given, launcher_);
    if (!arguments) return refuse(request, "cannot launch: " + arguments.error());
    quendar_ide::LaunchSpec spec = std::move(arguments->spec);
    // The protocol is on our standard input: the program reads a file or
    // nothing.
    std::string input = arguments->input_file.value_or("/dev/null");
    // A relative file counts from the launch's directory: "in.txt" with cwd "/work" opens
    // "/work/in.txt". The first character exists, because an empty name was never stored.
    if (input[0] != '/' && !spec.directory.empty()) input = spec.directory + "/" + input;
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return refuse(request, "cannot launch: cannot open " + input + ": " + std::strerror(errno));
    // From here the descriptor belongs to the launch; run_launch closes it. No refusal may be
    // added below without closing it.
    spec.input = static_cast<uint32_t>(fd);
    spec.cancel = stop_pipe_;
    spec.own_group = true;
    // A launch that could not start has ended its thread.
    if (launch_thread_.joinable()) launch_thread_.join();
    // Both flags are set before the thread is created. A launch that fails at once clears them,
    // and setting them later would undo that.
    launched_ = true;
    running_ = true;
    // Stop signals are for the main thread, whose wait for the client they
    // must break; the launch thread inherits the mask.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    // The thread gets its own copy of the request, since the one in run() is gone after the
    // current turn of the loop.
    launch_thread_ = std::thread(&Session::run_launch, this, std::move(spec), request);
    // Puts the earlier mask back rather than unblocking, so signals that were blocked before stay
    // blocked.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// Runs on the launch thread for the whole life of the program. The callbacks refer to locals of
// this function, so they are valid only until it returns.
void Session::run_launch(quendar_ide::LaunchSpec spec, Json request) {
    // The lines of each piece read go out in one write.
    std::vector<Json> lines;
    // Each stream has its own splitter, so an unfinished line of one is not joined to bytes of the
    // other.
    quendar_ide::LineSplitter out([&](std::string_view line) { lines.push_back(output_event("stdout", line)); });
    quendar_ide::LineSplitter err([&](std::string_view line) { lines.push_back(output_event("stderr", line)); });
    auto send_lines = [&] {
        if (!lines.empty()) writer_.send(lines);
        // Sent messages must go, or the next piece would send them again under new numbers.
        lines.clear();
    };
    spec.on_output = [&](std::string_view bytes) {
        out.add(bytes);
        send_lines();
    };
    spec.on_error_output = [&](std::string_view bytes) {
        err.add(bytes);
        send_lines();
    };
    bool responded = false;
    // Success is reported only once there is a process. From then on the request is answered, and
    // responded makes a later failure take another way.
    spec.on_started = [&](uint32_t pid) {
        respond(request);
        responded = true;
        event("process", {{"name", text_of(request["arguments"], "program")},
                          {"systemProcessId", pid},
                          {"isLocalProcess", true},
                          {"startMethod", "launch"}});
    };
    auto outcome = quendar_ide::launch(spec);
    ::close(static_cast<int>(spec.input));
    // Finishing the splitters here puts what they still hold ahead of the "exited" event.
    out.finish();
    err.finish();
    send_lines();
    if (!outcome) {
        if (!responded) {
            // Free for another launch before the client hears of this one's
            // failure: it may ask again at once.
            launched_ = false;
            running_ = false;
            refuse(request, "cannot launch: " + outcome.error());
            return;
        }
        // The request already has its response, so the failure is shown as output. There is no
        // exit code to report, and only "terminated" follows.
        output("stderr", "qlaunch: " + outcome.error());
    } else {
        // The protocol's exit code is unsigned: a 32-bit return code modulo
        // 2^32; the exact code goes in the body beside it.
        const int64_t code = outcome->return_code ? *outcome->return_code : outcome->exit_code;
        // A return code of -1 gives exitCode 4294967295 and returnCode -1. Without a return code,
        // exitCode is the launcher's own and returnCode stays null.
        Json body{{"exitCode", static_cast<uint32_t>(code)},
                  {"returnCode", nullptr},
                  {"launcherExitCode", outcome->exit_code}};
        if (outcome->return_code) body["returnCode"] = *outcome->return_code;
        event("exited", std::move(body));
    }
    // Sent after a normal end and after a late failure alike, since it tells the client that the
    // session's program is over.
    event("terminated", Json::object());
    // Cleared after the last event; from here terminate and stop_and_wait send no more stop
    // requests.
    running_ = false;
}

void Session::terminate(const Json& request) {
    // A repeated terminate within the grace must not ask again, because a second stop request
    // kills the group at once.
    if (running_ && !kill_at_) {
        request_stop();
        kill_at_ = Clock::now() + terminate_grace;
    }
    // Answers at once without waiting for the program; its end is told later by the "terminated"
    // event.
    respond(request);
}

// Used by disconnect and by the destructor. A second call does nothing more, because the thread is
// no longer joinable after the first.
void Session::stop_and_wait() {
    if (running_) {
        // The first asks the launcher to end, the second kills its group.
        request_stop();
        request_stop();
    }
    if (launch_thread_.joinable()) launch_thread_.join();
}

void Session::handle(const Json& request) {
    // text_of gives "" for a value that is no object, so the first test also guards the contains
    // and index calls after it.
    if (text_of(request, "type") != "request" || text_of(request, "command").empty() ||
        !request.contains("seq") || !request["seq"].is_number_integer()) {
        return refuse(request, "not a request: a request is an object with \"type\": \"request\", "
                               "an integer \"seq\" and a \"command\"");
    }
    const std::string command = request["command"];
    if (command == "initialize") return initialize(request);
    // Requests other than initialize stop here until it has come.
    if (!initialized_) return refuse(request, command + " before initialize");
    if (command == "launch") return launch(request);
    if (command == "configurationDone") return respond(request);
    if (command == "terminate") return terminate(request);
    // Editors ask these of every adapter: no breakpoint is ever verified,
    // there are no exception filters and no threads to show.
    if (command == "setBreakpoints") {
        // The answer needs one entry for each breakpoint asked for, in the same order: three asked
        // for give three unverified ones.
        Json breakpoints = Json::array();
        const Json arguments = request.contains("arguments") ? request["arguments"] : Json::object();
        if (arguments.is_object() && arguments.contains("breakpoints") &&
            arguments["breakpoints"].is_array()) {
            for (size_t i = 0; i < arguments["breakpoints"].size(); ++i) {
                breakpoints.push_back({{"verified", false}, {"message", "no debugging: programs run to their end"}});
            }
        }
        return respond(request, {{"breakpoints", std::move(breakpoints)}});
    }
    if (command == "setExceptionBreakpoints") return respond(request);
    if (command == "threads") return respond(request, {{"threads", Json::array()}});
    // An unknown request is answered too, so the client is not left waiting.
    refuse(request, "unsupported request: " + command);
}

// Returns 0 after a disconnect or a stop signal and 1 when the client closes its end without one.
// Bad frames and bad JSON are reported and the loop goes on.
int Session::run() {
    // A client that has gone makes writes fail; it must not end us before
    // the launch is stopped.
    std::signal(SIGPIPE, SIG_IGN);
    stop_pipe_ = install_stop_signals();
    dap::FrameReader reader(STDIN_FILENO);
    for (;;) {
        // Worked out anew on each turn: without a pending kill the wait has no limit, with 1500 ms
        // of grace left it is 1500, and past the deadline it is 0.
        int timeout = -1;
        if (kill_at_) {
            timeout = static_cast<int>(std::max<int64_t>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(*kill_at_ - Clock::now()).count()));
        }
        dap::FrameReader::Frame frame = reader.next(timeout);
        if (stop_signalled()) return 0;  // the destructor stops the launch
        // Tested after every wait, whatever came, so a client that keeps sending cannot put the
        // kill off. Resetting kill_at_ makes the next wait unlimited again.
        if (kill_at_ && Clock::now() >= *kill_at_) {
            if (running_) request_stop();
            kill_at_.reset();
        }
        switch (frame.status) {
        case dap::FrameReader::Status::idle:
            continue;
        case dap::FrameReader::Status::end:
            return 1;
        case dap::FrameReader::Status::bad:
            output("stderr", "qlaunch: " + frame.problem);
            continue;
        case dap::FrameReader::Status::message:
            break;
        }
        // With exceptions turned off, text that is not JSON gives a discarded value instead of a
        // throw.
        const Json request = Json::parse(frame.body, nullptr, false);
        if (request.is_discarded()) {
            output("stderr", "qlaunch: a message that is not JSON: " + frame.body.substr(0, 80));
            continue;
        }
        // Handled here because it ends the loop. The launch thread is joined before the answer, so
        // its last events reach the client ahead of the response.
        if (text_of(request, "type") == "request" && text_of(request, "command") == "disconnect") {
            stop_and_wait();
            respond(request);
            return 0;
        }
        handle(request);
    }
}

}  // namespace

// The temporary lives until run() has given its result. Its destructor then stops a launch still
// running before this function returns.
int serve_dap(const std::string& launcher) { return Session(launcher).run(); }

}  // namespace qlaunch
