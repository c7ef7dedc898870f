// Bad input through qlaunch: short and long requests, damaged blocks, a bad
// command line, a library that is no library. Each ends with a clear outcome:
// no crash, and no hang of qlaunch.
#include "launch_fixture.h"

#include <quendar_ide/request.h>

#include <routines/channel_block.h>

#include <signal.h>

#include <algorithm>
#include <random>
#include <thread>

namespace ide_test {
namespace {

namespace block = routines::channel_block;

using IdeBadInput = LaunchTest;

bool crashed(int exit_code) {
    return exit_code == 128 + SIGSEGV || exit_code == 128 + SIGABRT || exit_code == 128 + SIGBUS ||
           exit_code == 128 + SIGILL || exit_code == 128 + SIGFPE;
}

std::vector<uint8_t> showcl_request() {
    return *quendar_ide::build_request({.program = "showcl", .words = {"rc=7"}, .link = false});
}

TEST_F(IdeBadInput, RequestFilesOfEveryLength) {
    struct Case {
        size_t length;
        bool runs;  // the request names showcl completely
    };
    const Case cases[] = {{0, false}, {100, false}, {2099, false}, {2100, true}, {5000, true}};
    for (const Case& c : cases) {
        std::vector<uint8_t> request = showcl_request();
        request.resize(c.length, 'Z');
        Finished f = qlaunch({"--json", "--request", write_file("request", request).string()});
        ASSERT_FALSE(f.timed_out) << c.length;
        EXPECT_FALSE(crashed(f.exit_code)) << c.length << ": " << f.exit_code << f.err;
        if (c.runs) {
            EXPECT_EQ(f.exit_code, 7) << c.length << f.err;
            EXPECT_EQ(json_field(f.out, "return_code"), "7") << f.out;
            EXPECT_EQ(json_field(f.out, "output"), "[\"showcl:[rc=7]\"]");
        } else if (c.length < 528) {
            // qlaunch cannot name its window in so short a request.
            EXPECT_EQ(json_field(f.out, "completion"), "null") << c.length << f.out;
        }
    }
}

// A request or raw-block file that cannot be read is an error naming it,
// before any launcher is started.
TEST_F(IdeBadInput, UnreadableRequestFileIsNamed) {
    for (const char* option : {"--request", "--raw-block"}) {
        Finished f = qlaunch({option, tmp.string()});
        ASSERT_FALSE(f.timed_out) << option;
        EXPECT_EQ(f.exit_code, 2) << option << f.err;
        EXPECT_NE(f.err.find("cannot read " + tmp.string()), std::string::npos) << option << f.err;
    }
}

TEST_F(IdeBadInput, RawBlocksWithDamagedHeaders) {
    struct Case {
        const char* what;
        uint32_t total_length;
        size_t bytes_after_header;
    };
    const Case cases[] = {
        {"4 GiB claimed", 0xFFFFFFFFu, 2100},
        {"7 bytes claimed", 7, 2100},
        {"more claimed than follow", 2108, 100},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> raw(block::header_size);
        block::set_header(raw.data(), c.total_length, 0);
        std::vector<uint8_t> request = showcl_request();
        request.resize(c.bytes_after_header, 0);
        raw.insert(raw.end(), request.begin(), request.end());
        Child q({qlaunch_path(), "--json", "--raw-block", write_file("raw", raw).string()},
                environment());
        // A launcher still waiting for the rest of a block is stopped the way
        // a user stops qlaunch.
        Finished f = q.finish(std::chrono::seconds(2));
        if (f.timed_out) {
            Child again({qlaunch_path(), "--json", "--raw-block", (tmp / "raw").string()},
                        environment());
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill(again.pid(), SIGTERM);
            f = again.finish(std::chrono::seconds(10));
            ASSERT_FALSE(f.timed_out) << c.what << ": qlaunch did not end";
        }
        EXPECT_FALSE(crashed(f.exit_code)) << c.what << ": " << f.exit_code << f.err;
        EXPECT_EQ(json_field(f.out, "output"), "[]") << c.what << ": the program ran";
    }
}

// Random blocks: bytes of any kind, headers of any length, whole blocks of
// random fields. Every launch ends within its time-out, none crashes, and
// each says why it ended in a line of its own.
TEST_F(IdeBadInput, ThousandRandomBlocksEachEndWithAMessage) {
    constexpr int blocks = 1000, workers = 8;
    std::mt19937 random(20261224);
    std::vector<std::vector<uint8_t>> raw(blocks);
    for (int i = 0; i < blocks; ++i) {
        auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
        std::vector<uint8_t>& b = raw[i];
        const size_t data_bytes = below(3000);
        switch (i % 4) {
        case 0:  // a few bytes, the header itself cut short (an empty block is
                 // a request never posted, which the launcher waits for)
            b.resize(1 + below(23));
            break;
        case 1:  // a header of any length
            b.resize(block::header_size + data_bytes);
            break;
        default:  // a whole block of random fields
            b.resize(block::header_size + data_bytes);
        }
        for (uint8_t& byte : b) byte = static_cast<uint8_t>(random());
        if (i % 4 >= 2) block::set_header(b.data(), static_cast<uint32_t>(b.size()), 0);
    }
    std::vector<std::string> faults[workers];
    std::vector<std::thread> running;
    for (int w = 0; w < workers; ++w) {
        running.emplace_back([&, w] {
            for (int i = w; i < blocks; i += workers) {
                const fs::path file = write_file("raw-" + std::to_string(i), raw[i]);
                Finished f = run({qlaunch_path(), "--raw-block", file.string()}, environment(),
                                 std::chrono::seconds(10));
                const bool said = f.err.starts_with("wexec: ") || f.err.starts_with("qlaunch: ") ||
                                  f.err.find("\nwexec: ") != std::string::npos ||
                                  f.err.find("\nqlaunch: ") != std::string::npos;
                // One line each, whatever bytes the request held.
                const bool lines = std::none_of(f.err.begin(), f.err.end(), [](char c) {
                    return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F;
                });
                if (f.timed_out || crashed(f.exit_code) || !said || !lines)
                    faults[w].push_back("block " + std::to_string(i) + " (" +
                                        std::to_string(raw[i].size()) + " bytes): exit " +
                                        std::to_string(f.exit_code) +
                                        (f.timed_out ? ", timed out" : "") + ": " + f.err);
                fs::remove(file);
            }
        });
    }
    for (std::thread& t : running) t.join();
    for (const auto& list : faults) EXPECT_TRUE(list.empty()) << list.size() << " faults, first: " << list[0];
}

// The header's write handle is the creator's number, which in the launcher
// may be anything; here it is the launcher's standard output, itself a pipe
// under qlaunch. Finishing with the request must leave it open.
TEST_F(IdeBadInput, RequestHeaderNamingStandardOutputLeavesItOpen) {
    std::vector<uint8_t> raw(block::header_size);
    const std::vector<uint8_t> request = showcl_request();
    block::set_header(raw.data(), static_cast<uint32_t>(block::header_size + request.size()), 1);
    raw.insert(raw.end(), request.begin(), request.end());
    Finished f = qlaunch({"--json", "--raw-block", write_file("raw", raw).string()});
    ASSERT_FALSE(f.timed_out);
    EXPECT_EQ(f.exit_code, 7) << f.err;
    EXPECT_EQ(json_field(f.out, "output"), "[\"showcl:[rc=7]\"]") << f.out;
}

TEST_F(IdeBadInput, CommandLineOfLetters) {
    Finished f = run({wexec_path(), "abcdefghij"}, environment(), std::chrono::seconds(10));
    ASSERT_FALSE(f.timed_out);
    EXPECT_NE(f.exit_code, 0);
    EXPECT_FALSE(crashed(f.exit_code)) << f.exit_code;
}

TEST_F(IdeBadInput, LibraryListNamingATextFile) {
    fs::path text = tmp / "notes.lbr";
    std::ofstream(text) << "not a library\n";
    Finished f = qlaunch({"--no-link", "--json", "--lib", text.string(), "showcl", "rc=1"});
    ASSERT_FALSE(f.timed_out);
    EXPECT_FALSE(crashed(f.exit_code)) << f.exit_code << f.err;
    // Either the run-time refuses it with a message, or the launch goes on.
    if (f.exit_code != 1) {
        EXPECT_NE(f.err.find("notes.lbr"), std::string::npos) << f.err;
    }
}

// Each case's exit code and the first line it prints, on standard output for
// an answer, on standard error for a usage error; nothing is launched.
// A launcher that cannot be started is named with the system's reason.
TEST_F(IdeBadInput, LauncherThatCannotStartIsNamedWithTheReason) {
    const fs::path not_executable = write_file("wexec-text", {'#', '\n'});
    const std::pair<std::string, const char*> cases[] = {
        {(tmp / "missing" / "wexec").string(), "No such file or directory"},
        {not_executable.string(), "Permission denied"},
    };
    for (const auto& [launcher, reason] : cases) {
        Finished f = qlaunch({"--launcher", launcher, "--no-link", "showcl"});
        ASSERT_FALSE(f.timed_out) << launcher;
        EXPECT_EQ(f.exit_code, 125) << launcher << f.err;
        EXPECT_NE(f.err.find("qlaunch: cannot start the launcher " + launcher + ": " + reason),
                  std::string::npos)
            << f.err;
    }
}

TEST_F(IdeBadInput, QlaunchUsage) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        bool on_stdout;
        std::string first_line;  // its beginning
    };
    const Case cases[] = {
        {{"-h"}, 0, true, "usage: qlaunch "},
        {{"--help"}, 0, true, "usage: qlaunch "},
        {{"--version"}, 0, true, "qlaunch " QUENDAR_VERSION},
        {{}, 2, false, "qlaunch: no PROGRAM given"},
        {{"--bogus", "showcl"}, 2, false, "qlaunch: unknown option --bogus"},
        {{"--request", "r.bin", "showcl"}, 2, false,
         "qlaunch: PROGRAM showcl given with --request"},
        {{"--request", "/nonexistent/request"}, 2, false, "qlaunch: cannot read /nonexistent/request"},
        {{"--no-link", "p", std::string(800, 'w')}, 2, false, "qlaunch: command tail"},
    };
    for (const Case& c : cases) {
        Finished f = qlaunch(c.args);
        const std::string label = c.args.empty() ? "(none)" : c.args[0];
        ASSERT_FALSE(f.timed_out) << label;
        EXPECT_EQ(f.exit_code, c.exit_code) << label << f.err;
        const std::string& text = c.on_stdout ? f.out : f.err;
        EXPECT_TRUE(text.starts_with(c.first_line)) << label << ": " << text;
        EXPECT_EQ((c.on_stdout ? f.err : f.out), "") << label;
    }
    EXPECT_EQ(desktop_entries(), 0u);
}

// wexec and rts-run answer the same options before any run starts.
TEST_F(IdeBadInput, WexecAndRtsRunUsage) {
    for (const std::string& program : {wexec_path(), (build / "bin/rts-run").string()}) {
        const std::string name = fs::path(program).filename();
        struct Case {
            const char* option;
            int exit_code;
            std::string first_line;
        };
        const Case cases[] = {
            {"-h", 0, "usage: " + name + " "},
            {"--help", 0, "usage: " + name + " "},
            {"--version", 0, name + " " QUENDAR_VERSION "\n"},
            {"--bogus", 2, name + ": unknown option --bogus\n"},
        };
        for (const Case& c : cases) {
            Finished f = run({program, c.option}, environment(), std::chrono::seconds(10));
            ASSERT_FALSE(f.timed_out) << name << " " << c.option;
            EXPECT_EQ(f.exit_code, c.exit_code) << name << " " << c.option;
            EXPECT_TRUE((c.exit_code == 0 ? f.out : f.err).starts_with(c.first_line))
                << name << " " << c.option << ": " << f.out << f.err;
        }
    }
}

}  // namespace
}  // namespace ide_test
