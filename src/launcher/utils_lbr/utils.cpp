// utils.lbr, the program library every launch loads first: small services
// for the programs that run inside the launcher. Its symbols from the
// run-time resolve against the executable that loads it.
#include <rts/rts.h>

#include <cstdint>

extern "C" {

// Copies the command line that the program was given into `field` of
// `width` bytes, padded with spaces; 0, or 1 for a width below 0.
int32_t GETCMDLINE(char* field, int32_t width) {
    if (width < 0) return 1;
    rts::read_command_line(field, static_cast<size_t>(width));
    return 0;
}

}  // extern "C"
