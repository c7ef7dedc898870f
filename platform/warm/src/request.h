// A launch request as the server has received it: its settings, and the
// descriptors that came with it, owned until the launch takes them.
#pragma once

#include "fd.h"
#include "wire.h"

#include <string>
#include <vector>

namespace warm {

struct Request {
    wire::RequestHeader header{};
    std::vector<int> targets;       // the number each descriptor goes to
    std::vector<Fd> descriptors;    // the working directory, then one per target
    std::string command_line;
    std::string environment;        // "a=b\0c=d\0"
    std::vector<char> message;      // the request as it came, for passing on
};

// Takes one request from a socket that has one waiting. Empty when it is
// one to carry out; else why it is refused (its descriptors are closed then).
// Nothing in it is trusted: sizes, counts, numbers and descriptor kinds are
// checked against each other and against the bounds of the wire. With
// `passed`, the request has been passed on by the server and its first
// descriptor is the client's connection, which goes there.
std::string receive_request(int socket, Request& request, Fd* passed = nullptr);

}  // namespace warm
