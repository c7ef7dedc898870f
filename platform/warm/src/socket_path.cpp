// Where the launch server of a desktop listens: a socket in the desktop
// directory, which only its owner can enter, and that socket's address.
#include <warm/client.h>

#include "socket_path.h"

#include <win32/user.h>

#include <cstring>

namespace warm {

std::string server_socket_path(std::string& why_not) {
    const char* desktop = win32::desktop_path();
    if (desktop == nullptr) {
        why_not = win32::desktop_error();
        return {};
    }
    return std::string(desktop) + "/launch-server";
}

bool socket_address(const std::string& path, sockaddr_un& address, std::string& why_not) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        why_not = "the socket path " + path + " is too long";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace warm
