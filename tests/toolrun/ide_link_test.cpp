// SetStartupInfo through the run-time's call facility, against the stand-in
// IDE module, which records its calls and gives the results a case chooses.
#include "support.h"

#include <routines/entries.h>
#include <startup/registry.h>

#include <rts/rts.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using toolrun_test::field;
using toolrun_test::lines_of;
using toolrun_test::ScratchDir;

struct Request {
    std::string item_1 = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12);
    std::string item_2 = std::string("\xa1\xa2\xa3\xa4\xa5\xa6\xa7\xa8\xa9\xaa\xab\xac", 12);
    std::string text_1 = field("first text", 260, '\0');
    std::string text_2 = field("second text", 260, '\0');
};

// Takes the request by value: the entry gets writable pointers, so it works on a copy and the
// case's own request stays as it was.
int32_t link(Request r) {
    return SetStartupInfo(reinterpret_cast<uint8_t*>(r.item_1.data()),
                          reinterpret_cast<uint8_t*>(r.item_2.data()), r.text_1.data(),
                          r.text_2.data());
}

// The second text is logged ahead of the first, and in the line below item 2 (A1 to AC) comes
// ahead of item 1 (01 to 0C); a mix-up of the arguments would show here.
const std::string initialize = "VelkInitialize\t0\tsecond text\t0\tfirst text\t1";
const std::string set_startup_info =
    "VelkSetStartupInfo\tA1A2A3A4A5A6A7A8A9AAABAC\t0102030405060708090A0B0C";

// One process, cases in order: the status is kept from call to call and the
// module, once loaded, stays loaded.
TEST(ToolrunIdeLink, HandshakeCasesInOrder) {
    ASSERT_TRUE(startup::hand_over_executable_registry());
    ScratchDir scratch;
    const std::string log = scratch.file("velk.log");
    ::setenv("QUENDAR_PATH", toolrun_test::standin_dir("velkhall").c_str(), 1);
    ::setenv("QUENDAR_VELK_LOG", log.c_str(), 1);

    // Only the first byte is cleared and "irst text" still follows it, so the case shows that a
    // leading NUL alone makes the text count as empty.
    Request text_1_empty;
    text_1_empty.text_1[0] = '\0';
    Request text_2_empty;
    text_2_empty.text_2[0] = '\0';
    Request item_1_zero;
    item_1_zero.item_1.assign(12, '\0');

    // The same all-zero item 1 gives 0x20202020 before any link and 5 after the failed one, so
    // moving a case changes what its neighbours expect. "load" is listed only for the first case
    // that reaches the module.
    const struct {
        const char* name;
        Request request;
        const char* initialize_result;
        const char* invoke_result;
        int32_t expected;
        std::vector<std::string> calls;
    } cases[] = {
        // Before any link: the status's starting value, the space fill.
        {"text 1 empty", text_1_empty, "0", "0", 0x20202020, {}},
        {"text 2 empty", text_2_empty, "0", "0", 0x20202020, {}},
        {"item 1 all zero", item_1_zero, "0", "0", 0x20202020, {}},
        {"initialize fails", Request{}, "5", "0", 5, {"load", initialize}},
        {"not asked: the status left by the last call", item_1_zero, "0", "0", 5, {}},
        {"invocation fails after the items went over", Request{}, "0", "3", 3,
         {initialize, "VelkInvokeInit", set_startup_info}},
        {"link made", Request{}, "0", "0", 0, {initialize, "VelkInvokeInit", set_startup_info}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves only this case's lines to compare; a case that expects no calls finds no log at
        // all, which must read as an empty list.
        std::filesystem::remove(log);
        ::setenv("QUENDAR_VELK_INITIALIZE", c.initialize_result, 1);
        ::setenv("QUENDAR_VELK_INVOKE_INIT", c.invoke_result, 1);
        ::setenv("QUENDAR_VELK_SET_STARTUP_INFO", "9", 1);  // never looked at
        EXPECT_EQ(link(c.request), c.expected);
        EXPECT_EQ(lines_of(log), c.calls);
    }
}

// The launcher's call: by name, the four fields of the request by reference.
TEST(ToolrunIdeLink, RegisteredEntryTakesTheLaunchersArguments) {
    ASSERT_TRUE(startup::hand_over_executable_registry());
    ScratchDir scratch;
    ::setenv("QUENDAR_PATH", toolrun_test::standin_dir("velkhall").c_str(), 1);
    ::setenv("QUENDAR_VELK_LOG", scratch.file("velk.log").c_str(), 1);
    Request r;
    rts::CallSite site("SetStartupInfo");
    const rts::CallResult result =
        rts::call(site, {rts::text_by_reference(r.item_1.data(), 12),
                         rts::text_by_reference(r.item_2.data(), 12),
                         rts::text_by_reference(r.text_1.data(), 260),
                         rts::text_by_reference(r.text_2.data(), 260)});
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(result.value, 0);
    // The load and the three calls of a link make four lines, so this count relies on a process
    // where the module is not loaded yet.
    EXPECT_EQ(lines_of(scratch.file("velk.log")).size(), 4u);
}

}  // namespace
