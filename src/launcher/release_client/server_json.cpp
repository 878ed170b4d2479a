#include "launcher/release_client/server_json.h"

#include <charconv>
#include <cstdint>
#include <system_error>

#include "launcher/json_depth.h"
#include "launcher/release_client/server_json_internal.h"

namespace tavirel::launcher::server_json {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_number_char(char c) { return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// True when the number token lies beyond the range of a double. A token too
// small for one (1e-400) reads as 0 and is left alone, as the library takes it.
bool overflows(std::string_view token) {
  double value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc::result_out_of_range || end != token.data() + token.size()) return false;
  // Out of range either way: the decimal exponent of the first significant
  // digit tells too large from too small.
  std::size_t i = token.starts_with('-') ? 1 : 0;
  std::int64_t magnitude = 0;
  bool significant = false;
  for (; i < token.size() && is_digit(token[i]); ++i) {
    if (significant) ++magnitude;
    else if (token[i] != '0') significant = true;
  }
  if (i < token.size() && token[i] == '.') {
    for (++i; i < token.size() && is_digit(token[i]); ++i) {
      if (significant) continue;
      --magnitude;
      if (token[i] != '0') significant = true;
    }
  }
  if (!significant) return false;
  std::int64_t exponent = 0;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    const bool negative = i < token.size() && token[i] == '-';
    if (i < token.size() && (token[i] == '-' || token[i] == '+')) ++i;
    for (; i < token.size() && is_digit(token[i]); ++i)
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (token[i] - '0');
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent > 0;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape at `at`, or -1.
int escape_at(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int unit = 0;
  for (std::size_t k = at + 2; k < at + 6; ++k) {
    const int digit = hex_value(text[k]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high_surrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Copies `text` into `out` on the first change, then keeps it current.
class Mender {
 public:
  explicit Mender(std::string_view text) : text_(text) {}
  void replace(std::size_t from, std::size_t to, std::string_view with) {
    if (!out_) out_.emplace().reserve(text_.size() + 16);
    out_->append(text_.substr(copied_, from - copied_));
    out_->append(with);
    copied_ = to;
  }
  std::optional<std::string> result() {
    if (out_) out_->append(text_.substr(copied_));
    return std::move(out_);
  }

 private:
  std::string_view text_;
  std::optional<std::string> out_;
  std::size_t copied_ = 0;
};

}  // namespace

std::optional<std::string> _mended(std::string_view text) {
  Mender mender(text);
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '-' || is_digit(c)) {
      std::size_t end = i + 1;
      while (end < text.size() && is_number_char(text[end])) ++end;
      if (overflows(text.substr(i, end - i))) mender.replace(i, end, "null");
      i = end;
      continue;
    }
    if (c != '"') {
      ++i;
      continue;
    }
    // A string: escapes are what matters; its end is the first unescaped quote.
    for (++i; i < text.size() && text[i] != '"';) {
      if (text[i] != '\\') {
        ++i;
        continue;
      }
      const int unit = escape_at(text, i);
      if (unit < 0) {
        i += 2;  // another escape, or a broken one the library will refuse
        continue;
      }
      if (is_high_surrogate(unit) && is_low_surrogate(escape_at(text, i + 6))) {
        i += 12;
        continue;
      }
      if (is_high_surrogate(unit) || is_low_surrogate(unit)) mender.replace(i, i + 6, "\\ufffd");
      i += 6;
    }
    ++i;  // the closing quote
  }
  return mender.result();
}

std::optional<Json> parse(std::string_view text) {
  if (!json_depth_within(text)) return std::nullopt;
  Json value = Json::parse(text.data(), text.data() + text.size(), nullptr, /*allow_exceptions=*/false);
  if (!value.is_discarded()) return value;
  const std::optional<std::string> mended = _mended(text);
  if (!mended) return std::nullopt;
  value = Json::parse(*mended, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace tavirel::launcher::server_json
