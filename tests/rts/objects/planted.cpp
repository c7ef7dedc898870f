// A library planted in a working directory under an installed library's
// name: it says so the moment it is loaded.
#include <unistd.h>

namespace {

__attribute__((constructor)) void announce() {
    static const char text[] = "planted library ran\n";
    (void)!::write(1, text, sizeof text - 1);
}

}  // namespace
