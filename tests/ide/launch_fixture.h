// What the launch tests share: a private desktop and trace file per test,
// qlaunch and wexec of this build, the stand-ins on the search path.
#pragma once

#include "child.h"

#include <desktop_record.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ide_test {

namespace fs = std::filesystem;

class LaunchTest : public testing::Test {
protected:
    void SetUp() override {
        const char* b = std::getenv("QUENDAR_BUILD_DIR");
        ASSERT_NE(b, nullptr) << "QUENDAR_BUILD_DIR is not set";
        build = b;
        char pattern[] = "/tmp/quendar-ide-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tmp = pattern;
        fs::create_directory(tmp / "desktop");
        fs::permissions(tmp / "desktop", fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override { fs::remove_all(tmp); }

    std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> env = {
            "QUENDAR_DESKTOP=" + (tmp / "desktop").string(),
            "QUENDAR_TRACE=" + (tmp / "trace").string(),
            "QUENDAR_PATH=" + (build / "standins/ide").string() + ":" +
                (build / "standins/tools").string(),
        };
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }

    std::string qlaunch_path() const { return (build / "bin/qlaunch").string(); }
    std::string wexec_path() const { return (build / "bin/wexec").string(); }

    Finished qlaunch(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        args.insert(args.begin(), qlaunch_path());
        return run(args, environment(env));
    }

    // The lines of the run-time's trace: call, name, resolution, result.
    std::vector<std::string> trace_calls() const {
        std::ifstream in(tmp / "trace");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("call\t")) lines.push_back(line.substr(5));
        }
        return lines;
    }

    fs::path write_file(const std::string& name, const std::vector<uint8_t>& bytes) const {
        fs::path p = tmp / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    // Window records still in this test's desktop table, live owner or not:
    // a window that its owner did not destroy counts even after the owner
    // has gone.
    size_t desktop_entries() const {
        namespace layout = win32::desktop::layout;
        std::ifstream in(tmp / "desktop/windows", std::ios::binary);
        unsigned char header[layout::header_size] = {};
        if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return 0;
        return layout::get<uint32_t>(header, layout::h_count);
    }

    fs::path build;
    fs::path tmp;
};

// The JSON text of one field of qlaunch's object, up to the next field.
inline std::string json_field(const std::string& json, const std::string& name) {
    size_t at = json.find("\"" + name + "\": ");
    if (at == std::string::npos) return "<missing>";
    at += name.size() + 4;
    size_t end;
    if (name == "output") {
        end = json.rfind("]}") + 1;
    } else if (json.compare(at, 1, "{") == 0) {
        end = json.find('}', at) + 1;
    } else {
        end = json.find(", \"", at);
    }
    return json.substr(at, end - at);
}

}  // namespace ide_test
