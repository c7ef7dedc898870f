// Receiving and checking a launch request. A client is this user's own, but
// the server must survive anything it sends: nothing here trusts a size.
#include "request.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace warm {
namespace {

// SCM_RIGHTS carries at most this many descriptors in one message.
constexpr size_t kernel_max_descriptors = 253;

// Gives the first reason to refuse the request, or an empty string. The order matters: later tests
// rely on what earlier ones have settled.
std::string check(const Request& r, size_t received) {
    const wire::RequestHeader& h = r.header;
    if (h.magic != wire::request_magic) return "not a launch request";
    if (h.size != received) {
        return "the request says " + std::to_string(h.size) + " bytes but has " + std::to_string(received);
    }
    if (h.descriptor_count > wire::max_descriptors) {
        return "the request names " + std::to_string(h.descriptor_count) + " descriptors; at most " +
               std::to_string(wire::max_descriptors) + " are taken";
    }
    // The one extra is the working directory, so three targets need four descriptors. Past this
    // test descriptors[0] exists for the fstat below.
    if (r.descriptors.size() != size_t{h.descriptor_count} + 1) {
        return "the request names " + std::to_string(h.descriptor_count) + " descriptors and a directory but carries " +
               std::to_string(r.descriptors.size());
    }
    // The same sum by which receive_request decides whether to take the parts. When it does not
    // match, targets, command_line and environment were left empty, and the return below keeps
    // them from being judged.
    uint64_t expected = sizeof h + uint64_t{h.descriptor_count} * sizeof(int32_t) +
                        uint64_t{h.command_line_length} + uint64_t{h.environment_length};
    if (expected != received) return "the request's parts do not add up to its size";
    if (h.umask > 0777) return "the umask is not one";
    for (const auto& limit : h.limits) {
        if (limit[0] > limit[1]) return "a soft resource limit is above its hard limit";
    }

    // Sorted in a copy, because the order of r.targets pairs each number with its descriptor.
    // Sorting puts duplicates side by side and the lowest number first.
    std::vector<int> seen = r.targets;
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) return "a descriptor number is named twice";
    // This also refuses negative numbers, which would sort before 0: -1, 0, 1, 2 fails at seen[0],
    // while 2, 0, 1, 5 passes as 0, 1, 2, 5.
    if (seen.size() < 3 || seen[0] != 0 || seen[1] != 1 || seen[2] != 2) {
        return "the standard descriptors 0, 1 and 2 are not all given";
    }
    if (seen.back() > static_cast<int>(wire::max_target)) return "a descriptor number is out of range";

    struct stat st {};
    if (::fstat(r.descriptors[0].get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return "the working directory given is not a directory";
    }
    if (r.command_line.size() != wire::command_line_digits ||
        !std::all_of(r.command_line.begin(), r.command_line.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return "the command line is not ten decimal digits";
    }
    const std::string& env = r.environment;
    if (!env.empty() && env.back() != '\0') return "the environment block is not ended";
    // The block ends in a NUL, so find always meets one here; without that, npos + 1 would be 0
    // and the walk would start over. For "A=1\0B=2\0" the entries start at 0 and 4, and at 8, the
    // size, the loop ends.
    for (size_t at = 0; at < env.size(); at = env.find('\0', at) + 1) {
        size_t end = env.find('\0', at);
        size_t equals = env.find('=', at);
        // An '=' beyond the entry's end belongs to a later entry, and one at its start leaves the
        // name empty. An empty entry fails here too.
        if (equals == std::string::npos || equals >= end || equals == at) {
            return "the environment holds an entry that is not NAME=VALUE";
        }
    }
    return {};
}

}  // namespace

std::string receive_request(int connection, Request& request, Fd* passed) {
    // Made once and never written but by what is received: only the pages a
    // request has filled are the server's, and so copied into each child
    // it forks ahead (zeroing a quarter of a megabyte for every request
    // cost as much as the rest of taking it). Never freed: a warm launch
    // inherits them, and would unmap the quarter megabyte as it exits, for
    // nothing.
    constexpr size_t message_size = wire::max_request_size + 1;
    static char* const message = new char[message_size];
    static std::vector<char>& control = *new std::vector<char>(CMSG_SPACE(kernel_max_descriptors * sizeof(int)));
    iovec part{message, message_size};
    msghdr msg{};
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    msg.msg_control = control.data();
    msg.msg_controllen = control.size();
    ssize_t got;
    do {
        got = ::recvmsg(connection, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::string("cannot read the request: ") + std::strerror(errno);

    // Every descriptor that came is owned first, so that a refusal closes it.
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            request.descriptors.emplace_back(fd);
        }
    }
    if (passed != nullptr && !request.descriptors.empty()) {
        *passed = std::move(request.descriptors.front());
        request.descriptors.erase(request.descriptors.begin());
    }
    std::string wrong;
    if (got == 0) {
        wrong = "the client went without a request";
    } else if (msg.msg_flags & MSG_TRUNC) {
        wrong = "the request is larger than " + std::to_string(wire::max_request_size) + " bytes";
    } else if (msg.msg_flags & MSG_CTRUNC) {
        wrong = "the request carries more descriptors than a message can";
    } else if (static_cast<size_t>(got) < sizeof request.header) {
        wrong = "the request is too short (" + std::to_string(got) + " bytes)";
    } else {
        std::memcpy(&request.header, message, sizeof request.header);
        const wire::RequestHeader& h = request.header;
        // The parts are taken only once they are known to lie inside the message.
        uint64_t parts = sizeof h + uint64_t{h.descriptor_count} * sizeof(int32_t) +
                         uint64_t{h.command_line_length} + uint64_t{h.environment_length};
        if (h.descriptor_count <= wire::max_descriptors && parts == static_cast<uint64_t>(got)) {
            const char* at = message + sizeof h;
            for (uint32_t i = 0; i < h.descriptor_count; ++i, at += sizeof(int32_t)) {
                int32_t target;
                std::memcpy(&target, at, sizeof target);
                request.targets.push_back(target);
            }
            request.command_line.assign(at, h.command_line_length);
            at += h.command_line_length;
            request.environment.assign(at, h.environment_length);
        }
        wrong = check(request, static_cast<size_t>(got));
    }
    if (!wrong.empty()) request.descriptors.clear();
    if (wrong.empty()) request.message.assign(message, message + got);
    return wrong;
}

}  // namespace warm
