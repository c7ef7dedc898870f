// SWITCHPROGRAM, GETWINDOWHANDLE, GETPROCESSID and SENDMSG against windows of
// another process.
#include "support.h"

#include <routines/entries.h>
#include <rts/rts.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace winenum_test {
namespace {

// A pid above the kernel's limit (4194304): no process has it.
constexpr uint32_t no_such_process = 0x7FFFFFF0;

// A title text item of exactly `bytes` bytes on the heap, so that a read past
// it is caught by the address sanitizer.
std::unique_ptr<char[]> text_item(const std::string& bytes) {
    auto item = std::make_unique<char[]>(bytes.size());
    std::memcpy(item.get(), bytes.data(), bytes.size());
    return item;
}

// GETWINDOWHANDLE's window after the call, starting from a value that shows
// whether it was written.
struct Lookup {
    int32_t status;
    uint32_t window;
};
Lookup get_window_handle(uint32_t pid, const std::string& text_bytes) {
    auto text = text_item(text_bytes);
    Lookup r{0, 0xDEADBEEF};
    r.status = GETWINDOWHANDLE(&pid, text.get(), &r.window);
    return r;
}

TEST(GetWindowHandle, FindsTheTopmostMatchingWindow) {
    WindowChild child{{"WindowClass", "Editor one"},
                       {"WindowClassMain", "Editor two"},
                       {"WindowClass", "Other"},
                       {"Window", "Edit, wrong class"},
                       {"WindowClass", ""}};
    struct Case {
        std::string text;  // every byte of the caller's item
        int window;        // index in the child, or -1 for none
    };
    const Case cases[] = {
        {std::string("Edit\0", 5), 1},
        {std::string("Editor one\0", 11), 0},
        {std::string("Other\0garbage", 13), 2},   // the text ends at its NUL
        {std::string("\0\0", 2), 4},              // compare length 1: only an empty title
        {std::string("\0", 1), 4},                // nothing is read past the NUL
        {std::string("\0xyz\0", 5), 4},           // a text that begins with NUL is empty
        {std::string("Editor three\0", 13), -1},
        {std::string("Edit, wrong class\0", 18), -1},
    };
    for (const Case& c : cases) {
        const Lookup r = get_window_handle(child.pid(), c.text);
        const std::string shown = c.text.substr(0, c.text.find('\0'));
        if (c.window < 0) {
            EXPECT_EQ(r.status, 1) << shown;
            EXPECT_EQ(r.window, 0u) << shown;
        } else {
            EXPECT_EQ(r.status, 0) << shown;
            EXPECT_EQ(r.window, child.window(c.window)) << shown;
        }
    }
}

TEST(GetWindowHandle, TitleTextWithoutNulIsReadForFortyBytes) {
    const std::string forty(40, 'T');
    WindowChild child{{"WindowClass", forty}, {"WindowClass", forty.substr(0, 39)}};
    // Forty bytes compared, but a title is read as at most 39 characters.
    EXPECT_EQ(get_window_handle(child.pid(), forty).status, 1);
    EXPECT_EQ(get_window_handle(child.pid(), forty.substr(0, 39) + '\0').window,
              child.window(1));
}

TEST(GetWindowHandle, NoSuchWindowOrProcessWritesZero) {
    WindowChild windowless{};
    WindowChild other{{"WindowClass", "Editor"}};
    for (const uint32_t pid : {windowless.pid(), uint32_t{0}, no_such_process}) {
        const Lookup r = get_window_handle(pid, std::string("Edit\0", 5));
        EXPECT_EQ(r.status, 1) << pid;
        EXPECT_EQ(r.window, 0u) << pid;
    }
}

TEST(SwitchProgram, RaisesTheTopmostWindowOfTheProcess) {
    WindowChild child{{"Frame", "lower"}, {"Frame", "upper"}};
    OwnWindow mine("above the child");
    ASSERT_EQ(all_windows().front(), mine.handle());

    const uint32_t pid = child.pid();
    EXPECT_EQ(SWITCHPROGRAM(&pid), 0);
    EXPECT_EQ(all_windows().front(), child.window(1));
    EXPECT_EQ(GETPROCESSID(&pid), 0);
}

TEST(SwitchProgram, ProcessWithoutWindowsGivesOneAndChangesNothing) {
    WindowChild windowless{};
    WindowChild child{{"Frame", "lower"}, {"Frame", "upper"}};
    OwnWindow mine("on top");
    const auto before = all_windows();
    for (const uint32_t pid : {windowless.pid(), uint32_t{0}, no_such_process}) {
        EXPECT_EQ(SWITCHPROGRAM(&pid), 1) << pid;
        EXPECT_EQ(all_windows(), before) << pid;
        // GETPROCESSID reads nothing: it gives back the last status.
        const uint32_t unrelated = child.pid();
        EXPECT_EQ(GETPROCESSID(&unrelated), 1) << pid;
    }
}

// Programs on several threads searching at once each get their own answer:
// the searches share one set of criteria and one found window field.
TEST(GetWindowHandle, SearchesOnSeveralThreadsEachFindTheirOwnWindow) {
    WindowChild first{{"WindowClass", "Editor"}};
    WindowChild second{{"WindowClass", "Editor"}};
    WindowChild third{{"WindowClass", "Editor"}, {"WindowClass", "Output"}};
    struct Search {
        uint32_t pid;
        win32::HWND expected;
    };
    const Search searches[] = {{first.pid(), first.window(0)},
                               {second.pid(), second.window(0)},
                               {third.pid(), third.window(0)}};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (const Search& search : searches) {
        threads.emplace_back([search, &wrong] {
            for (int i = 0; i < 40; ++i) {
                const Lookup r = get_window_handle(search.pid, std::string("Edit\0", 5));
                if (r.status != 0 || r.window != search.expected) ++wrong;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(SwitchProgram, CalledByNameWithTheProcessId) {
    WindowChild child{{"Frame", "lower"}, {"Frame", "upper"}};
    OwnWindow mine("above the child");
    uint32_t pid = child.pid();
    static rts::CallSite switch_program("SWITCHPROGRAM");
    EXPECT_EQ(rts::call(switch_program, {rts::integer_by_reference(&pid)}).value, 0);
    EXPECT_EQ(all_windows().front(), child.window(1));
}

TEST(GetWindowHandle, CalledByNameWithATextEndedByNul) {
    WindowChild child{{"WindowClass", "Output"}, {"WindowClass", "Editor"}};
    uint32_t pid = child.pid();
    // The title text item is only as long as its text and NUL.
    auto text = text_item(std::string("Out\0", 4));
    uint32_t window = 0xDEADBEEF;
    static rts::CallSite get_window_handle("GETWINDOWHANDLE");
    EXPECT_EQ(rts::call(get_window_handle, {rts::integer_by_reference(&pid),
                                            rts::text_by_reference(text.get(), 4),
                                            rts::integer_by_reference(&window)})
                  .value,
              0);
    EXPECT_EQ(window, child.window(0));
}

TEST(SendMessage, PostsTheCompletionMessageWithItsParameter) {
    OwnWindow mine("notify");
    ASSERT_NE(SENDMSG(mine.handle(), 0x7FFFFFFF, 5), 0);
    // A message posted to a window of this process is waiting in its queue.
    win32::MSG m{};
    ASSERT_EQ(win32::PeekMessageA(&m, mine.handle(), 0, 0, win32::PM_REMOVE), win32::TRUE);
    EXPECT_EQ(m.hwnd, mine.handle());
    EXPECT_EQ(m.message, 0x2001u);
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_EQ(m.lParam, 0x7FFFFFFF);
}

TEST(SendMessage, WindowClosedByARunningProcessGivesZero) {
    OwnWindow mine("notify");
    win32::DestroyWindow(mine.handle());
    EXPECT_EQ(SENDMSG(mine.handle(), 1, 0), 0);
}

TEST(SendMessage, PostsToALiveWindowOnlyWhileItsProcessRuns) {
    WindowChild child{{"WindowClass", "notify"}};
    const win32::HWND window = child.window(0);
    EXPECT_NE(SENDMSG(window, 42, 0), 0);
    child.end();
    EXPECT_EQ(SENDMSG(window, 42, 0), 0);
    EXPECT_EQ(SENDMSG(0, 42, 0), 0);
}

}  // namespace
}  // namespace winenum_test
