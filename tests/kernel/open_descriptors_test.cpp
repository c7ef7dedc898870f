// Finding the open descriptors: the same set as a listing of /proc/self/fd,
// whether every descriptor is low (the first poll answers), one is high (the
// second), one lies beyond both polls, or one is a path-only descriptor,
// which poll takes for a closed one (the listing must answer then), within
// any window.
#include "kernel_support.h"
#include "open_descriptors.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> listed(int from, int below) {
    std::vector<int> fds;
    for (int fd : kernel_test::open_fds())
        if (fd >= from && fd < below) fds.push_back(fd);
    return fds;
}

TEST(OpenDescriptors, MatchTheListingWithAndWithoutHighDescriptors) {
    // A gap below the high water, so that a closed number inside the poll
    // must be told from an open one.
    int low = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int gap = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int above_gap = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(above_gap, 0);
    close(gap);
    struct Window {
        int from, below;
    };
    const Window windows[] = {{0, 1 << 16}, {3, 1 << 16}, {0, 3}, {gap, gap + 1}, {low, above_gap + 1},
                              {64, 1 << 16}, {63, 65}, {250, 252}, {1023, 1025}};
    // What is added to the descriptors above: nothing, a path-only
    // descriptor among the low ones, or a copy at a high number.
    enum class Extra { none, path_only, high };
    struct Case {
        Extra extra;
        int number;  // the copy's, for Extra::high
    };
    // Numbers past the second poll need a limit that allows them.
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    const int beyond_polls = files.rlim_cur > 1500 ? 1500 : static_cast<int>(files.rlim_cur) - 1;
    for (const Case& c : {Case{Extra::none, 0}, Case{Extra::path_only, 0}, Case{Extra::high, 64},
                          Case{Extra::high, 251}, Case{Extra::high, 1023}, Case{Extra::high, beyond_polls}}) {
        int extra = -1;
        if (c.extra == Extra::path_only) extra = open("/", O_PATH | O_CLOEXEC);
        if (c.extra == Extra::high) extra = fcntl(low, F_DUPFD_CLOEXEC, c.number);
        ASSERT_EQ(extra >= 0, c.extra != Extra::none);
        // The lowest free number from there: the one asked for may be taken
        // by a descriptor the test was started with.
        if (c.extra == Extra::high) {
            ASSERT_GE(extra, c.number);
        }
        for (const Window& w : windows) {
            auto found = win32::detail::open_descriptors(w.from, w.below);
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(*found, listed(w.from, w.below))
                << "extra descriptor " << extra << ", window [" << w.from << ", " << w.below << ")";
        }
        if (extra >= 0) close(extra);
    }
    close(low);
    close(above_gap);
}

}  // namespace
