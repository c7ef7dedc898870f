// The forwarding's line buffer, in a file of its own: the frame sets every
// program's fields up, so what it refers to is linked into every program,
// and a program that uses only the channel entries must not take the
// forwarding (and through it the run-time's call by name) along.
#include <routines/redirect_fields.h>

namespace routines {

uint8_t* line_buffer_space() {
    static uint8_t space[line_buffer_size];
    return space;
}

}  // namespace routines
