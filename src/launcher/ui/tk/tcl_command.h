// Inside the widget layer: the argument vectors every toolkit command is
// issued through, the toolkit's names of the layer's values, and the command
// helpers more than one widget uses. A word is always one typed Tcl value,
// never parsed as a script.
// Not for use outside launcher/ui/tk/. Interface thread only.
#pragma once

#include <string_view>
#include <vector>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/color.h"
#include "launcher/ui/tk/tcl_ref.h"
#include "launcher/ui/tk/types.h"

struct Tcl_Obj;
struct Tk_Window_;

namespace tavirel::launcher::ui::tk::detail {

// An argument vector of one toolkit command; each word is referenced for the
// vector's life. Words are typed, never parsed as a script.
class Argv {
 public:
  explicit Argv(App::Impl& app) : app_(app) {}
  ~Argv();
  Argv(const Argv&) = delete;
  Argv& operator=(const Argv&) = delete;

  // A fixed word of the toolkit's language ("canvas", "-fill"), shared.
  Argv& operator()(std::string_view word);
  Argv& add(Tcl_Obj* object);
  Argv& add(const Obj& object) { return add(object.get()); }
  // A text given by a caller: always one word, shown as it is.
  Argv& text(std::string_view value);
  Argv& num(long value);
  Argv& real(double value);
  Argv& rgb(Rgb value);
  Argv& font(Font value);

  int size() const noexcept { return static_cast<int>(words_.size()); }
  Tcl_Obj* const* data() const noexcept { return words_.data(); }

 private:
  App::Impl& app_;
  std::vector<Tcl_Obj*> words_;
};

std::string_view anchor_name(Anchor anchor);
std::string_view justify_name(Justify justify);

// Canvas command helpers; each is one toolkit command.
int create_item(App::Impl& app, Argv& argv);

// Runs a "configure" of `window` (colours, cursor, focus) and puts back the size
// its geometry manager had asked for. A canvas re-requests its -width and
// -height on every configure, which for a canvas whose children set its size
// would shrink it until the next layout pass: every window below would be
// moved twice and redrawn (flicker, and a storm of exposures).
void configure_keeping_size(App::Impl& app, Tk_Window_* window, const Argv& argv);

// The toolkit callback command every widget command goes through:
// "::tavirel_tk <widget id> <action> <arguments...>".
inline constexpr std::string_view CALLBACK_COMMAND = "::tavirel_tk";

}  // namespace tavirel::launcher::ui::tk::detail
