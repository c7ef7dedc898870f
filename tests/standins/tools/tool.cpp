// Stand-in compiler tool, built once per tool name: records "tool" and its
// name in QUENDAR_DIRECT_LOG and returns the code in QUENDAR_TOOL_RESULT, or
// ends the run with it as STOP RUN does when QUENDAR_TOOL_STOP_RUN is set.
#include "record.h"

#include <cstdint>
#include <cstdlib>

#define STANDIN_STRING2(x) #x
#define STANDIN_STRING(x) STANDIN_STRING2(x)

// The launcher's executable exports the end of a COBOL run.
extern "C" [[noreturn]] void cob_stop_run(int status);

extern "C" int32_t TOOL_NAME() {
    standin::record("QUENDAR_DIRECT_LOG", "tool\t" STANDIN_STRING(TOOL_NAME));
    const int32_t result = standin::chosen_result("QUENDAR_TOOL_RESULT");
    if (std::getenv("QUENDAR_TOOL_STOP_RUN") != nullptr) cob_stop_run(result);
    return result;
}
