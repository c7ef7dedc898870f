// Finding the open descriptors: the same set as a listing of /proc/self/fd,
// whether every descriptor is low (the poll answers) or one lies beyond the
// polled numbers (the listing must), within any window.
#include "kernel_support.h"
#include "open_descriptors.h"

#include <fcntl.h>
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
                              {64, 1 << 16}, {63, 65}};
    for (int high : {-1, 64, 200}) {
        if (high >= 0) {
            ASSERT_EQ(fcntl(low, F_DUPFD_CLOEXEC, high), high);
        }
        for (const Window& w : windows) {
            auto found = win32::detail::open_descriptors(w.from, w.below);
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(*found, listed(w.from, w.below))
                << "high descriptor " << high << ", window [" << w.from << ", " << w.below << ")";
        }
        if (high >= 0) close(high);
    }
    close(low);
    close(above_gap);
}

}  // namespace
