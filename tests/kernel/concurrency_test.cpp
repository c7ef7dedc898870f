// Sixteen threads starting children at once while pipes are created and
// closed: no child receives a descriptor that was not inheritable when it
// started, and a child started while its thread alone held an inheritable
// pipe receives exactly that pipe.
#include "kernel_support.h"

#include <sys/stat.h>

#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>

namespace {

using namespace win32;

class KernelConcurrency : public kernel_test::LeakCheck {};

unsigned long inode_of(HANDLE handle) {
    struct stat info;
    fstat(static_cast<int>(handle), &info);
    return info.st_ino;
}

TEST_F(KernelConcurrency, SixteenThreadsEachChildSeesOnlyItsOwnPipe) {
    constexpr int threads = 16;
    constexpr int rounds = 6;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const std::set<int> baseline = kernel_test::inherited_baseline();
    std::mutex lock;  // guards the three records below
    std::set<unsigned long> inheritable_inodes;  // every pipe ever made inheritable
    std::set<unsigned long> received_inodes;     // what children with inheritance received
    std::vector<std::string> failures;
    auto fail = [&](std::string text) {
        std::lock_guard guard(lock);
        failures.push_back(std::move(text));
    };
    // Exclusive from the creation of a thread's own inheritable pipe until
    // its child has started, so that no other inheritable pipe exists then;
    // shared by the others, whose non-inheritable pipes churn meanwhile.
    std::shared_mutex alone;

    auto work = [&](int id) {
        const std::string who = "thread " + std::to_string(id) + ": ";
        for (int round = 0; round < rounds; ++round) {
            int kind = (id + round) % 3;
            if (kind == 0) {
                std::unique_lock exclusive(alone);
                HANDLE r, w;
                CreatePipe(&r, &w, &inherit, 0);
                auto spawn = kernel_test::run(kernel_test::child_command("report"), {.inherit = true});
                CloseHandle(r);
                CloseHandle(w);
                exclusive.unlock();
                std::set<int> expected = baseline;
                expected.insert({static_cast<int>(r), static_cast<int>(w)});
                if (!spawn.created || kernel_test::child_fds(spawn) != expected) {
                    fail(who + "the child with its own pipe saw other descriptors");
                }
                continue;
            }
            std::shared_lock shared(alone);
            // kind 1: a non-inheritable pipe, a child with inheritance;
            // kind 2: an inheritable pipe, a child without.
            HANDLE r, w;
            CreatePipe(&r, &w, kind == 2 ? &inherit : nullptr, 0);
            if (kind == 2) {
                std::lock_guard guard(lock);
                inheritable_inodes.insert(inode_of(r));
            }
            auto spawn = kernel_test::run(kernel_test::child_command("report"), {.inherit = kind == 1});
            CloseHandle(r);
            CloseHandle(w);
            if (!spawn.created) fail(who + "no child");
            for (auto& [fd, ino] : kernel_test::parse_report(spawn.output).fds) {
                if (fd < 3) continue;
                if (kind == 2) {
                    fail(who + "a child without inheritance received " + std::to_string(fd));
                } else if (baseline.count(fd) == 0) {
                    std::lock_guard guard(lock);
                    received_inodes.insert(ino);
                }
            }
        }
    };
    std::vector<std::thread> pool;
    for (int id = 0; id < threads; ++id) pool.emplace_back(work, id);
    for (auto& t : pool) t.join();
    EXPECT_EQ(failures, std::vector<std::string>{});
    for (unsigned long ino : received_inodes) {
        EXPECT_EQ(inheritable_inodes.count(ino), 1u) << "a non-inheritable pipe reached a child";
    }
}

}  // namespace
