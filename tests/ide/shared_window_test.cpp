// Many launches reporting to one notify window whose owner reads nothing
// until they have all ended: every completion message is waiting.
#include "launch_fixture.h"

#include "channel.h"
#include "notify_window.h"
#include "process.h"

#include <quendar_ide/launch.h>
#include <quendar_ide/request.h>

#include <win32/user.h>

#include <cstdlib>
#include <memory>
#include <set>

namespace {

using namespace ide_test;
namespace ide = quendar_ide;

// Keeps a launch's reply channel and process handle open after its loop pass ends; both are needed
// again once all launches are running.
struct Started {
    ide::Channel reply;
    ide::LauncherProcess launcher;
};

class SharedWindow : public LaunchTest {};

TEST_F(SharedWindow, FiftyLaunchesGetAllFiftyCompletionMessages) {
    for (const std::string& setting : environment()) {
        // Splits at the first '=', so a value may itself contain one. The settings go into this
        // process's environment, as start_launcher is passed none below.
        size_t eq = setting.find('=');
        ::setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
    }
    auto window = ide::NotifyWindow::create();
    ASSERT_TRUE(window) << window.error();
    // The launchers' output goes into one pipe, read at the end.
    win32::HANDLE out_read = 0, out_write = 0, inheritable = 0;
    // Asks for a megabyte because nothing drains the pipe while the launchers run, and a full pipe
    // would block their writes.
    ASSERT_TRUE(win32::CreatePipe(&out_read, &out_write, nullptr, 1 << 20));
    // CreatePipe got no security attributes, so its ends are not inheritable; the launchers are
    // given this inheritable duplicate.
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
        // Has to come before close_write() below, which gives up this process's writing end.
        reply->post();
        std::ranges::copy(*request_data, request->data().begin());
        // Must follow the copy, which covers the whole block and would put zeros back into both
        // fields. The read handle doubles as the launch's identity in its completion message.
        ASSERT_TRUE(ide::set_report_fields(request->data(), window->handle(), reply->read_handle()));
        auto launcher = ide::start_launcher(wexec_path(), request->read_handle(),
                                            {.output = inheritable});
        ASSERT_TRUE(launcher) << launcher.error();
        // Only after start_launcher has been given the read handle may this process drop its own
        // copy.
        request->close_read();
        reply->close_write();
        request->post();
        // The move must keep the read handle's number, since the request already sent carries it.
        started.push_back(std::make_unique<Started>(Started{std::move(*reply), std::move(*launcher)}));
    }
    win32::CloseHandle(inheritable);
    std::set<int64_t> expected;
    for (const auto& s : started) {
        // The 30 seconds apply to each launcher in turn, not to all fifty together.
        ASSERT_EQ(win32::WaitForSingleObject(s->launcher.process.get(), 30000),
                  win32::WAIT_OBJECT_0);
        // The numbers are distinct because all fifty reply channels are open at the same time.
        expected.insert(s->reply.read_handle());
    }

    std::set<int64_t> reported;
    win32::MSG m{};
    // PeekMessageA does not wait, so the loop ends at the first empty queue. That is enough only
    // because every launcher has already ended.
    while (win32::PeekMessageA(&m, window->handle(), 0, 0, win32::PM_REMOVE)) {
        EXPECT_EQ(m.message, ide::completion_message);
        reported.insert(m.lParam);
    }
    // Comparing sets leaves the order in which the launches finished out of it.
    EXPECT_EQ(reported, expected);
    for (auto& s : started) {
        auto block = s->reply.take();
        ASSERT_TRUE(block) << block.error();
    }
    win32::CloseHandle(out_read);
}

}  // namespace
