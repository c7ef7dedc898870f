// W32ENUM and its callbacks, used the way the window routines use them:
// criteria first, then EnumWindows with a callback and the found window field.
#include "support.h"

#include <routines/entries.h>
#include <rts/rts.h>
#include <winenum/program.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace winenum_test {
namespace {

const std::string forty(40, 'T');

// Stores the criteria and runs one search; the window found, or 0.
uint32_t search(win32::WNDENUMPROC callback, uint32_t pid, const std::string& title,
                int32_t compare_length) {
    char text[40] = {};
    title.copy(text, sizeof text);
    W32ENUM(&pid, text, &compare_length);
    uint32_t found = 0;
    win32::EnumWindows(callback, reinterpret_cast<win32::LPARAM>(&found));
    return found;
}

uint32_t search_any(uint32_t pid) { return search(&VelkEnumProc, pid, "", 0); }

TEST(WindowEnumeration, ProcessWithoutWindowsLeavesTheFieldAtZero) {
    WindowChild windowless{};
    WindowChild other{{"WindowClass", "Editor"}};
    EXPECT_EQ(search_any(windowless.pid()), 0u);
    EXPECT_EQ(search(&VelkEnumProc2, windowless.pid(), "", 0), 0u);
}

TEST(WindowEnumeration, FindsTheTopmostWindowOfTheProcess) {
    WindowChild child{{"A", "first"}, {"B", "second"}, {"WindowClass", "third"}};
    WindowChild later{{"WindowClass", "other process, on top"}};
    EXPECT_EQ(search_any(child.pid()), child.window(2));

    win32::SetForegroundWindow(child.window(0));
    EXPECT_EQ(search_any(child.pid()), child.window(0));
    EXPECT_EQ(search_any(later.pid()), later.window(0));
}

TEST(WindowEnumeration, ClassMustBeginWithWindowClass) {
    struct Case {
        const char* class_name;
        bool matches;
    };
    const Case cases[] = {
        {"WindowClass", true},        {"WindowClassEditor", true},
        {"WindowClass2", true},       {"Window", false},
        {"WindowClas", false},        {"windowclass", false},
        {"XWindowClass", false},
    };
    for (const Case& c : cases) {
        WindowChild child{{c.class_name, "title"}};
        const uint32_t found = search(&VelkEnumProc2, child.pid(), "", 0);
        EXPECT_EQ(found, c.matches ? child.window(0) : 0u) << c.class_name;
        // The class plays no part for VelkEnumProc.
        EXPECT_EQ(search_any(child.pid()), child.window(0)) << c.class_name;
    }
}

TEST(WindowEnumeration, TitleIsComparedOnTheCompareLength) {
    // Topmost last: "Editor - b.cbl" lies above "Editor - a.cbl".
    WindowChild child{{"WindowClass", forty},
                       {"WindowClass", "Editor - a.cbl"},
                       {"Window", "Editor - c.cbl"},
                       {"WindowClass", "Editor - b.cbl"},
                       {"WindowClass", ""}};
    const win32::HWND forty_title = child.window(0), a = child.window(1), b = child.window(3),
                      empty = child.window(4);
    struct Case {
        std::string title;
        int32_t compare_length;
        win32::HWND expected;
    };
    const Case cases[] = {
        {"", 0, empty},                      // length 0 matches any title
        {"Edit", 4, b},                      // the topmost that begins with Edit
        {"Editor - a.cbl", 14, a},
        {"Editor - a.cbl, the rest", 14, a}, // bytes past the length are not compared
        {"Editor - a.cbl!", 15, 0},          // title shorter than the compared part
        {"Editor - c.cbl", 14, 0},           // class Window
        {forty, 39, forty_title},
        {forty, 40, 0},                      // the title read holds 39 characters and a NUL
        {"", 1, empty},
        {"Edit", -3, empty},                 // out of range: held to 0 ...
        {forty, 1000, 0},                    // ... and to 40
    };
    for (const Case& c : cases)
        EXPECT_EQ(search(&VelkEnumProc2, child.pid(), c.title, c.compare_length), c.expected)
            << '"' << c.title << "\" " << c.compare_length;
}

TEST(WindowEnumeration, CriteriaNotGivenKeepTheirValues) {
    WindowChild first{{"WindowClass", "Editor"}, {"WindowClass", "Output"}};
    WindowChild second{{"WindowClass", "Editor"}, {"WindowClass", "Output"}};
    ASSERT_EQ(search(&VelkEnumProc2, first.pid(), "Edit", 4), first.window(0));

    uint32_t found = 0;
    const auto enumerate = [&found] {
        found = 0;
        win32::EnumWindows(&VelkEnumProc2, reinterpret_cast<win32::LPARAM>(&found));
        return found;
    };
    // A null title keeps title and length: the second process, still "Edit".
    uint32_t pid = second.pid();
    W32ENUM(&pid, nullptr, nullptr);
    EXPECT_EQ(enumerate(), second.window(0));

    // A null length keeps the length: 4 bytes of "Outp...".
    char output[40] = "Output window";
    W32ENUM(&pid, output, nullptr);
    EXPECT_EQ(enumerate(), second.window(1));

    // A null process id copies nothing, whatever follows.
    char editor[40] = "Editor";
    const int32_t six = 6;
    W32ENUM(nullptr, editor, &six);
    EXPECT_EQ(enumerate(), second.window(1));
}

TEST(WindowEnumeration, CallbacksStopAtAMatchAndLeaveTheFieldOtherwise) {
    WindowChild child{{"WindowClass", "Editor"}, {"Frame", "Editor"}};
    WindowChild other{{"WindowClass", "Editor"}};
    const win32::HWND editor = child.window(0), frame = child.window(1);
    // A handle that names no window reads as process 0.
    const win32::HWND gone = 0x7FFFFFF0;
    struct Case {
        win32::WNDENUMPROC callback;
        uint32_t target;
        win32::HWND window;
        bool matches;
    };
    const Case cases[] = {
        {&VelkEnumProc, child.pid(), frame, true},
        {&VelkEnumProc, other.pid(), frame, false},
        {&VelkEnumProc2, child.pid(), editor, true},
        {&VelkEnumProc2, child.pid(), frame, false},  // class Frame
        {&VelkEnumProc2, other.pid(), editor, false},
        {&VelkEnumProc, 0, gone, false},  // no window belongs to process 0
        {&VelkEnumProc2, 0, gone, false},
    };
    for (const Case& c : cases) {
        char text[40] = "Edit";
        const int32_t length = 4;
        W32ENUM(&c.target, text, &length);
        uint32_t found = 0xDEADBEEF;
        const win32::BOOL result = c.callback(c.window, reinterpret_cast<win32::LPARAM>(&found));
        const bool second = c.callback == &VelkEnumProc2;
        EXPECT_EQ(result, c.matches ? win32::FALSE : win32::TRUE)
            << second << ' ' << c.target << ' ' << c.window;
        EXPECT_EQ(found, c.matches ? c.window : 0xDEADBEEF)
            << second << ' ' << c.target << ' ' << c.window;
    }
}

// A program reaches W32ENUM and the callbacks through the call facility, with
// the found window field's address passed whole as the lParam.
TEST(WindowEnumeration, EntriesAnswerCallsByName) {
    WindowChild child{{"WindowClass", "Editor"}, {"WindowClass", "Output"}};
    uint32_t pid = child.pid();
    char text[40] = "Edit";
    int32_t length = 4;
    static rts::CallSite w32enum("W32ENUM");
    ASSERT_TRUE(rts::call(w32enum, {rts::integer_by_reference(&pid),
                                    rts::text_by_reference(text, sizeof text),
                                    rts::integer_by_reference(&length)})
                    .ran);
    // On the heap, so that its address does not fit 32 bits.
    auto found = std::make_unique<uint32_t>(0);
    const auto call_back = [&](const char* name, win32::HWND window) {
        *found = 0;
        return rts::call_field(name, std::strlen(name),
                               {rts::by_value(static_cast<int32_t>(window)),
                                rts::pointer_by_value(found.get())})
            .value;
    };
    EXPECT_EQ(call_back("VelkEnumProc2", child.window(1)), win32::TRUE);
    EXPECT_EQ(*found, 0u);
    EXPECT_EQ(call_back("VelkEnumProc2", child.window(0)), win32::FALSE);
    EXPECT_EQ(*found, child.window(0));
    EXPECT_EQ(call_back("VelkEnumProc", child.window(1)), win32::FALSE);
    EXPECT_EQ(*found, child.window(1));
}

}  // namespace
}  // namespace winenum_test
