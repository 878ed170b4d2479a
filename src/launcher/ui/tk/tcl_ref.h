// An owned reference to a Tcl value, so no Tcl_Obj reference is ever held raw.
// Interface thread only (Tcl values belong to the thread that made them).
#pragma once

#include <string_view>

struct Tcl_Obj;

namespace tavirel::launcher::ui::tk::detail {

class Obj {
 public:
  Obj() noexcept = default;
  // Takes a new reference to `object` (which may be a fresh, unreferenced value).
  explicit Obj(Tcl_Obj* object) noexcept;
  Obj(const Obj& other) noexcept;
  Obj(Obj&& other) noexcept;
  Obj& operator=(Obj other) noexcept;
  ~Obj();

  static Obj text(std::string_view value);
  static Obj integer(long value);
  static Obj real(double value);

  Tcl_Obj* get() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

 private:
  Tcl_Obj* object_ = nullptr;
};

}  // namespace tavirel::launcher::ui::tk::detail
