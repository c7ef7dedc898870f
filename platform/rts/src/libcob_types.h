// libcob's types (cob_global, cob_module, cob_field), from its installed
// header when there is one; RTS_LIBCOB_TYPES says whether there was. Only
// the types are used: libcob itself is never linked.
#pragma once

#include <stddef.h>  // libcob's header expects size_t in the global namespace
#include <stdio.h>

#if __has_include(<libcob/common.h>)
#include <libcob/common.h>
#define RTS_LIBCOB_TYPES 1
#else
#define RTS_LIBCOB_TYPES 0
#endif
