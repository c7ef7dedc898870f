// libcob functions that the executable defines itself. The executable
// exports them, and the dynamic loader binds a module's calls (and libcob's
// own) to the executable's definition ahead of libcob's, so that COBOL
// programs get the run-time's behaviour. Kept apart from libcob's header,
// which declares them without C linkage.
#include "cobol.h"

extern "C" void cob_set_cancel(void* module) { rts::cobol_set_cancel(module); }
