// Tcl values and argument vectors of the widget layer.
#include <tcl.h>

#include "launcher/ui/tk/app_state.h"
#include "launcher/ui/tk/tcl_command.h"
#include "launcher/ui/tk/tcl_ref.h"

namespace tavirel::launcher::ui::tk::detail {

// Ties Tcl's reference counts to C++ lifetimes: an Obj holds one reference and an Argv one for
// each word, and their destructors give these back. The Argv methods turn a value into a Tcl value
// and end in add(), so a fresh value, whose count starts at zero, is owned from the moment it
// becomes a word.
Obj::Obj(Tcl_Obj* object) noexcept : object_(object) {
  if (object_ != nullptr) Tcl_IncrRefCount(object_);
}

Obj::Obj(const Obj& other) noexcept : Obj(other.object_) {}

// The reference changes hands without touching the count; the source is left null, which its
// destructor skips.
Obj::Obj(Obj&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }

// `other` arrives already copied or moved, so one swap serves both kinds of assignment,
// self-assignment included, and the old reference goes when `other` is destroyed.
Obj& Obj::operator=(Obj other) noexcept {
  std::swap(object_, other.object_);
  return *this;
}

Obj::~Obj() {
  if (object_ != nullptr) Tcl_DecrRefCount(object_);
}

Obj Obj::text(std::string_view value) {
  return Obj(Tcl_NewStringObj(value.data(), static_cast<int>(value.size())));
}

Obj Obj::integer(long value) { return Obj(Tcl_NewLongObj(value)); }

Obj Obj::real(double value) { return Obj(Tcl_NewDoubleObj(value)); }

Argv::~Argv() {
  for (Tcl_Obj* word : words_) Tcl_DecrRefCount(word);
}

Argv& Argv::operator()(std::string_view word) { return add(app_.word(word)); }

Argv& Argv::add(Tcl_Obj* object) {
  // A shared word gains one reference here too, which balances the destructor's decrement.
  Tcl_IncrRefCount(object);
  words_.push_back(object);
  return *this;
}

Argv& Argv::text(std::string_view value) {
  return add(Tcl_NewStringObj(value.data(), static_cast<int>(value.size())));
}

Argv& Argv::num(long value) { return add(Tcl_NewLongObj(value)); }

Argv& Argv::real(double value) { return add(Tcl_NewDoubleObj(value)); }

Argv& Argv::rgb(Rgb value) { return add(app_.color(value)); }

Argv& Argv::font(Font value) { return add(app_.font(value)); }

std::string_view anchor_name(Anchor anchor) {
  switch (anchor) {
    case Anchor::center: return "center";
    case Anchor::n: return "n";
    case Anchor::ne: return "ne";
    case Anchor::e: return "e";
    case Anchor::se: return "se";
    case Anchor::s: return "s";
    case Anchor::sw: return "sw";
    case Anchor::w: return "w";
    case Anchor::nw: return "nw";
  }
  return "center";
}

std::string_view justify_name(Justify justify) {
  switch (justify) {
    case Justify::left: return "left";
    case Justify::center: return "center";
    case Justify::right: return "right";
  }
  return "left";
}

}  // namespace tavirel::launcher::ui::tk::detail
