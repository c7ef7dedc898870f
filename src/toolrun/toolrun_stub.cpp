// The tool runner and the IDE link, not built yet: both report failure.
#include <routines/entries.h>

extern "C" {
int32_t WEXEC2(char*, char*) { return 1; }
int32_t SetStartupInfo(uint8_t*, uint8_t*, char*, char*) { return 1; }
}
