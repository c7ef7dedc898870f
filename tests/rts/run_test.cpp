// rts-run as a real process: the command line its program sees, the return
// code as exit code, run-time errors, files closed at the end of the run, and
// the call trace.
#include "fixture.h"
#include "run_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using rts_test::Finished;
using rts_test::run_process;

std::string rts_run() { return rts_test::build_dir() + "/bin/rts-run"; }

// A directory of the test's own, removed at the end: the current directory of
// the runs, where COBOL files and traces go.
class RtsRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "rts-run-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    Finished run(std::vector<std::string> words, std::vector<std::string> environment = {}) {
        words.insert(words.begin(), rts_run());
        environment.push_back("QUENDAR_PATH=" + rts_test::objects_dir());
        Finished f = run_process({words, environment, dir_.string()});
        EXPECT_FALSE(f.timed_out);
        return f;
    }

    fs::path dir_;
};

TEST_F(RtsRun, ProgramsSeeTheWordsAndEndTheRunWithTheirReturnCode) {
    struct Case {
        std::vector<std::string> words;
        std::string out;
        int exit_code;
    } cases[] = {
        {{"showline", "7", "alpha", "beta"}, "[7 alpha beta] W32RTNS 0", 7},
        // Linux keeps the low 8 bits of an exit status: 300 leaves 44.
        {{"showline", "300"}, "[300] W32RTNS 0", 44},
        {{"showline"}, "[] W32RTNS 0", 255},  // -1
        {{"cmdrc", "9", "gamma  delta"}, "[9 gamma  delta] W32RTNS 0\n", 9},
        {{"cmdrc", "-2"}, "[-2] W32RTNS 0\n", 254},
        {{"cmdrc"}, "[] W32RTNS 0\n", 0},
    };
    for (const Case& c : cases) {
        Finished f = run(c.words);
        EXPECT_EQ(f.out, c.out) << c.words[0];
        EXPECT_EQ(f.err, "") << c.words[0];
        EXPECT_EQ(f.exit_code, c.exit_code) << c.words[0];
    }
}

TEST_F(RtsRun, MissingProgramIsOneErrorLineAndTheRunTimeErrorCode) {
    Finished f = run({"no_such_program", "word"});
    EXPECT_EQ(f.exit_code, rts::run_time_error_exit_code);
    EXPECT_EQ(f.out, "");
    EXPECT_TRUE(f.err.starts_with("run-time error: cannot call \"no_such_program\": not found: "))
        << f.err;
    EXPECT_EQ(f.err.find('\n'), f.err.size() - 1) << f.err;
}

// A utils.lbr planted in the working directory does not replace the one
// installed beside the executable, which comes first.
TEST_F(RtsRun, InstalledLibraryWinsOverOneOfTheSameNameInTheWorkingDirectory) {
    fs::copy_file(rts_test::objects_dir() + "/planted.lbr", dir_ / "utils.lbr");
    Finished f = run({"utils.lbr"});
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.err, "");
    EXPECT_EQ(f.exit_code, 0);
    // The planted file itself does run when nothing else has that name.
    fs::rename(dir_ / "utils.lbr", dir_ / "mine.lbr");
    EXPECT_EQ(run({"mine.lbr"}).out, "planted library ran\n");
}

// A file found only in the current directory runs when nobody else can have
// put it there or changed it; otherwise the call names it and says why not.
TEST_F(RtsRun, FileInTheCurrentDirectoryRunsOnlyWhenNobodyElseCanWriteIt) {
    struct Case {
        const char* name;
        fs::perms directory;
        fs::perms file;
        std::string refusal;
    } cases[] = {
        {"private", fs::perms::owner_all, fs::perms(0644), ""},
        {"file-open", fs::perms::owner_all, fs::perms(0646), "others can write it"},
        {"dir-open", fs::perms::all, fs::perms(0644), "others can write its directory"},
        {"sticky", fs::perms::all | fs::perms::sticky_bit, fs::perms(0644), ""},  // like /tmp
    };
    for (const Case& c : cases) {
        fs::path here = dir_ / c.name;
        fs::create_directory(here);
        fs::copy_file(rts_test::objects_dir() + "/planted.lbr", here / "local.lbr");
        fs::permissions(here / "local.lbr", c.file);
        fs::permissions(here, c.directory);
        Finished f = run_process({{rts_run(), "local.lbr"}, {}, here.string()});
        fs::permissions(here, fs::perms::owner_all);
        ASSERT_FALSE(f.timed_out);
        if (c.refusal.empty()) {
            EXPECT_EQ(f.out, "planted library ran\n") << c.name;
            EXPECT_EQ(f.exit_code, 0) << c.name;
        } else {
            EXPECT_EQ(f.out, "") << c.name;
            EXPECT_EQ(f.err, "run-time error: cannot call \"local.lbr\": refused " +
                                 (here / "local.lbr").string() +
                                 ", found in the current directory: " + c.refusal + "\n");
            EXPECT_EQ(f.exit_code, rts::run_time_error_exit_code) << c.name;
        }
    }
}

TEST_F(RtsRun, WithoutANameItShowsItsUsage) {
    Finished f = run_process({{rts_run()}, {}, dir_.string()});
    EXPECT_EQ(f.exit_code, 2);
    EXPECT_TRUE(f.err.starts_with("usage: rts-run NAME [WORD...]\n")) << f.err;
}

// libcob keeps written records in its buffers until the files are closed:
// only the end of the run closes a file the program left open.
TEST_F(RtsRun, IndexedFileWrittenByAProgramSurvivesTheEndOfTheRun) {
    EXPECT_EQ(run({"idxread"}).exit_code, 2);  // nothing written yet: the check can fail
    EXPECT_EQ(run({"idxwrite"}).exit_code, 0);
    EXPECT_EQ(run({"idxread"}).exit_code, 0);
}

std::vector<std::string> lines_of(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(RtsRun, TraceShowsEachCallByNameAndEachCommandLineSet) {
    fs::path trace = dir_ / "trace.txt";
    Finished f = run({"sequence", "w1", "w2"}, {"QUENDAR_TRACE=" + trace.string()});
    EXPECT_EQ(f.exit_code, 5);
    EXPECT_EQ(lines_of(trace), (std::vector<std::string>{
                                   "cmdline\tw1 w2",
                                   "call\tone.lbr\tlibrary\t0",
                                   "call\trts_which_loaded\tentry\t1",
                                   "call\tno_such_program\tmissing\t-",
                                   "call\todd\\x01name\\x7F\tmissing\t-",
                                   "cmdline\tset\\x09by sequence",
                                   "call\tsequence\tprogram\t5",
                               }));
}

// SENDMSG takes three values: called with none it would read parameters that
// are not there, so the call facility refuses it before it runs.
TEST_F(RtsRun, RegisteredEntryCalledWithoutItsArgumentsIsRefused) {
    fs::path trace = dir_ / "trace.txt";
    Finished f = run({"SENDMSG"}, {"QUENDAR_TRACE=" + trace.string()});
    EXPECT_EQ(f.exit_code, rts::run_time_error_exit_code);
    EXPECT_EQ(f.err,
              "run-time error: cannot call \"SENDMSG\": call refused: the call passes 0 arguments "
              "where the entry takes 3\n");
    EXPECT_EQ(lines_of(trace),
              (std::vector<std::string>{"cmdline\t", "call\tSENDMSG\tentry\t-"}));
}

}  // namespace
