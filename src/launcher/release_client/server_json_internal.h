// Pieces of the server's JSON reading that its tests reach.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavirel::launcher::server_json {

// `text` with every number beyond the range of a double written as null and
// every unpaired surrogate escape as \ufffd; empty when there is nothing to
// mend. The text is not otherwise checked.
std::optional<std::string> _mended(std::string_view text);

}  // namespace tavirel::launcher::server_json
