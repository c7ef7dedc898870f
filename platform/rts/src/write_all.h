// Writing a whole message line to a descriptor.
#pragma once

#include <string_view>

namespace rts {

// Writes all of `text`, retrying a write a signal interrupted. Gives up on an
// error: a message that cannot be written has nowhere else to go. Called with
// the whole line, so that a line usually goes out in one write and stays
// whole beside the writes of other threads and processes.
void write_all(int fd, std::string_view text);

}  // namespace rts
