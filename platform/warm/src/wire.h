// The messages between a launch server and its clients, on a unix
// SOCK_SEQPACKET socket: one request from the client, carrying the
// descriptors of the launch; then from the server either one refusal, or
// "started" (with a pidfd of the launch) and, when the launch has ended,
// "ended" with its wait status. All numbers are native: both ends are
// processes of one user on one machine.
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <cstdint>

namespace warm::wire {

inline constexpr uint32_t request_magic = 0x314C5751;  // "QWL1"
inline constexpr uint32_t reply_magic = 0x31525751;    // "QWR1"

// The request: this header, then `descriptor_count` target numbers (int32),
// then the command line, then the environment block ("a=b\0c=d\0").
// SCM_RIGHTS carries 1 + descriptor_count descriptors: the working
// directory first, then the one for each target, in order.
struct RequestHeader {
    uint32_t magic;
    uint32_t size;  // of the whole message
    uint32_t descriptor_count;
    uint32_t umask;
    int32_t process_group;
    uint32_t command_line_length;
    uint32_t environment_length;
    uint32_t reserved;
    uint64_t limits[RLIM_NLIMITS][2];  // soft, hard, as getrlimit gives them
};
static_assert(sizeof(RequestHeader) == 32 + RLIM_NLIMITS * 16);
static_assert(offsetof(RequestHeader, limits) == 32);

// Bounds a request must keep. SCM_RIGHTS carries at most 253 descriptors.
inline constexpr uint32_t max_descriptors = 128;  // targets, the directory not counted
inline constexpr uint32_t max_target = 65535;
inline constexpr uint32_t max_request_size = 256 * 1024;
inline constexpr uint32_t command_line_digits = 10;

enum class ReplyKind : uint32_t { started = 1, ended = 2, refused = 3 };

// A reply: `value` is the launch's process id (started) or wait status
// (ended); a refusal carries its reason, NUL-terminated, in `text`.
struct Reply {
    uint32_t magic;
    ReplyKind kind;
    int32_t value;
    uint32_t reserved;
    char text[240];
};
static_assert(sizeof(Reply) == 256);

}  // namespace warm::wire
