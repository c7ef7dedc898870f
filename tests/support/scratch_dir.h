// Directories of a test process's own under /tmp, each with a fresh name and
// all removed when the process that made them exits.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

// Makes /tmp/<prefix>-XXXXXX (mode 0700). A fresh name never meets what an
// earlier run left behind, as a name made of the pid does once the pid comes
// round again. The removal at exit also covers a death test's child, which
// runs the test again and leaves through the code under test's exit(),
// past the test's own clean-up; a child forked by a death test inherits the
// list but removes nothing of its maker's.
inline std::filesystem::path make_scratch_dir(const std::string& prefix) {
    struct Made {
        pid_t maker = ::getpid();
        std::vector<std::filesystem::path> dirs;
    };
    static Made* made = [] {
        auto* list = new Made;
        std::atexit([] {
            if (::getpid() != made->maker) return;
            std::error_code ignored;
            for (const auto& dir : made->dirs) std::filesystem::remove_all(dir, ignored);
        });
        return list;
    }();
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    made->dirs.emplace_back(pattern);
    return pattern;
}

}  // namespace test_support
