// GnuCOBOL programs run the way a COBOL programmer runs them: launched
// through qlaunch (reply block and completion message included), run with
// rts-run, and compared with cobcrun of the same module where cobcrun is on
// the machine and is the reference.
#include "launch_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ide_test {
namespace {

class CobolPrograms : public LaunchTest {
protected:
    void SetUp() override {
        LaunchTest::SetUp();
        // COBOL programs make their files in the current directory.
        previous_ = fs::current_path();
        fs::current_path(tmp);
    }
    void TearDown() override {
        fs::current_path(previous_);
        LaunchTest::TearDown();
    }

    std::vector<std::string> cobol_environment(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> env = {"QUENDAR_PATH=" + search_path()};
        env.insert(env.end(), extra.begin(), extra.end());
        return environment(env);
    }
    fs::path programs() const { return build / "standins/cobol"; }
    // far/ holds a callee that only the search path finds.
    std::string search_path() const {
        return programs().string() + ":" + (programs() / "far").string();
    }

    Finished launch(const std::vector<std::string>& words, std::vector<std::string> options = {},
                    const std::vector<std::string>& env = {}) {
        options.insert(options.begin(), {qlaunch_path(), "--no-link", "--json"});
        options.insert(options.end(), words.begin(), words.end());
        return run(options, cobol_environment(env));
    }
    Finished rts_run(const std::vector<std::string>& words, const std::vector<std::string>& env = {}) {
        std::vector<std::string> argv{(build / "bin/rts-run").string()};
        argv.insert(argv.end(), words.begin(), words.end());
        return run(argv, cobol_environment(env));
    }
    // cobcrun finds the module through COB_LIBRARY_PATH, as its users set it.
    Finished cobcrun(const std::vector<std::string>& words) {
        std::vector<std::string> argv{"/usr/bin/cobcrun"};
        argv.insert(argv.end(), words.begin(), words.end());
        return run(argv, {"COB_LIBRARY_PATH=" + search_path()});
    }
    static bool have_cobcrun() { return ::access("/usr/bin/cobcrun", X_OK) == 0; }

