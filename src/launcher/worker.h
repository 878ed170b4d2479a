// Background work of the launcher: every worker thread (manifest refresh,
// installs, launches, early-death watchers, page probes, downloads) is started
// here, detached like a daemon thread, and counted so that tests and an orderly
// end can wait for the ones still running.
//
// Threads: start() and wait_idle() may be called from any thread.
// Failures: a body must catch and report what it wants reported (through the
// hand-over); anything that still escapes it is swallowed here, because an
// exception leaving a thread would end the whole process.
#pragma once

#include <chrono>
#include <functional>

namespace tavirel::launcher::worker {

// Runs `body` on a new detached thread. Throws std::system_error when the
// system refuses to create a thread (nothing is started then).
void start(std::function<void()> body);

// Waits until every worker started so far has ended or `timeout` has passed;
// true when none is left.
bool wait_idle(std::chrono::milliseconds timeout);

// Workers still running.
int running();

}  // namespace tavirel::launcher::worker
