#pragma once
// Opening web links in the desktop's browser.
//
// A link comes from text that the server or other players wrote, so only a
// plain http or https address is passed on: the scheme, "://", a host, at
// most 2 KiB, without spaces, quotes or control characters. It is handed
// to "xdg-open" as its only argument through posix_spawnp (never a shell),
// with the standard streams on /dev/null; a detached thread reaps the
// child so that no zombie is left.

#include "types/error.h"

#include <string>
#include <string_view>

namespace qm::client {

inline constexpr std::size_t web_address_limit = 2048;

bool is_openable_web_address(std::string_view);

// Starts the opener and returns without waiting for it.
[[nodiscard]] Status start_url_opener(std::string_view address);

// Opens the address, printing "can't open {}: {}\n" when it is refused or
// the opener cannot be started.
void open_url(std::string_view address);

// The text with its control characters replaced by '?', for messages that
// show text from outside.
std::string printable_text(std::string_view);

} // namespace qm::client
