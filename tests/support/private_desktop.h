// Desktop directories of a test's own, removed when they are done with, so
// that test runs leave nothing behind in /tmp.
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

// A fresh desktop directory (mode 0700 from mkdtemp) named by
// QUENDAR_DESKTOP for this process and the peers it starts, removed with the
// object.
class ScopedDesktop {
public:
    ScopedDesktop() {
        std::string pattern = "/tmp/qdesk-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        ::setenv("QUENDAR_DESKTOP", dir_.c_str(), 1);
    }
    ~ScopedDesktop() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    ScopedDesktop(const ScopedDesktop&) = delete;
    ScopedDesktop& operator=(const ScopedDesktop&) = delete;
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

}  // namespace test_support
