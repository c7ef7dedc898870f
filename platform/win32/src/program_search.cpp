// The PATH search for the first word of a command line.
#include "program_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace win32::detail {

int find_program(const std::string& word, const char* search_path, std::string& path) {
    if (word.empty()) return ENOENT;
    if (word.find('/') != std::string::npos) {
        // Not checked here: a missing or non-executable file shows up only when the caller tries
        // to start it.
        path = word;
        return 0;
    }
    int error = ENOENT;
    std::string_view rest(search_path);
    for (;;) {
        size_t colon = rest.find(':');
        // With no colon left, the count is npos and takes the whole rest; "/bin:" yields "/bin",
        // then an empty entry.
        std::string_view dir = rest.substr(0, colon);
        std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + word;
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0) {
            if (S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
                path = std::move(candidate);
                return 0;
            }
            // Remembered while the search goes on: a later directory can still succeed, and a
            // later miss does not turn it back into ENOENT.
            error = EACCES;
        }
        // Must come before the prefix is removed: npos + 1 wraps to 0, so the last entry would be
        // tried forever.
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return error;
}

}  // namespace win32::detail
