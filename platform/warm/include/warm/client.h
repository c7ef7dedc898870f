// The client side of the launch server: a launch started by a running
// server on behalf of this process, seen as a process of its own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace warm {

// The socket the launch server of the current desktop listens on (the
// desktop named by the environment, as for windows); empty, with the reason
// in `why_not`, when the desktop is refused.
std::string server_socket_path(std::string& why_not);

// A launch that a server has started. Its socket becomes readable when the
// launch has ended or the server has gone.
class Launch {
public:
    Launch(int socket, int pidfd, pid_t id);
    Launch(Launch&& other) noexcept;
    Launch& operator=(Launch&& other) noexcept;
    ~Launch();

    int socket() const { return socket_; }
    pid_t id() const { return id_; }
    // Sends signal `number` to the launch; false when it has gone.
    bool signal(int number) const;
    // The signal that ended the launch, or 0 when it exited by itself; once
    // it has ended (waits as exit_code does).
    int ending_signal();
    // The launch's exit code once it has ended (128 + N after signal N):
    // waits until the server reports it. A server that went before it could
    // report has ended the launch too: then, once the launch has gone (a
    // bounded wait), 128 + SIGKILL.
    int exit_code();

private:
    int socket_;
    int pidfd_;
    pid_t id_;
    void take_end();
    std::optional<int> status_;  // the wait status once the end is known
};

// What the launch is given, as CreateProcessA with inheritance would give
// it: these standard descriptors at 0, 1 and 2 (one that is not open gives
// /dev/null), every inheritable handle of this process at its own number,
// this process's umask and resource limits, the working directory and
// environment given (else this process's), this process's process group or
// one of its own, and `command_line` as the text after the program name.
struct StartRequest {
    int standard[3] = {0, 1, 2};
    std::string command_line;
    std::string directory;                                // empty: ours
    std::optional<std::vector<std::string>> environment;  // NAME=value; none: ours
    bool own_group = false;                               // leads a process group of its own
};

// Asks the server at `socket_path` to start a launch. Nothing, with the
// reason in `why_not`, when there is no server, it is not this user's, it
// refuses the request, or it does not answer within a few seconds. Then
// `may_start_otherwise` says whether the launch may be started another way:
// false when the server took the request and gave no answer (it may have
// started the launch, which would then take the request channel's block).
std::optional<Launch> start(const std::string& socket_path, const StartRequest& request,
                            std::string& why_not, bool& may_start_otherwise);

}  // namespace warm
