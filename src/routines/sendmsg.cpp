// SENDMSG: posts the completion message to a window.
#include <routines/entries.h>
#include <routines/frame.h>

#include <win32/user.h>

namespace routines {
// Above WM_USER: a message of the launcher's own, whose lParam names the
// reply channel that holds the return code.
inline constexpr win32::UINT completion_message = 0x2001;
}  // namespace routines

extern "C" {

// The boolean of PostMessageA, unchanged: non-zero when the message was
// posted, 0 when it was not (a window that is gone, for one). The third
// value is not used.
int32_t SENDMSG(uint32_t window, uint32_t message_parameter, uint32_t /*third_value*/) {
    routines::Storage& s = routines::enter();
    const win32::BOOL posted =
        win32::PostMessageA(window, routines::completion_message, 0,
                            static_cast<win32::LPARAM>(message_parameter));
    return routines::set_status(s, posted);
}

}  // extern "C"
