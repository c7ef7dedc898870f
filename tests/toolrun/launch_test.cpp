// End to end through qlaunch and wexec: tool runs with their DIRECT calls and
// the KORVA rule, the marked command tail, the link that fails, bad input, and
// a child's output forwarded to the reference IDE module's output window.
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

    // A request file asking for the link, for `program` with the 768 bytes
    // of `tail`, which qlaunch's words cannot give (no NUL, leading spaces).
    std::string request_file(const std::string& program, const std::string& tail) {
        EXPECT_EQ(tail.size(), rq::command_tail.width);
        std::string block(rq::size, '\0');
        auto put = [&](rq::Field f, const std::string& text) { block.replace(f.offset, f.width, text); };
        put(rq::text_1, field("ide", rq::text_1.width, '\0'));
        put(rq::text_2, field("session", rq::text_2.width, '\0'));
        put(rq::startup_item_1, field("item", rq::startup_item_1.width, '\0'));
        put(rq::program_file, field(program, rq::program_file.width, ' '));
        put(rq::library_list, std::string(rq::library_list.width, ' '));
        put(rq::hook_program, std::string(rq::hook_program.width, ' '));
        put(rq::command_tail, tail);
        const std::string path = scratch_.file("request");
        std::ofstream(path, std::ios::binary) << block;
        return path;
    }

    // The return code in the reply block, as qlaunch shows it in JSON.
    static std::string return_code_of(const toolrun_test::Finished& run,
                                      const std::string& field = "return_code") {
        const std::string key = "\"" + field + "\": ";
        const size_t at = run.output.find(key);
        if (at == std::string::npos) return "none";
        const size_t start = at + key.size();
        return run.output.substr(start, run.output.find_first_of(",}", start) - start);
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
    const auto run = launch({"--request", request_file("SHOWTAIL", std::string(768, ' '))});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, shown(" VELKHALL\x7f" + std::string(758, ' ')));
}

// The whole 32-bit return code in the reply block: only KORVA's above 127
// are brought down by 128, whether the tool returns or ends the run itself.
TEST_F(ToolrunLaunch, KorvaRuleOnTheWholeReturnCode) {
    const struct {
        const char* tool;
        const char* result;
        const char* return_code;
    } cases[] = {{"KORVA", "255", "127"},       {"KORVA", "-1", "-1"},
                 {"KORVA", "100000", "99872"}, {"TRAVOLEN", "-1", "-1"},
                 {"TRAV2", "300", "300"}};
    for (const bool stop_run : {false, true}) {
        if (stop_run) ::setenv("QUENDAR_TOOL_STOP_RUN", "1", 1);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.tool) + " " + c.result + (stop_run ? " STOP RUN" : ""));
            ::setenv("QUENDAR_TOOL_RESULT", c.result, 1);
            const auto run = launch({"--json", c.tool, "a.cbl"});
            EXPECT_EQ(return_code_of(run), c.return_code) << run.output;
            EXPECT_EQ(return_code_of(run, "exit_code"),
                      std::to_string(std::stoi(c.return_code) & 0xff))
                << run.output;
        }
    }
    ::unsetenv("QUENDAR_TOOL_STOP_RUN");
}

// A tail that fills its field without NUL, linked: the marker goes in, the
// rest is cut at the end of the field, and the tool runner reads exactly the
// 768 bytes: the marker opens the first of three full pieces.
TEST_F(ToolrunLaunch, ToolTailWithoutNul) {
    ::setenv("QUENDAR_TOOL_RESULT", "0", 1);
    const auto run = launch({"--request", request_file("TRAV2", field("a.cbl", 768, ' '))});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(lines_of(log_), (std::vector<std::string>{
                                  "DIRECT\t1\t", "DIRECT\t6\ta.cbl", defaults,
                                  "DIRECT\t14\tVELKHALL" + std::string(246, ' '),
                                  "DIRECT\t14\t" + std::string(254, ' '),
                                  "DIRECT\t14\t" + std::string(254, ' '), "DIRECT\t2\t",
                                  "tool\tTRAV2"}));
}

