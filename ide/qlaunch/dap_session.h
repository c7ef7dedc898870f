// qlaunch --dap: a Debug Adapter Protocol adapter that runs one launch for an
// editor, without debugging, on standard input and output.
#pragma once

#include <string>

namespace qlaunch {

// Serves one client until it disconnects or closes its end, or a stop signal
// comes; `launcher` is the launcher a launch runs unless it names another.
// Nothing of a launch is left running when it returns. The result is 0, or 1
// when the client went away without disconnecting.
int serve_dap(const std::string& launcher);

}  // namespace qlaunch
