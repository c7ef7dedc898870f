// GnuCOBOL modules inside the run-time: the command line they read, calls
// back into the executable, RETURN-CODE and output. Files at the end of the
// run need a run that ends: run_test.cpp runs those as processes.
#include "fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

std::string last_text;

class Cobol : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        rts_test::ensure_registry();
        ::setenv("QUENDAR_PATH", rts_test::objects_dir().c_str(), 1);
    }
};

}  // namespace

// Exported by the test executable; the COBOL program finds it by name.
extern "C" int rts_test_callback(const char* text) {
    last_text.assign(text, 40);
    return 30;
}

namespace {

TEST_F(Cobol, ReadsTheCommandLineSetCallsBackAndReturnsItsReturnCode) {
    const char first[] = "alpha beta";
    rts::set_command_line(first, sizeof first - 1);
    ::testing::internal::CaptureStdout();
    rts::CallResult r = rts::call_field("cmdline", 7);
    // Flushed after the call, although the DISPLAY did not end its line.
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.value, 31);
    EXPECT_EQ(last_text, "alpha beta" + std::string(30, ' '));
    EXPECT_EQ(out, "cmdline saw alpha beta  ");
    // libcob installed its own SIGPIPE handler: a write to a closed pipe must
    // stay an error result, so the run-time set it back to ignored.
    struct sigaction pipe_action{};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &pipe_action), 0);
    EXPECT_EQ(pipe_action.sa_handler, SIG_IGN);

    // Set again for a later call; the program (now a loaded entry) reads it.
    const char second[] = "gamma";
    rts::set_command_line(second, sizeof second - 1);
    static rts::CallSite site("cmdline");
    EXPECT_EQ(rts::call(site).value, 31);
    EXPECT_EQ(last_text, "gamma" + std::string(35, ' '));
}

}  // namespace
