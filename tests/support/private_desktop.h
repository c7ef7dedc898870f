// Desktop directories of a test's own, removed when they are done with, so
// that test runs leave nothing behind in /tmp.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace test_support {

// Makes <parent>/<prefix>-XXXXXX (mode 0700) and names it in QUENDAR_DESKTOP
// for this process and the children it starts.
inline std::string make_desktop_dir(const std::string& prefix, const std::string& parent = "/tmp") {
    std::string pattern = parent + "/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no desktop directory");
    ::setenv("QUENDAR_DESKTOP", pattern.c_str(), 1);
    return pattern;
}

// A desktop directory kept for the life of the process. Children forked
// by death tests inherit the exit handler; only the maker removes the
// directory.
inline const std::string& make_private_desktop(const std::string& prefix) {
    static std::string path;
    static pid_t maker = 0;
    path = make_desktop_dir(prefix);
    maker = ::getpid();
    std::atexit([] {
        std::error_code ignored;
        if (::getpid() == maker) std::filesystem::remove_all(path, ignored);
    });
    return path;
}

// A fresh desktop directory (see make_desktop_dir), removed with the object.
class ScopedDesktop {
public:
    explicit ScopedDesktop(const std::string& parent = "/tmp") : dir_(make_desktop_dir("qdesk", parent)) {}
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
