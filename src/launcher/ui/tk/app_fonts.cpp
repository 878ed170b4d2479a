// The application's fonts: the text fonts of the layer's family and the
// symbol fonts, each created once at first use and kept for the window's life,
// and the choice of the symbol family.
#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/app_state.h"
#include "launcher/ui/tk/symbols.h"
#include "launcher/ui/tk/tcl_command.h"
#include "launcher/ui/tk/tcl_ref.h"

namespace tavirel::launcher::ui::tk {

const std::string& App::font_family() const noexcept { return impl_->family; }

const std::string& App::symbol_family() { return impl_->symbols_family(); }

// Measures with the cached Tk font, which is already in screen pixels, then converts the width
// back to design pixels. A font not yet opened is opened here.
int App::text_width(Font font, std::string_view text) {
  return design(Tk_TextWidth(impl_->tk_font(font), text.data(), static_cast<int>(text.size())));
}

void App::open_fonts(std::span<const Font> text_fonts, std::span<const Font> symbol_fonts) {
  for (const Font& font : text_fonts) impl_->font(font);
  for (const Font& font : symbol_fonts) impl_->symbol_font(font);
}

namespace {

// The keys come out in the map's sort order, not in the order the fonts were opened.
std::vector<Font> keys_of(const std::map<Font, App::Impl::FontEntry>& fonts) {
  std::vector<Font> keys;
  keys.reserve(fonts.size());
  for (const auto& entry : fonts) keys.push_back(entry.first);
  return keys;
}

}  // namespace

std::vector<Font> App::opened_fonts() const { return keys_of(impl_->fonts); }

std::vector<Font> App::opened_symbol_fonts() const { return keys_of(impl_->symbol_fonts); }

namespace {

// Family names as the toolkit reports them may differ in case only.
bool same_family(std::string_view a, std::string_view b) {
  // The four-iterator form makes names of different length unequal. The casts matter because
  // tolower is undefined for negative char values, which UTF-8 bytes can be.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Size and weight make the name, so size 13 bold gives "tavirel13b".
std::string font_name(Font font) {
  return "tavirel" + std::to_string(font.size) + (font.bold ? "b" : "r");
}

}  // namespace

// Returns the font's name as a borrowed Tcl value; the map entry holds it, and later insertions
// into a std::map do not move it.
Tcl_Obj* App::Impl::font(Font value) {
  auto found = fonts.find(value);
  if (found != fonts.end()) return found->second.name.get();
  const std::string name = font_name(value);
  detail::Argv argv(*this);
  // Tk reads a negative size as pixels and a positive one as points, so the scaled size is
  // negated: design size 12 at scaling 2.0 becomes -24.
  argv("font")("create").text(name)("-family").text(family)("-size").num(-px(value.size))("-weight")(
      value.bold ? "bold" : "normal");
  // A failure throws before anything is stored, so the next call for this font tries again.
  eval_or_throw(argv);
  FontEntry entry;
  entry.name = detail::Obj::text(name);
  entry.font = Tk_GetFont(interp, main_window, name.c_str());
  auto [inserted, ok] = fonts.emplace(value, std::move(entry));
  return inserted->second.name.get();
}

Tk_Font_* App::Impl::tk_font(Font value) {
  // Called for its side effect: it puts the entry in the map, so at() below finds it.
  font(value);
  return fonts.at(value).font;
}

Tcl_Obj* App::Impl::symbol_font(Font value) {
  auto found = symbol_fonts.find(value);
  if (found != symbol_fonts.end()) return found->second.name.get();
  // The "sym" part keeps these names apart from the text fonts', since both maps can hold the same
  // size and weight and Tk refuses to create a name twice.
  const std::string name = "tavirelsym" + std::to_string(value.size) + (value.bold ? "b" : "r");
  detail::Argv argv(*this);
  argv("font")("create").text(name)("-family").text(symbols_family())("-size").num(-px(value.size))("-weight")(
      value.bold ? "bold" : "normal");
  eval_or_throw(argv);
  FontEntry entry;
  entry.name = detail::Obj::text(name);
  entry.font = Tk_GetFont(interp, main_window, name.c_str());
  auto [inserted, ok] = symbol_fonts.emplace(value, std::move(entry));
  return inserted->second.name.get();
}

Tk_Font_* App::Impl::tk_symbol_font(Font value) {
  symbol_font(value);
  return symbol_fonts.at(value).font;
}

const std::string& App::Impl::symbols_family() {
  if (symbol_family) return *symbol_family;
  std::vector<std::string> candidates;
  if (windowing == "win32") {
    candidates = {"Segoe UI Symbol", "Segoe UI", "Arial Unicode MS"};
  } else if (windowing == "aqua") {
    candidates = {"Apple Symbols", "Menlo", "Lucida Grande"};
  } else {
    candidates = {"DejaVu Sans", "Noto Sans Symbols 2", "Symbola", "FreeSerif"};
  }
  // The text family is the last resort, tried after the system's symbol fonts.
  candidates.push_back(family);
  // Asks the toolkit which family really draws each symbol in a font of the
  // candidate family: its own fallback answers for glyphs the family lacks.
  std::string best = family;
  // Starting below zero lets the first candidate win even when it draws no symbol at all.
  int best_count = -1;
  for (const std::string& candidate : candidates) {
    Tcl_Obj* font_words[] = {Tcl_NewStringObj("-family", -1), Tcl_NewStringObj(candidate.c_str(), -1),
                             Tcl_NewStringObj("-size", -1), Tcl_NewIntObj(-px(13))};
    const detail::Obj font_description(Tcl_NewListObj(4, font_words));
    int count = 0;
    int wanted = 0;
    for (std::string_view symbol : SYMBOLS) {
      if (drawn_symbol(symbol)) continue;
      ++wanted;
      detail::Argv argv(*this);
      // The "--" ends the options, so a symbol beginning with a dash is still read as the
      // character to look up.
      argv("font")("actual").add(font_description)("-family")("--").text(symbol);
      if (eval(argv) == TCL_OK && same_family(result(), candidate)) ++count;
    }
    // Strictly greater, so a tie keeps the earlier candidate: counts of 7, 9 and 9 out of 10
    // choose the second.
    if (count > best_count) {
      best = candidate;
      best_count = count;
    }
    // A complete family ends the search, sparing the remaining candidates one toolkit query per
    // symbol.
    if (count == wanted) break;
  }
  symbol_family = best;
  return *symbol_family;
}

}  // namespace tavirel::launcher::ui::tk
