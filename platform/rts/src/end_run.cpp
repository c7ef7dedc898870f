// The end of the run: COBOL clean-up, the run-end hook, the exit; and
// libcob's STOP RUN taken over so that it ends the run the same way.
#include "cobol.h"

#include <rts/rts.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace rts {

namespace {

std::atomic<RunEndHook> run_end_hook{nullptr};

// How far the ending thread got. Only that thread reads or writes it.
enum class Stage { tidying, hook, exiting };
Stage stage = Stage::tidying;

}  // namespace

void set_run_end_hook(RunEndHook hook) { run_end_hook.store(hook, std::memory_order_release); }

void end_run(int32_t return_code) {
    static std::atomic<std::thread::id> ending{};
    std::thread::id none{};
    if (!ending.compare_exchange_strong(none, std::this_thread::get_id())) {
        // Another thread ends the run: this one waits for the exit.
        if (none != std::this_thread::get_id())
            for (;;) ::pause();
        // The ending thread came back: an exit procedure ended the run again
        // while libcob tidied (its code wins, and the hook still runs), or
        // the hook did (it leaves at once, with nothing half-sent twice).
        if (stage != Stage::tidying) {
            std::fflush(stdout);
            ::_exit(return_code);
        }
    }
    std::fflush(stdout);
    cobol_tidy();
    std::fflush(stdout);  // exit procedures may DISPLAY
    stage = Stage::hook;
    if (RunEndHook hook = run_end_hook.load(std::memory_order_acquire))
        return_code = hook(return_code);
    stage = Stage::exiting;
    std::exit(return_code);  // the process keeps the low 8 bits
}

}  // namespace rts

// GnuCOBOL's STOP RUN, and libcob's own calls that end the run after an
// error, call cob_stop_run. The executable exports this definition, which
// the dynamic loader binds ahead of libcob's for the modules and for libcob
// itself, so the end of the run is ours: the clean-up libcob would do
// (cob_tidy), then the run-end hook, which libcob's exit would skip.
extern "C" [[noreturn]] void cob_stop_run(const int status) { rts::end_run(status); }
