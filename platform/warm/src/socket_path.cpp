// Where the launch server of a desktop listens: a socket in the desktop
// directory, which only its owner can enter.
#include <warm/client.h>

#include <win32/user.h>

namespace warm {

std::string server_socket_path(std::string& why_not) {
    const char* desktop = win32::desktop_path();
    if (desktop == nullptr) {
        why_not = win32::desktop_error();
        return {};
    }
    return std::string(desktop) + "/launch-server";
}

}  // namespace warm
