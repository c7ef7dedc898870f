// Stand-in program library, built once per file name: records "library" and
// its file name in QUENDAR_LAUNCH_LOG when it is loaded. Loading is all that
// calling a library does, so the record is made by the loader's constructor
// call, once per process however often the library is called.
#include "record.h"

#include <string>

#define STANDIN_STRING2(x) #x
#define STANDIN_STRING(x) STANDIN_STRING2(x)

namespace {

[[gnu::constructor]] void loaded() {
    standin::record("QUENDAR_LAUNCH_LOG", std::string("library\t" STANDIN_STRING(LIBRARY_FILE)));
}

}  // namespace
