// Many launches reporting to one notify window whose owner reads nothing
// until they have all ended: every completion message is waiting.
#include "launch_fixture.h"

#include "channel.h"
#include "process.h"

#include <quendar_ide/launch.h>
#include <quendar_ide/notify_window.h>
#include <quendar_ide/request.h>

#include <win32/user.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <set>
#include <thread>

namespace {

using namespace ide_test;
namespace ide = quendar_ide;

// Keeps a launch's reply channel and process handle open after its loop pass ends; both are needed
// again once all launches are running.
struct Started {
    ide::Channel reply;
    ide::LauncherProcess launcher;
};

class SharedWindow : public LaunchTest {
protected:
    // The launches of this process find the test's desktop and stand-ins.
    void use_test_environment() {
        for (const std::string& setting : environment()) {
            size_t eq = setting.find('=');
            ::setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
        }
    }

    ide::LaunchSpec showcl_spec(int rc, uint32_t window) {
        ide::LaunchSpec spec;
        spec.launcher = wexec_path();
        spec.request = *ide::build_request({.program = "showcl", .words = {"rc=" + std::to_string(rc)}, .link = false});
        spec.notify_window = window;
        spec.capture_output = true;
        return spec;
    }
};

TEST_F(SharedWindow, FiftyLaunchesGetAllFiftyCompletionMessages) {
    use_test_environment();
    auto window = ide::NotifyWindow::create();
    ASSERT_TRUE(window) << window.error();
    // The launchers' output goes into one pipe, read at the end.
    win32::HANDLE out_read = 0, out_write = 0, inheritable = 0;
    ASSERT_TRUE(win32::CreatePipe(&out_read, &out_write, nullptr, 1 << 20));
    ASSERT_TRUE(win32::DuplicateHandle(win32::GetCurrentProcess(), out_write,
                                       win32::GetCurrentProcess(), &inheritable, 0, win32::TRUE,
                                       win32::DUPLICATE_SAME_ACCESS));
    win32::CloseHandle(out_write);

    constexpr int launches = 50;
    std::vector<std::unique_ptr<Started>> started;
    for (int i = 0; i < launches; ++i) {
        auto request_data = ide::build_request(
            {.program = "showcl", .words = {"rc=" + std::to_string(i)}, .link = false});
        ASSERT_TRUE(request_data) << request_data.error();
        auto reply = ide::Channel::create(8);
        auto request = ide::Channel::create(static_cast<uint32_t>(request_data->size()));
        ASSERT_TRUE(reply && request);
        std::ranges::fill(reply->data(), uint8_t{0});
        reply->post();
        std::ranges::copy(*request_data, request->data().begin());
        ASSERT_TRUE(ide::set_report_fields(request->data(), window->handle(), reply->read_handle()));
        auto launcher = ide::start_launcher(wexec_path(), request->read_handle(),
                                            {.output = inheritable});
        ASSERT_TRUE(launcher) << launcher.error();
        request->close_read();
        reply->close_write();
        request->post();
        started.push_back(std::make_unique<Started>(Started{std::move(*reply), std::move(*launcher)}));
    }
    win32::CloseHandle(inheritable);
    std::set<int64_t> expected;
    for (const auto& s : started) {
        ASSERT_EQ(win32::WaitForSingleObject(s->launcher.process.get(), 30000),
                  win32::WAIT_OBJECT_0);
        expected.insert(s->reply.read_handle());
    }

    std::set<int64_t> reported;
    win32::MSG m{};
    while (win32::PeekMessageA(&m, window->handle(), 0, 0, win32::PM_REMOVE)) {
        EXPECT_EQ(m.message, ide::completion_message);
        reported.insert(m.lParam);
    }
    EXPECT_EQ(reported, expected);
    for (auto& s : started) {
        auto block = s->reply.take();
        ASSERT_TRUE(block) << block.error();
    }
    win32::CloseHandle(out_read);
}

// An IDE keeps one window for its launches: each launch given it takes the
// completion message of its own launcher, never one left in the queue from
// before, and the window stays the caller's.
TEST_F(SharedWindow, LaunchesGivenTheCallersWindowTakeOnlyTheirOwnCompletion) {
    use_test_environment();
    auto window = ide::NotifyWindow::create();
    ASSERT_TRUE(window) << window.error();
    for (int rc : {3, 0, 7}) {
        // A completion message that no launch of this window's has sent.
        ASSERT_TRUE(win32::PostMessageA(window->handle(), ide::completion_message, 0, 424242));
        auto outcome = ide::launch(showcl_spec(rc, window->handle()));
        ASSERT_TRUE(outcome) << outcome.error();
        ASSERT_TRUE(outcome->completion);
        EXPECT_NE(outcome->completion->lparam, 424242);
        EXPECT_EQ(outcome->return_code, rc);
    }
    EXPECT_TRUE(win32::IsWindow(window->handle()));
}

TEST_F(SharedWindow, AWindowOfAnotherThreadIsRefusedBeforeAnythingStarts) {
    use_test_environment();
    std::promise<uint32_t> made;
    std::promise<void> done;
    std::thread owner([&] {
        auto window = ide::NotifyWindow::create();
        made.set_value(window ? window->handle() : 0);
        done.get_future().wait();
    });
    uint32_t other = made.get_future().get();
    ASSERT_NE(other, 0u);
    bool started = false;
    auto spec = showcl_spec(0, other);
    spec.on_started = [&](uint32_t) { started = true; };
    auto outcome = ide::launch(spec);
    done.set_value();
    owner.join();
    ASSERT_FALSE(outcome);
    EXPECT_NE(outcome.error().find("is not a window of the launching thread"), std::string::npos) << outcome.error();
    EXPECT_FALSE(started);
}

}  // namespace
