// What the window benchmarks share: timing in milliseconds, medians, and
// driving the toolkit until what is pending is drawn.
#pragma once

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

#include "launcher/ui/tk/app_state.h"
#include "launcher/ui/tk/tcl_command.h"
#include "support/ui_probe.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs a toolkit command given word by word.
inline void call(std::initializer_list<std::string> words) {
  namespace tk = tavirel::launcher::ui::tk;
  tk::App::Impl& app = tk::App::current().impl();
  tk::detail::Argv argv(app);
  for (const std::string& word : words) argv.text(word);
  app.eval_or_throw(argv);
}

// Everything pending drawn, and the X server caught up (a round trip).
inline void finish() {
  call({"update"});
  call({"winfo", "pointerxy", "."});
}

// Lets the event loop run for `time`.
inline void pump(std::chrono::milliseconds time) {
  tavirel::launcher::ui::tk::probe::pump_until([] { return false; }, time);
}

}  // namespace bench
