// A program whose run ends from another thread: it starts a thread that
// calls cob_stop_run, the call STOP RUN compiles to, and waits forever.
#include <pthread.h>
#include <unistd.h>

extern "C" [[noreturn]] void cob_stop_run(int status);

namespace {

void* stop(void*) { cob_stop_run(77); }

}  // namespace

extern "C" int threadstop() {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &stop, nullptr) != 0) return 1;
    for (;;) ::pause();
}
