// Pieces of the run history that its tests reach.
#pragma once

#include <cstdint>

namespace tavirel::launcher::history {

// Unix time of today's local midnight.
std::int64_t _midnight();

}  // namespace tavirel::launcher::history
