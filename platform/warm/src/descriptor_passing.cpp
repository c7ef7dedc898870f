// Sending a message with descriptors.
#include "descriptor_passing.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace warm {

ssize_t send_with_descriptors(int socket, const void* data, size_t size, std::span<const int> fds, int flags) {
    iovec part{const_cast<void*>(data), size};
    msghdr msg{};
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    // With no descriptors the buffer is empty and msg_control stays null, so the message carries
    // data alone. CMSG_SPACE counts the padding after the last descriptor, cmsg_len below does
    // not: on 64-bit Linux three descriptors take 12 bytes, a cmsg_len of 28 and a buffer of 32.
    std::vector<char> control(fds.empty() ? 0 : CMSG_SPACE(fds.size_bytes()));
    if (!fds.empty()) {
        msg.msg_control = control.data();
        msg.msg_controllen = control.size();
        cmsghdr* rights = CMSG_FIRSTHDR(&msg);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(fds.size_bytes());
        std::memcpy(CMSG_DATA(rights), fds.data(), fds.size_bytes());
    }
    ssize_t sent;
    do {
        sent = ::sendmsg(socket, &msg, MSG_NOSIGNAL | flags);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

}  // namespace warm
