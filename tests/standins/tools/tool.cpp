// Stand-in compiler tool, built once per tool name: records "tool" and its
// name in QUENDAR_DIRECT_LOG and returns the code in QUENDAR_TOOL_RESULT.
#include "record.h"

#include <cstdint>

#define STANDIN_STRING2(x) #x
#define STANDIN_STRING(x) STANDIN_STRING2(x)

extern "C" int32_t TOOL_NAME() {
    standin::record("QUENDAR_DIRECT_LOG", "tool\t" STANDIN_STRING(TOOL_NAME));
    return standin::chosen_result("QUENDAR_TOOL_RESULT");
}
