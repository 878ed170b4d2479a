// The title bar's colour on POSIX desktops: nothing to ask for. Under X11 the
// window manager draws the title bar in its own theme (the user's desktop
// setting); a client has no say that every window manager honours, so the
// request is answered "not taken" and nothing changes.
#include "platform/platform.h"

namespace tavirel::platform {

bool set_title_bar_dark(std::uintptr_t /*native_window*/, bool /*dark*/) { return false; }

}  // namespace tavirel::platform
