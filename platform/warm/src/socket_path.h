// The address of a launch server's socket, for the server that binds it and
// the client that connects to it.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

namespace warm {

// Fills `address` with the unix socket address of `path`; false, with the
// reason in `why_not`, when the path is too long for one.
bool socket_address(const std::string& path, sockaddr_un& address, std::string& why_not);

}  // namespace warm
