// Parts of the App that the layer's tests reach directly: a check run at each
// step of start-up, so a test can make construction fail at that step.
// Interface thread only; a check that throws makes the App constructor throw
// what it threw.
#pragma once

#include <functional>
#include <string_view>

namespace tavirel::launcher::ui::tk::detail {

// Steps, in order: "toolkit" (interpreter and Tk up), "settings" (windowing
// system, scaling, font family), "handlers" (hand-over, wheel routing),
// "root" (the top-level window), "idle" (the toolkit's start-up work done),
// "shown". An empty check removes it.
void set_startup_check(std::function<void(std::string_view step)> check);

}  // namespace tavirel::launcher::ui::tk::detail
