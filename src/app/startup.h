// Start-up of the agent: the load-time steps, the root window and its icon, the application object and
// the event loop.
#pragma once

#include "app/constants.h"
#include "platform/system.h"

namespace app {

/// Computes the constants that exist before any window: the configuration path (creating its folder)
/// and the installation folder with the packaged logo.
LoadTimeConstants compute_load_time_constants(const platform::System& system);

/// Runs the agent until its root window is destroyed. Returns the exit status: 0 after a normal end, 1
/// when an error escaped start-up (written to the error stream; no window remains).
int run_agent(platform::System& system);

/// Ends the process with `status` without running destructors: detached threads may still be inside a
/// request or a child process and must not see statics destroyed under them. Flushes standard output
/// first, since _Exit does not.
[[noreturn]] void end_process(int status);

} // namespace app
