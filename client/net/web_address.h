#pragma once
// What may be handed to the desktop's browser. A link comes from text that
// the server or other players wrote, and a product page from the settings
// file, so only a plain http or https address passes: the scheme, "://", a
// host, at most 2 KiB, without spaces, quotes or control characters.

#include <cstddef>
#include <string_view>

namespace qm::client {

inline constexpr std::size_t web_address_limit = 2048;

bool is_openable_web_address(std::string_view);

} // namespace qm::client
