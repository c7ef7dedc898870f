// Stand-in program that crashes: it ends its process with SIGSEGV, whatever
// handler the run-time or a sanitizer installed.
#include <csignal>
#include <cstdint>

extern "C" int32_t crash() {
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
    return 0;
}
