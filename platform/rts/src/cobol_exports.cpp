// libcob functions that the executable defines itself. The executable
// exports them, and the dynamic loader binds a module's calls (and libcob's
// own) to the executable's definition ahead of libcob's, so that COBOL
// programs get the run-time's behaviour. Kept apart from libcob's header,
// which declares them without C linkage.
#include "cobol.h"
#include "cobol_calls.h"

extern "C" void cob_set_cancel(void* module) { rts::cobol_set_cancel(module); }

// COBOL programs' calls by name find what every other call finds, in the
// same order, and are checked and traced like them.
extern "C" void* cob_resolve_cobol(const char* name, const int fold_case, const int errind) {
    return rts::cobol_resolve_call(name, fold_case, errind != 0);
}

extern "C" void* cob_resolve(const char* name) { return rts::cobol_resolve_plain(name); }

extern "C" void* cob_call_field(const void* field, const void* contained, const unsigned errind,
                                const int fold_case) {
    return rts::cobol_resolve_field(field, contained, errind != 0, fold_case);
}
