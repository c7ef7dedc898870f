// The launch in a forked child of the server. The server has one thread, so
// the child may call anything; what it must do is leave nothing of the
// server behind that a launcher started by exec would not have.
#include "child.h"

#include "memory_keeper.h"

#include <win32/handoff.h>
#include <win32/kernel.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace warm {
namespace {

constexpr int setup_failed = 125;

[[noreturn]] void fail(const char* what) {
    dprintf(2, "wexec: the warm launch cannot be set up: %s: %s\n", what, std::strerror(errno));
    ::_exit(setup_failed);
}

// Puts each descriptor at its number and closes every other descriptor of
// the process. The sources are first copied above every target and every
// descriptor the server had, so that no placement overwrites a source.
// Returns the working directory's descriptor, still to be closed.
int place_descriptors(Request& request) {
    int base = 3;
    for (int target : request.targets) base = std::max(base, target + 1);
    for (const Fd& fd : request.descriptors) base = std::max(base, fd.get() + 1);
    std::vector<int> high;
    for (const Fd& fd : request.descriptors) {
        int copy = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, base);
        if (copy < 0) fail("copying a descriptor");
        high.push_back(copy);
    }
    for (Fd& fd : request.descriptors) fd.release();  // closed below, with the rest
    std::vector<int> kept = high;
    std::sort(kept.begin(), kept.end());
    unsigned from = 0;
    for (int fd : kept) {
        if (static_cast<unsigned>(fd) > from) ::close_range(from, static_cast<unsigned>(fd) - 1, 0);
        from = static_cast<unsigned>(fd) + 1;
    }
    ::close_range(from, UINT_MAX, 0);
    // dup2 leaves the new descriptor without close-on-exec, as exec leaves
    // an inherited one; the handle table then marks it so.
    for (size_t i = 0; i < request.targets.size(); ++i) {
        if (::dup2(high[i + 1], request.targets[i]) < 0) fail("placing a descriptor");
    }
    for (size_t i = 1; i < high.size(); ++i) ::close(high[i]);
    return high[0];
}

// The launch's environment, kept for the life of the process as an
// environment is.
std::string* environment_block;
std::vector<char*>* environment_entries;

void take_environment(Request& request) {
    environment_block = new std::string(std::move(request.environment));
    environment_entries = new std::vector<char*>;
    std::string& block = *environment_block;
    for (size_t at = 0; at < block.size(); at = block.find('\0', at) + 1) {
        environment_entries->push_back(block.data() + at);
    }
    environment_entries->push_back(nullptr);
    environ = environment_entries->data();
}

// As a launcher started with every disposition reset has them once its
// own start-up has run: the handlers that start-up installs (a
// sanitizer's, say) stay, whatever was ignored by the server's parent goes
// back to the default, and the handle table ignores SIGPIPE again.
void reset_dispositions(const StartSignals& at_start) {
    for (int s = 1; s < NSIG; ++s) {
        if (s == SIGKILL || s == SIGSTOP) continue;
        struct sigaction action = at_start.actions[s];
        if (action.sa_handler == SIG_IGN) action.sa_handler = SIG_DFL;
        ::sigaction(s, &action, nullptr);
    }
}

// ... with an empty mask.
void unblock_signals() {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// `own`: the limits the child has, to set only those the launch's differ from.
void set_limits(const Request& request, const ResourceLimits* own) {
    for (int r = 0; r < RLIM_NLIMITS; ++r) {
        rlimit limit{request.header.limits[r][0], request.header.limits[r][1]};
        if (own != nullptr && own->known[r] && own->values[r].rlim_cur == limit.rlim_cur &&
            own->values[r].rlim_max == limit.rlim_max) {
            continue;
        }
        if (::setrlimit(static_cast<__rlimit_resource_t>(r), &limit) != 0) fail("setting a resource limit");
    }
}

// The rest of become_launch. A child forked ahead has reset its
// dispositions while it waited (the mask stays the server's until the
// launch begins) and read its own limits, `ahead`; one forked now has not.
[[noreturn]] void become_launch(Request& request, pid_t server, const StartSignals& at_start,
                                const std::vector<Preloaded>& preloaded, rts::MainEntry main_entry,
                                const ResourceLimits* ahead) {
    // A server that goes ends its launches; one that went before this line
    // ran would not.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != server) ::_exit(128 + SIGKILL);
    int directory = place_descriptors(request);
    if (::fchdir(directory) != 0) fail("entering the working directory");
    ::close(directory);
    ::umask(static_cast<mode_t>(request.header.umask));
    set_limits(request, ahead);
    take_environment(request);
    // Possible only within the server's session; else the launch stays in
    // the server's process group.
    ::setpgid(0, request.header.process_group);
    if (ahead == nullptr) reset_dispositions(at_start);
    unblock_signals();
    drop_replaced(preloaded);
    win32::begin_as_started_process(request.targets);
    rts::start(nullptr, nullptr, request.command_line.c_str(), win32::SW_SHOWDEFAULT, main_entry);
}

}  // namespace

ResourceLimits ResourceLimits::now() {
    ResourceLimits l{};
    for (int r = 0; r < RLIM_NLIMITS; ++r) {
        l.known[r] = ::getrlimit(static_cast<__rlimit_resource_t>(r), &l.values[r]) == 0;
    }
    return l;
}

std::string limits_refusal(const Request& request, const ResourceLimits& server) {
    for (int r = 0; r < RLIM_NLIMITS; ++r) {
        const rlimit& own = server.values[r];
        if (!server.known[r]) continue;
        if (own.rlim_max != RLIM_INFINITY && request.header.limits[r][1] > own.rlim_max) {
            return "the launch's hard limit of resource " + std::to_string(r) + " is above the server's";
        }
    }
    rlim_t files = server.known[RLIMIT_NOFILE] ? server.values[RLIMIT_NOFILE].rlim_cur : RLIM_INFINITY;
    for (int target : request.targets) {
        if (static_cast<rlim_t>(target) >= files) return "a descriptor number is beyond the server's limit";
    }
    return {};
}

StartSignals StartSignals::now() {
    StartSignals signals;
    for (int s = 1; s < NSIG; ++s) ::sigaction(s, nullptr, &signals.actions[s]);
    return signals;
}

void become_launch(Request& request, pid_t server, const StartSignals& at_start,
                   const std::vector<Preloaded>& preloaded, rts::MainEntry main_entry) {
    become_launch(request, server, at_start, preloaded, main_entry, nullptr);
}

void wait_for_request(int link, const char* name, const PagesAhead& pages, pid_t server,
                      const StartSignals& at_start, const std::vector<Preloaded>& preloaded,
                      rts::MainEntry main_entry) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != server) ::_exit(0);
    // Nothing here depends on the request: done while no one waits for it.
    reset_dispositions(at_start);
    const ResourceLimits ahead = ResourceLimits::now();
    // What only saves faults gives way to a request that has come.
    map_again(pages.to_map, link);
    copy_shared_pages(pages.to_copy, link);
    keep_memory_past_exit(link);
    pollfd ready{link, POLLIN, 0};
    while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
    // The server checked the request before it passed it on.
    Request request;
    if (!receive_request(link, request).empty()) ::_exit(0);
    ::prctl(PR_SET_NAME, name);
    become_launch(request, server, at_start, preloaded, main_entry, &ahead);
}

}  // namespace warm
