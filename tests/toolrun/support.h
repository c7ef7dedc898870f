// Helpers of the tool runner's tests: a scratch directory, the lines of a
// stand-in's record, and fixed-width fields.
#pragma once

#include "../standins/tools/record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace toolrun_test {

// A directory of its own for one test, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "toolrun-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The lines of a record file; none when it does not exist.
inline std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The directory of the stand-ins named `topic` in the build tree.
inline std::string standin_dir(const std::string& topic) {
    const char* build = std::getenv("QUENDAR_BUILD_DIR");
    return std::string(build != nullptr ? build : ".") + "/standins/" + topic;
}

// A field of `width` bytes: `text`, then `fill` to the end.
inline std::string field(const std::string& text, size_t width, char fill) {
    std::string f = text.substr(0, width);
    f.resize(width, fill);
    return f;
}

}  // namespace toolrun_test
