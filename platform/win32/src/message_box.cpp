// Message boxes without a screen: a line on standard error.
#include <win32/user.h>

#include "desktop_fd.h"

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
    desktop::write_all(2, line.data(), line.size());
    return IDOK;
}

}  // namespace win32
