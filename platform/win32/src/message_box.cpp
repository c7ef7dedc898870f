// Message boxes without a screen: a line on standard error.
#include <win32/user.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace win32 {

int MessageBoxA(HWND, const char* text, const char* caption, UINT) {
    std::string line = caption != nullptr ? caption : "Error";
    line += ": ";
    line += text != nullptr ? text : "";
    line += '\n';
    // Descriptor 2 rather than the standard error handle: while a
    // redirected launch has swapped the handles for pipes, a box must still
    // reach the user, not the child's output.
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(2, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return IDOK;
}

}  // namespace win32
