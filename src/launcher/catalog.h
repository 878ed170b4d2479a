// Everything about a product that is not about its installed files: display
// name, description, feature labels, icon and colour, kind, the file to run,
// where shared runtimes go inside it, whether several copies may run, whether it
// serves a local web page, and its filter tab.
//
// The release server's metadata for the product (the "meta" object of its
// release record) always comes first; the built-in table PRODUCTS is the safety
// net for products the server says nothing about; a fixed default comes last.
// A member of meta counts when it is "given": present and not empty, zero,
// false or null. A meta that is not an object counts as empty.
//
// Threads: pure functions of their arguments and the built-in tables; any thread.
// Failures: none; malformed meta values fall back as described per function.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "launcher/store.h"

namespace tavirel::launcher::catalog {

using Json = nlohmann::ordered_json;

struct RuntimeLink {
  std::string_view runtime;
  std::string_view path;
};

// One row of the built-in table. Empty texts and absent values mean "not set".
struct ProductRow {
  std::string_view code;
  std::string_view name;
  std::string_view entry;
  std::string_view icon;
  std::string_view color;
  std::string_view desc;
  std::vector<std::string_view> features;
  std::string_view kind;
  bool multi = false;
  std::vector<RuntimeLink> runtime_links;
  std::optional<std::array<int, 2>> local_ui_ports;
  std::string_view local_ui_server;
};

// The known products, in their fixed order.
extern const std::vector<ProductRow> PRODUCTS;
// The row of `code`, or nullptr for a product the table lacks.
const ProductRow* product_row(std::string_view code);

struct Filter {
  std::string_view title;
  std::vector<std::string_view> members;
};

// The filter tabs, in order, with their member codes.
extern const std::vector<Filter> FILTERS;
// The tab of every product no filter lists and no meta names.
inline constexpr std::string_view OTHER_FILTER = "기타";
inline constexpr std::string_view DEFAULT_COLOR = "#2f6bff";

// Runtime name -> folder relative to the product folder, in order: the form the
// installed-products record keeps them in.
using RuntimeLinks = store::RuntimeLinks;
using PortRange = std::pair<int, int>;

// Given texts of meta that are not JSON strings are used in their JSON text form.

// meta "desc", else the row's description, else empty.
std::string description(std::string_view code, const Json& meta = Json());
// meta "display_name", else the row's name, else the code itself.
std::string display_name(std::string_view code, const Json& meta = Json());
// meta "entry", else the row's entry, else empty (the first program found).
std::string entry_for(std::string_view code, const Json& meta = Json());
// meta "kind", else the row's kind, else "app".
std::string kind_for(std::string_view code, const Json& meta = Json());
// meta "links" when given, else meta "runtime_links" whatever it holds; when
// that is not an object, the row's links. Pairs whose name or path is not given
// are dropped. So an empty "runtime_links" object clears the built-in links, an
// empty "links" does not.
RuntimeLinks runtime_links_for(std::string_view code, const Json& meta = Json());
// The truth of meta "multi" whenever meta has that member (even false or null),
// else the row's, else false.
bool multi_for(std::string_view code, const Json& meta = Json());
// meta "local_ui_ports" when given (an invalid given value does not fall back),
// else the row's: two integers (numbers cut to their integer part, or texts
// holding decimal integers) with 1 <= first <= last <= 65535 and at most 100
// apart; otherwise absent.
std::optional<PortRange> local_ui_ports(std::string_view code, const Json& meta = Json());
// meta "local_ui_server", else the row's, else empty.
std::string local_ui_server(std::string_view code, const Json& meta = Json());
// meta "features" when it is a non-empty array (each item as text), else the
// row's labels, else none.
std::vector<std::string> features_for(std::string_view code, const Json& meta = Json());
// (icon, colour): meta "icon", else the row's, else the code's first character
// in upper case; meta "color", else the row's, else DEFAULT_COLOR.
std::pair<std::string, std::string> icon_for(std::string_view code, const Json& meta = Json());
// meta "category", else the first filter listing the code, else OTHER_FILTER.
std::string filter_of(std::string_view code, const Json& meta = Json());

// meta "requires" when it is an array (each item as text), else none: the shared
// runtimes and programs ("chrome") the product needs.
std::vector<std::string> requires_for(const Json& meta = Json());

// Everything above about one product, resolved once from its meta, for the
// installer, the window and tavirelctl to pass around instead of the raw record.
struct ProductDescription {
  std::string code;
  std::string display_name;
  std::string description;
  std::string entry;
  std::string kind;
  bool multi = false;
  RuntimeLinks runtime_links;
  std::vector<std::string> requires_;
  std::optional<PortRange> local_ui_ports;
  std::string local_ui_server;
  std::vector<std::string> features;
  std::string icon;
  std::string color;
  std::string filter;

  bool is_extension() const { return kind == "extension"; }
  bool is_local_web_app() const { return local_ui_ports.has_value(); }
  bool operator==(const ProductDescription&) const = default;
};
ProductDescription describe_product(std::string_view code, const Json& meta = Json());

// The filter tabs to show for `products` (in display order), each product with
// its meta from `metas` (none when missing): the FILTERS titles that occur, in
// FILTERS order; then other titles in order of first appearance; OTHER_FILTER
// last when it occurs.
std::vector<std::string> filter_titles(std::span<const std::string> products,
                                       const std::map<std::string, Json, std::less<>>& metas);

}  // namespace tavirel::launcher::catalog
