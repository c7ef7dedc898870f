// Output redirection of a launch: the child's standard handles connected to
// two pipes, and everything it writes carried line by line to the IDE's
// output window.
#pragma once

#include <routines/frame.h>

#include <cstddef>
#include <cstdint>

namespace routines {

// Redirection set-up, before the child is created: the launcher's standard
// input becomes the read end of a fresh input pipe, its standard output and
// error the write end of a fresh output pipe. True when all is in place;
// false when a pipe, a standard handle or the copy could not be made, and then
// the standard handles are the launcher's own again and no pipe end is left.
bool set_up_redirection(Storage& s);

// Forwarding step, right after the creation (`created`: the child exists):
// gives the launcher its standard handles back, closes the pipe ends that the
// child alone needs, asks for the output window and sends every line the child
// writes to it until the output pipe reports end of data. No pipe end of this
// launch is open when it returns.
void forward_output(Storage& s, bool created);

// Sends one line of `length` bytes to the output window as a line message;
// nothing when there is no window or no memory block for it.
void send_line(RedirectFields& r, const uint8_t* text, size_t length);

}  // namespace routines
