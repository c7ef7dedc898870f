// COBOL programs' own calls by name, taken over from libcob (see
// cobol_exports.cpp).
#pragma once

namespace rts {

// The address a COBOL CALL enters for `name` (cob_resolve_cobol): the
// run-time's target in its own order, else what libcob's resolver finds
// (COB_PRE_LOAD, COB_LIBRARY_PATH). A registered entry with a parameter
// descriptor, and with a trace every target, is entered through a
// trampoline that checks the count the call passes and traces the call.
// Without a target, null; with `error_if_missing`, libcob's message and end
// of the run instead, as under libcob alone.
void* cobol_resolve_call(const char* name, int fold_case, bool error_if_missing);

// The same for CALL of a field (cob_call_field): the field's text names the
// target; a contained program of the caller and libcob's own routines
// (CBL_..., C$..., SYSTEM) come first, as libcob has them.
void* cobol_resolve_field(const void* field, const void* contained, bool error_if_missing,
                          int fold_case);

// cob_resolve: cobol_resolve_call without folding and without the error.
void* cobol_resolve_plain(const char* name);

}  // namespace rts
