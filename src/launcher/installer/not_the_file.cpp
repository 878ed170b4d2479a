#include "launcher/installer/not_the_file.h"

#include "launcher/release_client/server_json.h"
#include "launcher/release_client/web_page.h"

namespace tavirel::launcher::installer {

namespace {

// A server's words fit one line of a message box: line breaks and other
// control characters become spaces, and a long text is cut at a character.
std::string one_line(std::string text) {
  constexpr std::size_t LIMIT = 300;
  if (text.size() > LIMIT) {
    std::size_t cut = LIMIT;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text += "…";
  }
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return text;
}

// The error text of a JSON object the way servers put it: "detail" (this
// system's release server), "error" or "message"; empty when none is text.
std::string error_text_of(const server_json::Json& value) {
  for (const char* member : {"detail", "error", "message"}) {
    const auto it = value.find(member);
    if (it != value.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
      return it->get<std::string>();
  }
  return {};
}

}  // namespace

std::optional<std::string> not_the_file(std::string_view head, bool whole, bool said_html) {
  if (whole && head.empty()) return std::string(EMPTY_REPLY_INSTEAD_OF_FILE);
  if (said_html || looks_like_html(head)) return std::string(WEB_PAGE_INSTEAD_OF_FILE);
  if (!whole) return std::nullopt;
  const auto value = server_json::parse(head);
  if (!value || !value->is_object()) return std::nullopt;
  const std::string text = error_text_of(*value);
  if (text.empty()) return std::string(SERVER_ERROR_INSTEAD_OF_FILE) + ". 잠시 후 다시 시도해 주세요.";
  return std::string(SERVER_ERROR_INSTEAD_OF_FILE) + ": " + one_line(text) + " 잠시 후 다시 시도해 주세요.";
}

}  // namespace tavirel::launcher::installer
