// The search path of program files, libraries and modules.
#include "search_path.h"

#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace rts {

namespace {

const std::string& executable_directory() {
    static const std::string* directory = [] {
        char buffer[4096];
        ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        std::string path = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
        size_t slash = path.rfind('/');
        return new std::string(slash == std::string::npos ? std::string() : path.substr(0, slash));
    }();
    return *directory;
}

}  // namespace

std::vector<std::string> search_directories() {
    std::vector<std::string> directories;
    if (const char* path = std::getenv("QUENDAR_PATH")) {
        std::string_view rest = path;
        while (!rest.empty()) {
            size_t colon = rest.find(':');
            std::string_view dir = rest.substr(0, colon);
            if (!dir.empty()) directories.emplace_back(dir);
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    directories.emplace_back(".");
    const std::string& exe = executable_directory();
    if (!exe.empty()) {
        directories.push_back(exe);
        directories.push_back(exe + "/../lib/quendar");
    }
    return directories;
}

}  // namespace rts