// A first word of 767 characters leaves no room for the marker: the launcher
// passes the tail on as it came, and the tool runner sends the word cut to
// 265 and the 768th byte as the only piece.
TEST_F(ToolrunLaunch, FirstWordOf767Characters) {
    std::string word;
    for (size_t i = 0; i < 767; ++i) word += static_cast<char>('a' + i % 26);
    ::setenv("QUENDAR_TOOL_RESULT", "0", 1);
    const auto run = launch({"--request", request_file("TRAV2", word + "x")});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(lines_of(log_), (std::vector<std::string>{
                                  "DIRECT\t1\t", "DIRECT\t6\t" + word.substr(0, 265), defaults,
                                  "DIRECT\t14\tx", "DIRECT\t2\t", "tool\tTRAV2"}));
}

// A link that fails leaves the request's tail as it was: no marker for a
// program or a tool.
TEST_F(ToolrunLaunch, FailedLinkPassesTheTailOnUnchanged) {
    use_velkhall_standin("5");
    const auto program = launch({"SHOWTAIL", "prog", "x"});
    EXPECT_EQ(program.exit_code, 0);
    EXPECT_EQ(program.output,
              "wexec: the IDE link could not be made (status 5): the program runs without it\n" +
                  shown("prog x"));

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

// A hook that writes spaces over the directory of the program name: the base
// name still says KORVA, so the tool runner runs with a name field that
// begins with spaces. It feeds DIRECT, then the call of a tool without a
// name is a run-time error that names the fault.
TEST_F(ToolrunLaunch, ToolNameOfSpacesIsARunTimeError) {
    ::setenv("QUENDAR_PATH", (standin_dir("tools") + ":" + standin_dir("programs")).c_str(), 1);
    ::setenv("QUENDAR_HOOK_NAME", "    KORVA", 1);
    const auto run = launch({"--hook", "HOOK", "dir/KORVA", "a.cbl"});
    ::unsetenv("QUENDAR_HOOK_NAME");
    EXPECT_EQ(run.exit_code, 114) << run.output;
    EXPECT_NE(run.output.find("cannot call \"\": no name given"), std::string::npos) << run.output;
    EXPECT_EQ(lines_of(log_), (std::vector<std::string>{"DIRECT\t1\t", "DIRECT\t6\ta.cbl", defaults,
                                                        "DIRECT\t14\tVELKHALL ", "DIRECT\t2\t"}));
}

// The tools without the directive library beside them.
TEST_F(ToolrunLaunch, MissingDirectiveLibraryIsARunTimeErrorNamingIt) {
    const fs::path tools = scratch_.path() / "tools";
    fs::create_directory(tools);
    fs::create_symlink(standin_dir("tools") + "/TRAV2.so", tools / "TRAV2.so");
    ::setenv("QUENDAR_PATH", tools.c_str(), 1);
    const auto run = launch({"TRAV2", "a.cbl"});
    EXPECT_EQ(run.exit_code, 114) << run.output;
    EXPECT_NE(run.output.find("cannot call \"KESTOV.LBR\""), std::string::npos) << run.output;
    EXPECT_EQ(lines_of(log_), std::vector<std::string>{}) << "DIRECT or the tool ran";
}

// The reference IDE module, linked by default: a child's lines reach qlaunch's
// output through its output window, in order with what the program printed
// before and after the launch.
TEST_F(ToolrunLaunch, ForwardedOutputComesOutOfQlaunch) {
    // "one" CR LF "two" LF on standard output, "three" on standard error
    // without a line end, then exit code 7.
    const auto run = launch({"FORWARD", build_dir + "/standins/children_child",
                             "out=6f6e650d0a74776f0a", "err=7468726565", "exit=7"});
    EXPECT_EQ(run.exit_code, 7) << run.output;
    EXPECT_EQ(run.output, "FORWARD\tbefore\none\ntwo\nthree\nFORWARD\tstatus 0 exit 7\n");
}

}  // namespace