    fs::path previous_;
};

// The lines of a program's standard output as qlaunch's JSON shows them.
std::string json_lines(const std::vector<std::string>& lines) {
    std::string json = "[";
    for (const std::string& line : lines) json += (json.size() > 1 ? ", \"" : "\"") + line + "\"";
    return json + "]";
}

std::string text_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

struct Case {
    const char* what;
    std::vector<std::string> words;   // the program and its words
    std::vector<std::string> output;  // its standard output, line by line
    int32_t return_code;
    bool cobcrun_is_reference;        // cobcrun gives the same output and exit status
    std::string error = {};           // the run-time's line on standard error, if any
};

TEST_F(CobolPrograms, RunAsUnderCobcrunWithTheWholeReturnCodeReported) {
    const std::string pie = (programs() / "pieprog").string();
    const std::string pie_error =
        "run-time error: cannot call \"pieprog\": cannot load " + pie + ": " + pie +
        ": cannot dynamically load position-independent executable (a program built as an "
        "executable; build it with cobc -m)\n";
    const Case cases[] = {
        {"STOP RUN with a code beyond 8 bits", {"stoprun"}, {}, 300, true},
        {"STOP RUN RETURNING in a called program", {"stopret"}, {"inner stops"}, 70000, true},
        {"a libcob run-time error ends the run", {"rterror"}, {}, 1, true},
        // cobcrun runs the exit procedure again on its second STOP RUN, until
        // its stack is gone; here the later STOP RUN ends the run, once.
        {"STOP RUN again from an exit procedure", {"twice"},
         {"stopping with 3", "exit procedure stops with 12"}, 12, false},
        {"STOP RUN from another thread", {"threadstop"}, {}, 77, false},
        {"a PROGRAM-ID with a hyphen", {"main-prog"}, {"main-prog ran"}, 7, true},
        {"a PROGRAM-ID of 31 characters", {"long-program-id-with-hyphens-31"},
         {"long name ran"}, 31, true},
        {"a PROGRAM-ID beyond ASCII", {"café-1"}, {"cafe ran"}, 0, true},
        {"ARGUMENT-NUMBER, ARGUMENT-VALUE and COMMAND-LINE", {"args", "one", "two"},
         {"argc=0002 arg1=[one] line=[one two]"}, 0, true},
        {"a main program with CHAINING", {"chain", "one", "two"}, {"chained [one     ]"}, 0, true},
        {"C$CALLEDBY, C$NARG, MODULE-PATH and EXIT PROGRAM of a main program",
         {"calledby", "a", "b"},
         {"calledby +0000000000 [            ] narg 0002",
          "path " + (programs() / "calledby.so").string(), "ran on past EXIT PROGRAM"},
         5, true},
        {"COBOL calls found through the search path, CANCEL and an ENTRY", {"callfar"},
         {"farcallee 1 hello   ", "farcallee 2 hello   ", "farcallee 1 hello   ",
          "far-entry hello   "},
         6, true},
        {"a COBOL call of a program that is nowhere", {"callmissing"},
         {"not found, as expected"}, 1, true},
        // cobcrun finds no WAITEXE at all.
        {"a COBOL call of an entry with too few arguments", {"waitone"}, {}, 114, false,
         "run-time error: cannot call \"WAITEXE\": call refused: the call passes 1 argument "
         "where the entry takes 6\n"},
        {"an INDEXED file left open", {"idxwrite"}, {}, 0, true},
        {"a program built with cobc -x", {"pieprog"}, {}, 114, false, pie_error},
        {"a COBOL call of a program built with cobc -x", {"callpie"}, {}, 114, false, pie_error},
        // cobcrun says "entry point 'renamed' not found" and ends with 1.
        {"a file whose PROGRAM-ID is not its name", {"renamed"}, {}, 114, false,
         "run-time error: cannot call \"renamed\": the file " + (programs() / "renamed.so").string() +
             " holds no entry renamed, RENAMED\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int exit_status = c.return_code & 0xFF;
        Finished q = launch(c.words);
        ASSERT_FALSE(q.timed_out);
        EXPECT_EQ(json_field(q.out, "return_code"), std::to_string(c.return_code)) << q.out << q.err;
        EXPECT_NE(json_field(q.out, "completion").find("\"message\": 8193"), std::string::npos)
            << q.out;
        EXPECT_EQ(json_field(q.out, "exit_code"), std::to_string(exit_status)) << q.out;
        EXPECT_EQ(json_field(q.out, "output"), json_lines(c.output)) << q.out;

        Finished r = rts_run(c.words);
        EXPECT_EQ(r.exit_code, exit_status) << r.err;
        EXPECT_EQ(r.out, text_lines(c.output));
        if (!c.error.empty()) {
            EXPECT_EQ(q.err, c.error);
            EXPECT_EQ(r.err, c.error);
        }

        if (c.cobcrun_is_reference && have_cobcrun()) {
            Finished ref = cobcrun(c.words);
            EXPECT_EQ(ref.exit_code, exit_status) << ref.err;
            EXPECT_EQ(ref.out, text_lines(c.output));
        }
    }
}

// The record idxwrite wrote is whole: the clean-up closed the file before
// the report went out.
TEST_F(CobolPrograms, FileLeftOpenIsWholeAfterTheLaunch) {
    ASSERT_EQ(json_field(launch({"idxwrite"}).out, "return_code"), "0");
    EXPECT_EQ(rts_run({"idxread"}).exit_code, 0);
}

// A COBOL program's calls are in the trace like every other call, with the
// result of each.
TEST_F(CobolPrograms, CobolCallsAreTracedWithTheirResults) {
    launch({"callfar"});
    std::vector<std::string> calls;
    for (const std::string& line : trace_calls())
        if (line.starts_with("far") || line.starts_with("callfar")) calls.push_back(line);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "farcallee\tprogram\t1", "farcallee\tprogram\t2", "farcallee\tprogram\t1",
                         "far-entry\tentry\t0", "callfar\tprogram\t6"}));
}

// A callee planted in the current directory that others can write is
// refused by the run-time's search, and libcob's own search, which looks in
// the current directory first, does not load it instead.
TEST_F(CobolPrograms, RefusedFileInTheCurrentDirectoryIsNotCalled) {
    fs::copy_file(programs() / "far/farcallee.so", tmp / "farcallee.so");
    fs::permissions(tmp / "farcallee.so", fs::perms(0646));
    Finished r = run({(build / "bin/rts-run").string(), "callfar"},
                     environment({"QUENDAR_PATH=" + programs().string()}));
    EXPECT_EQ(r.exit_code, 114);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("run-time error: cannot call \"farcallee\": refused ")) << r.err;
}

// The hook runs before the program; when it ends the run, the report still
// goes out, once, with the hook's code, and the program never runs.
TEST_F(CobolPrograms, HookThatEndsTheRunIsReportedWithItsCode) {
    Finished q = launch({"stoprun"}, {"--hook", "stophook"});
    ASSERT_FALSE(q.timed_out);
    EXPECT_EQ(json_field(q.out, "return_code"), "9") << q.out << q.err;
    EXPECT_NE(json_field(q.out, "completion").find("\"message\": 8193"), std::string::npos);
    EXPECT_EQ(json_field(q.out, "output"), json_lines({"hook stops"}));
}

}  // namespace
}  // namespace ide_test
