// A forked child of the server becoming the launch a request asks for.
#pragma once

#include "code_pages.h"
#include "preload.h"
#include "request.h"

#include <rts/rts.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <vector>

namespace warm {

// A process's resource limits, as getrlimit gives them.
struct ResourceLimits {
    rlimit values[RLIM_NLIMITS];
    bool known[RLIM_NLIMITS];
    static ResourceLimits now();
};

// Why the server, whose limits are `server`, cannot give a launch the
// resource limits it asks for (an unprivileged process cannot raise a hard
// limit), or empty.
std::string limits_refusal(const Request& request, const ResourceLimits& server);

// The signal dispositions of the server as its start-up left them, before
// it began to serve.
struct StartSignals {
    struct sigaction actions[NSIG];
    static StartSignals now();
};

// In the child, the only thread: ends with the server (whose id is
// `server`), takes the request's descriptors to their numbers and closes
// every other, takes its directory, umask, limits, environment and process
// group, the signal dispositions of a freshly started launcher (those of
// `at_start`, with nothing ignored) and a fresh handle table, and runs `main_entry` with the request's command line as
// the main program of the run. Never returns; a launch that cannot be set
// up says why on its standard error and exits with 125.
[[noreturn]] void become_launch(Request& request, pid_t server, const StartSignals& at_start,
                                const std::vector<Preloaded>& preloaded, rts::MainEntry main_entry);

// The name a child forked before its request bears while it waits, so that
// it is told from the launches.
constexpr const char* spare_name = "spare launch";

// In a child forked before its request came: makes the server's `pages`
// its own while it waits for the request the server passes on over `link`,
// and becomes that launch, under the server's `name` again; exits quietly
// when the server closes `link` without one.
[[noreturn]] void wait_for_request(int link, const char* name, const PagesAhead& pages, pid_t server,
                                   const StartSignals& at_start, const std::vector<Preloaded>& preloaded,
                                   rts::MainEntry main_entry);

}  // namespace warm
