// Inside the widget layer: how a widget's configure() takes the options a
// caller gave, so that only a real change reaches the toolkit.
// Not for use outside launcher/ui/tk/. Any thread (plain values).
#pragma once

#include <optional>

namespace tavirel::launcher::ui::tk::detail {

// Copies an option the caller gave into `field`; true when that changed it (so
// only a real change reaches the toolkit).
template <typename T>
bool take(const std::optional<T>& given, T& field) {
  if (!given || *given == field) return false;
  field = *given;
  return true;
}

}  // namespace tavirel::launcher::ui::tk::detail
