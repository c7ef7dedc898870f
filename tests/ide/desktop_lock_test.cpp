// A launch while a stopped process holds the desktop's lock: it fails within
// the lock's bound, with a message that names the holder.
#include "launch_fixture.h"

#include "../support/stopped_lock_holder.h"

namespace {

using namespace ide_test;

class DesktopLock : public LaunchTest {};

TEST_F(DesktopLock, LaunchFailsWithinTheBoundNamingTheStoppedHolder) {
    const std::string lock_path = (tmp / "desktop/lock").string();
    test_support::StoppedLockHolder holder(lock_path);

    // Generous beside the lock's 5 seconds: on a loaded machine qlaunch and
    // the launcher start slowly.
    Child q({qlaunch_path(), "--no-link", "showcl"}, environment());
    Finished f = q.finish(std::chrono::seconds(60));
    const pid_t holder_pid = holder.pid();
    holder.stop();

    EXPECT_FALSE(f.timed_out);
    EXPECT_NE(f.exit_code, 0);
    EXPECT_NE(f.err.find("the desktop lock " + lock_path + " is still held after 5 seconds by "
                         "process " + std::to_string(holder_pid) + " (ide_launch_test, stopped)"),
              std::string::npos)
        << f.err;
    EXPECT_EQ(f.out, "");
}

}  // namespace
