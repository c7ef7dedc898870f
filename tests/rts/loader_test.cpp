// Program files, libraries and modules: the search, loading once, the order
// in which a name is resolved, and files that cannot be loaded.
#include "fixture.h"

#include "../support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;
using rts_test::objects_dir;

rts::CallResult call_name(const std::string& name, rts::OnMissing on_missing = rts::OnMissing::ignore,
                          std::span<const rts::Argument> args = {}) {
    return rts::call_field(name.data(), name.size(), args, on_missing);
}

class Loader : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        rts_test::ensure_registry();
        ::setenv("QUENDAR_PATH", objects_dir().c_str(), 1);
    }
};

// The same source built into one.lbr and two.lbr: the library loaded first
// answers, and a registered entry comes before both.
TEST_F(Loader, RegistryThenLoadedObjectsInLoadOrder) {
    EXPECT_EQ(call_name("one.lbr").value, 0);
    EXPECT_EQ(call_name("two.lbr").value, 0);
    EXPECT_EQ(call_name("rts_which_loaded").value, 1);
    EXPECT_EQ(call_name("rts_only_two").value, 22);
    EXPECT_EQ(call_name("rts_which").value, 0);  // registered
    // A data symbol of a loaded library is no entry.
    EXPECT_FALSE(call_name("rts_which_data").ran);
    EXPECT_EQ(rts::entry_address("rts_which_data", 14), nullptr);
    EXPECT_NE(rts::entry_address("rts_only_two  ", 14), nullptr);
}

TEST_F(Loader, LibraryLoadsOnceAndRunsNothing) {
    EXPECT_FALSE(call_name("ONE.LBR").ran);  // no such file: names are case-sensitive
    rts::CallResult first = call_name(objects_dir() + "/one.lbr");
    rts::CallResult again = call_name("one.lbr");
    EXPECT_TRUE(first.ran);
    EXPECT_EQ(first.value, 0);
    EXPECT_EQ(again.value, 0);
    EXPECT_EQ(call_name("rts_which_loaded").value, 1);
}

TEST_F(Loader, ProgramFileByPathBySearchPathAndByCaseOfItsEntry) {
    int32_t out = 0;
    rts::Argument arg[] = {rts::integer_by_reference(&out)};
    for (const std::string& name : {objects_dir() + "/greet.so", objects_dir() + "/greet",
                                    std::string("greet"), std::string("greet.so")}) {
        out = 0;
        rts::CallResult r = call_name(name, rts::OnMissing::run_time_error, arg);
        EXPECT_EQ(r.value, 7) << name;
        EXPECT_EQ(out, 42) << name;
    }
    // shout.so defines SHOUT: the base name in upper case.
    EXPECT_EQ(call_name("shout", rts::OnMissing::run_time_error, arg).value, 7);
    // A directory given without the file being there is not searched further.
    EXPECT_FALSE(call_name("/nonexistent/greet").ran);
}

TEST_F(Loader, ProgramFileFoundThroughTheCurrentDirectory) {
    ::unsetenv("QUENDAR_PATH");
    fs::path old = fs::current_path();
    fs::current_path(objects_dir());
    // Called without its parameter: greet must see a null pointer, not
    // whatever a register last held.
    EXPECT_EQ(call_name("greet").value, 7);
    fs::current_path(old);
}

// A directory named like the program (a build folder beside the object) is
// no program: the search goes on to the object itself.
TEST_F(Loader, DirectoryNamedLikeTheProgramGivesWayToTheObject) {
    fs::path dir = test_support::make_scratch_dir("rts-shadow");
    fs::create_directories(dir / "greet");
    fs::copy_file(objects_dir() + "/greet.so", dir / "greet.so", fs::copy_options::overwrite_existing);
    int32_t out = 0;
    rts::Argument arg[] = {rts::integer_by_reference(&out)};
    EXPECT_EQ(call_name((dir / "greet").string(), rts::OnMissing::run_time_error, arg).value, 7);
    ::setenv("QUENDAR_PATH", dir.c_str(), 1);
    EXPECT_EQ(call_name("greet", rts::OnMissing::run_time_error, arg).value, 7);
    fs::remove_all(dir);
}

// A module (found as libNAME.so) is loaded; its entries are callable after.
// An entry that is missing is not cached by a literal site.
TEST_F(Loader, ModuleLoadMakesItsEntriesCallableAndMissIsNotCached) {
    static rts::CallSite site("mod_entry");
    rts::CallResult before = rts::call(site, {rts::by_value(4)}, rts::OnMissing::ignore);
    EXPECT_FALSE(before.ran);
    rts::CallResult loaded = call_name("mod", rts::OnMissing::run_time_error);
    EXPECT_TRUE(loaded.ran);
    EXPECT_EQ(loaded.value, 0);
    EXPECT_EQ(rts::call(site, {rts::by_value(4)}).value, 8);
    EXPECT_EXIT(call_name("mod_missing_entry", rts::OnMissing::run_time_error),
                ::testing::ExitedWithCode(rts::run_time_error_exit_code),
                "cannot call \"mod_missing_entry\": not found");
}

// A literal site keeps what it resolved; a field re-resolves each time. The
// library file is removed after the first calls to show the difference.
TEST_F(Loader, LiteralSiteCachesAndFieldReResolves) {
    fs::path dir = test_support::make_scratch_dir("rts-cache");
    fs::copy_file(objects_dir() + "/greet.so", dir / "cached.lbr",
                  fs::copy_options::overwrite_existing);
    ::setenv("QUENDAR_PATH", dir.c_str(), 1);
    static rts::CallSite site("cached.lbr");
    EXPECT_TRUE(rts::call(site).ran);
    EXPECT_TRUE(call_name("cached.lbr").ran);
    fs::remove_all(dir);
    EXPECT_TRUE(rts::call(site).ran);
    EXPECT_FALSE(call_name("cached.lbr").ran);
}

// Files that are not loadable objects: an error naming the file and the
// loader's reason. Under the not-found option a missing file is a silent
// no-op, and one that is there but does not load is skipped with a line
// that says why.
TEST_F(Loader, UnloadableFilesAreRunTimeErrorsOrSkipped) {
    struct Case {
        std::string name;
        std::string message;
        bool there;
    } cases[] = {
        {"text.lbr", "cannot load [^\n]*/text.lbr: [^\n]*(invalid ELF header|file too short)", true},
        {"dir.lbr", "cannot load [^\n]*/dir.lbr: [^\n]*(Is a directory|cannot read file data)", true},
        {"broken.lbr", "cannot load [^\n]*/broken.lbr: [^\n]*librtsabsent.so", true},
        {"no_such.lbr", "not found: no entry of that name and no file no_such.lbr, no_such.lbr.so in",
         false},
        {"/nonexistent/prog", "not found: no file /nonexistent/prog, /nonexistent/prog.so, "
                              "/nonexistent/libprog.so\n", false},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        const rts::CallResult skipped = call_name(c.name);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(skipped.ran) << c.name;
        EXPECT_EQ(skipped.unusable, c.there) << c.name;
        if (c.there)
            EXPECT_TRUE(std::regex_search(
                said, std::regex("^run-time: skipped \"" + c.name + "\": " + c.message)))
                << c.name << ": " << said;
        else
            EXPECT_EQ(said, "") << c.name;
        EXPECT_EXIT(call_name(c.name, rts::OnMissing::run_time_error),
                    ::testing::ExitedWithCode(rts::run_time_error_exit_code),
                    "^run-time error: cannot call \"" + c.name + "\": " + c.message)
            << c.name;
    }
}

}  // namespace
