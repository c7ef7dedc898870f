// End to end through qlaunch and wexec: tool runs with their DIRECT calls and
// the KORVA rule, the marked command tail, and the link that fails.
#include "process.h"
#include "support.h"

#include <launcher/request_block.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace rq = launcher::request_block;
using toolrun_test::field;
using toolrun_test::lines_of;
using toolrun_test::run_process;
using toolrun_test::ScratchDir;
using toolrun_test::standin_dir;

const std::string build_dir = std::getenv("QUENDAR_BUILD_DIR") ? std::getenv("QUENDAR_BUILD_DIR") : ".";
const std::string qlaunch = build_dir + "/bin/qlaunch";
const std::string defaults = "DIRECT\t14\tcsi trav noecho nolist noquery noerrq noflagq ensuite(2)";

class ToolrunLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(desktop_);
        fs::permissions(desktop_, fs::perms::owner_all);
        ::setenv("QUENDAR_DESKTOP", desktop_.c_str(), 1);
        ::setenv("QUENDAR_PATH", standin_dir("tools").c_str(), 1);
        ::setenv("QUENDAR_DIRECT_LOG", log_.c_str(), 1);
        ::unsetenv("QUENDAR_VELK_INITIALIZE");
    }

    // The IDE module stand-in, found before the reference module.
    void use_velkhall_standin(const char* initialize_result) {
        ::setenv("QUENDAR_PATH", (standin_dir("velkhall") + ":" + standin_dir("tools")).c_str(), 1);
        ::setenv("QUENDAR_VELK_INITIALIZE", initialize_result, 1);
    }

    toolrun_test::Finished launch(std::vector<std::string> args) {
        args.insert(args.begin(), qlaunch);
        return run_process(args);
    }

    ScratchDir scratch_;
    std::string desktop_ = scratch_.file("desktop");
    std::string log_ = scratch_.file("direct.log");
};

// The line SHOWTAIL prints for the command line `text`.
std::string shown(const std::string& text) {
    return "SHOWTAIL\t" + std::to_string(text.size()) + "\t" + standin::escaped(text) + "\n";
}

TEST_F(ToolrunLaunch, ToolRunFeedsDirectWithTheMarkerAndAppliesTheKorvaRule) {
    const struct {
        const char* tool;
        const char* result;
        int exit_code;
    } cases[] = {{"KORVA", "200", 72}, {"KORVA", "128", 0}, {"KORVA", "127", 127},
                 {"BRESSLIN", "200", 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.result);
        fs::remove(log_);
        ::setenv("QUENDAR_TOOL_RESULT", c.result, 1);
        const auto run = launch({c.tool, "a.cbl", "x"});
        EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
        EXPECT_EQ(lines_of(log_), (std::vector<std::string>{
                                      "DIRECT\t1\t", "DIRECT\t6\ta.cbl", defaults,
                                      "DIRECT\t14\tVELKHALL  x", "DIRECT\t2\t",
                                      std::string("tool\t") + c.tool}));
    }
}

TEST_F(ToolrunLaunch, LinkedProgramGetsTheMarkedTail) {
    const struct {
        const char* name;
        std::vector<std::string> words;
        std::string command_line;
    } cases[] = {
        {"prog x", {"prog", "x"}, "prog VELKHALL\x7f x"},
        {"tail beginning with NUL: the ten marker bytes", {}, " VELKHALL\x7f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"SHOWTAIL"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const auto run = launch(args);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.output, shown(c.command_line));
    }
}

TEST_F(ToolrunLaunch, LinkedTailOf768Spaces) {
    std::string block(rq::size, '\0');
    auto put = [&](rq::Field f, const std::string& text) { block.replace(f.offset, f.width, text); };
    put(rq::text_1, field("ide", rq::text_1.width, '\0'));
    put(rq::text_2, field("session", rq::text_2.width, '\0'));
    put(rq::startup_item_1, field("item", rq::startup_item_1.width, '\0'));
    put(rq::program_file, field("SHOWTAIL", rq::program_file.width, ' '));
    put(rq::library_list, std::string(rq::library_list.width, ' '));
    put(rq::hook_program, std::string(rq::hook_program.width, ' '));
    put(rq::command_tail, std::string(rq::command_tail.width, ' '));
    const std::string request = scratch_.file("request");
    std::ofstream(request, std::ios::binary) << block;

    const auto run = launch({"--request", request});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, shown(" VELKHALL\x7f" + std::string(758, ' ')));
}

// A link that fails leaves the request's tail as it was: no marker for a
// program or a tool.
TEST_F(ToolrunLaunch, FailedLinkPassesTheTailOnUnchanged) {
    use_velkhall_standin("5");
    const auto program = launch({"SHOWTAIL", "prog", "x"});
    EXPECT_EQ(program.exit_code, 0);
    EXPECT_EQ(program.output, shown("prog x"));

    ::setenv("QUENDAR_TOOL_RESULT", "3", 1);
    const auto tool = launch({"TRAV2", "a.cbl", "x"});
    EXPECT_EQ(tool.exit_code, 3);
    EXPECT_EQ(lines_of(log_), (std::vector<std::string>{"DIRECT\t1\t", "DIRECT\t6\ta.cbl", defaults,
                                                        "DIRECT\t14\tx", "DIRECT\t2\t",
                                                        "tool\tTRAV2"}));
}

// A launcher away from the build's lib/quendar, so that no IDE module can be
// found while the link is asked for.
TEST_F(ToolrunLaunch, MissingIdeModuleIsARunTimeErrorNamingIt) {
    const fs::path bin = scratch_.path() / "bin";
    const fs::path lib = scratch_.path() / "lib";
    fs::create_directories(bin);
    fs::create_directories(lib);
    fs::copy_file(build_dir + "/bin/wexec", bin / "wexec");
    fs::create_symlink(build_dir + "/lib/quendar/utils.lbr", lib / "utils.lbr");
    ::setenv("QUENDAR_PATH", (lib.string() + ":" + standin_dir("tools")).c_str(), 1);

    const auto run = launch({"--launcher", (bin / "wexec").string(), "SHOWTAIL", "x"});
    EXPECT_EQ(run.exit_code, 114) << run.output;
    EXPECT_NE(run.output.find("velkhall"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("SHOWTAIL\t"), std::string::npos) << "the program ran";
}

}  // namespace
