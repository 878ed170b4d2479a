// The desktop interface's entry: creates the data folder tree, opens the main
// window and runs the event loop until the window is closed.
// Main thread only. Returns the process exit status.
#pragma once

namespace tavirel::launcher::ui {

int run();

}  // namespace tavirel::launcher::ui
