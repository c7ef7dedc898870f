// Every way a launch ends with a non-zero code, or drops part of what the
// request asked for, says why in one line on standard error that starts
// with "wexec: ".
#include "launch_harness.h"

#include <routines/channel_block.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace launch_test {
namespace {

// `total` is what the header claims, its own 8 bytes included, and `data_bytes` is what really
// follows. The two are independent so that a test can make them disagree: 2108 claims a full
// request of 2100 bytes while only 1000 are there.
std::vector<uint8_t> raw_block(uint32_t total, size_t data_bytes) {
    std::vector<uint8_t> b(routines::channel_block::header_size + data_bytes, 0);
    routines::channel_block::set_header(b.data(), total, 0);
    return b;
}

// The output's lines that start with "wexec: ".
std::vector<std::string> wexec_lines(const std::string& output) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < output.size();) {
        // A last line without a line feed gives npos, which is brought down to the output's size.
        // `at` then moves past the end and the loop stops.
        const size_t end = std::min(output.find('\n', at), output.size());
        const std::string line = output.substr(at, end - at);
        if (line.starts_with("wexec: ")) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// The launch is kept as a function, so it runs when the loop reaches its case and not while the
// table is being built. `line` needs to be only a part of the message, which leaves room for text
// that differs from run to run.
struct Case {
    const char* what;
    std::function<Outcome()> launch;
    uint32_t exit_code;
    std::string line;  // a part of the one "wexec: " line
};

// wexec inherits the variable when it starts, so it has to be set around the whole launch.
// Afterwards it is removed, not put back to an earlier value, and the next case starts without it.
Outcome with_env(const char* name, const char* value, const std::function<Outcome()>& launch) {
    setenv(name, value, 1);
    Outcome out = launch();
    unsetenv(name);
    return out;
}

TEST(SilentPaths, EachSaysWhyInOneLine) {
    // Begins in the middle of the line, because the text before it names the request channel,
    // whose number is not fixed.
    const std::string claims = " is damaged: its header claims fewer than 8 or more than 16777216 bytes";
    // Several cases sit right at a limit: a header claiming 7 bytes is one below the smallest
    // block, and a first word of 759 characters is one above the longest that can be marked. Cases
    // with exit code 0 are those where the program still ran and only a part of the request was
    // dropped.
    const Case cases[] = {
        {"unreadable request channel",
         [] { return launch_with_command_line("0000000999"); }, 1,
         "wexec: cannot read the launch request on channel 999: Bad file descriptor"},
        {"block header claiming 0 bytes",
         [] { return launch(Request(), {.raw_block = raw_block(0, 100)}); }, 1, claims},
        {"block header claiming 7 bytes",
         [] { return launch(Request(), {.raw_block = raw_block(7, 0)}); }, 1, claims},
        {"block header claiming 4 GiB",
         [] { return launch(Request(), {.raw_block = raw_block(0xFFFFFFFFu, 100)}); }, 1, claims},
        {"data area shorter than the header claims",
         [] { return launch(Request(), {.raw_block = raw_block(2108, 1000)}); }, 1,
         " is cut short: the channel holds less than its header claims"},
        {"block header cut short",
         [] { return launch(Request(), {.raw_block = std::vector<uint8_t>(5, 0x10)}); }, 1,
         " is cut short: the channel holds less than its header claims"},
        {"request shorter than the request block",
         [] {
             Request r = Request().program("PROG");
             // Shortened after the program name is set, since the setters write at fixed offsets
             // and need the full block.
             r.bytes.resize(100);
             return launch(r);
         },
         1, "wexec: the launch request holds 100 bytes, fewer than 2100"},
        {"unreadable reply channel",
         [] { return with_env("QUENDAR_LAUNCH_RESULT", "5", [] {
                  // The handle 999 goes only into the request. The program has already run by the
                  // time the reply is needed, so its code 5 is still the exit code.
                  return launch(Request().program("PROG"), {.reply_field = 999});
              }); },
         5, "wexec: cannot read the reply block on channel 999: Bad file descriptor; return code 5 "
            "not reported"},
        {"reply that cannot be written back",
         [] { return with_env("QUENDAR_LAUNCH_RESULT", "5", [] {
                  // Here the reply can be read, as its channel is the real one, and fails only on
                  // the way back, because the handle in its header is 999.
                  return launch(Request().program("PROG"), {.reply_write_field = 999});
              }); },
         5, "wexec: cannot write the reply block to handle 999: Bad file descriptor; return code 5 "
            "not reported"},
        {"reply too short for the return code",
         [] { return launch(Request().program("PROG"), {.reply_size = 4}); }, 0,
         "wexec: the reply block holds 4 bytes, too few for the return code (8); return code 0 "
         "not reported"},
        {"completion message that cannot be posted",
         [] { return with_env("QUENDAR_LAUNCH_RESULT", "300", [] {
                  // 0x7777 is the 30583 of the message. The exit code keeps only the low byte of
                  // 300, which is 44, while the message gives the return code in full.
                  return launch(Request().program("PROG"), {.window_field = 0x7777});
              }); },
         300 % 256,
         "wexec: cannot post the completion message to window 30583: no such window; the reply "
         "with return code 300 waits on channel "},
        {"program not found",
         [] { return launch(Request().program("NOSUCHPROG")); }, 114,
         "wexec: program \"NOSUCHPROG\" not found"},
        {"listed library not found",
         [] { return launch(Request().program("PROG").libraries("nolib.lbr")); }, 0,
         "wexec: library \"nolib.lbr\" not found: the launch goes on without it"},
        {"listed library that does not load",
         [] {
             // The file has to exist: the library is then found and fails only on loading, which
             // gives a different message from the "not found" case above.
             const std::string path = ::testing::TempDir() + "not-elf.lbr";
             FILE* f = std::fopen(path.c_str(), "w");
             std::fputs("text\n", f);
             // Closed before the launch so that the buffered text is in the file when wexec opens
             // it.
             std::fclose(f);
             return launch(Request().program("PROG").libraries(path));
         },
         0, "\" cannot be used: the launch goes on without it"},
        {"library whose name holds a line feed",
         [] { return launch(Request().program("PROG").libraries("a\nb")); }, 0,
         "wexec: library \"a\\x0ab\" not found: the launch goes on without it"},
        {"hook not found",
         [] { return launch(Request().program("PROG").hook("NOHOOK")); }, 0,
         "wexec: hook program \"NOHOOK\" not found: the launch goes on without it"},
        {"IDE link that fails",
         [] { return with_env("QUENDAR_VELK_INITIALIZE", "5", [] {
                  // The tail is set along with the link, so there are words the marker would have
                  // been placed between had the link been made.
                  return launch(Request().program("PROG").tail("a b").link("one", "two"));
              }); },
         0, "wexec: the IDE link could not be made (status 5): the program runs without it"},
        {"first word too long for the marker",
         [] { return launch(Request().program("PROG").tail(std::string(759, 'w')).link("one", "two")); },
         0, "wexec: the first word of the command tail is longer than 758 characters: the tail goes "
            "on without the IDE link's marker"},
    };
    for (const Case& c : cases) {
        // Each case is a run of its own, with a fresh log and new channels, so a failure in one
        // leaves nothing behind for the next.
        const Outcome out = c.launch();
        EXPECT_EQ(out.exit_code, c.exit_code) << c.what << "\n" << out.output;
        const std::vector<std::string> lines = wexec_lines(out.output);
        // Exactly one line: none would mean a silent ending, two a problem reported twice. The
        // check is fatal because `lines[0]` is read next, so a failure here also leaves the
        // remaining cases unrun.
        ASSERT_EQ(lines.size(), 1u) << c.what << "\n" << out.output;
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << c.what << "\n" << lines[0];
    }
}

}  // namespace
}  // namespace launch_test
