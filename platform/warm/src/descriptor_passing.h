// Messages that carry descriptors (SCM_RIGHTS) on the server's sockets.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <span>

namespace warm {

// Sends `size` bytes at `data` as one message with a copy of each of `fds`,
// retrying EINTR; what sendmsg returns. SIGPIPE is never raised.
ssize_t send_with_descriptors(int socket, const void* data, size_t size, std::span<const int> fds, int flags);

}  // namespace warm
