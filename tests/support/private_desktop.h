// A desktop directory of the test process's own, removed when the process
// that made it ends, so that test runs leave nothing behind in /tmp.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace test_support {

// Makes /tmp/<prefix>-XXXXXX and sets QUENDAR_DESKTOP to it. Children forked
// by death tests inherit the exit handler; only the maker removes the
// directory.
inline const std::string& make_private_desktop(const std::string& prefix) {
    static std::string path;
    static pid_t maker = 0;
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no desktop directory");
    path = pattern;
    maker = ::getpid();
    std::atexit([] {
        std::error_code ignored;
        if (::getpid() == maker) std::filesystem::remove_all(path, ignored);
    });
    ::setenv("QUENDAR_DESKTOP", path.c_str(), 1);
    return path;
}

}  // namespace test_support
