// WaitForSingleObject on any waitable handle (pipe end, process, thread), and
// Sleep.
#include "handle_table.h"
#include "last_error.h"

#include <cerrno>
#include <ctime>

namespace win32 {

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    switch (detail::poll_handle(handle, milliseconds)) {
    case 1: return WAIT_OBJECT_0;
    case 0: return WAIT_TIMEOUT;
    default: return WAIT_FAILED;
    }
}

void Sleep(DWORD milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

}  // namespace win32
