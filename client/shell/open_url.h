#pragma once
// Opening web links in the desktop's browser.
//
// Only an address that `is_openable_web_address` passes is opened: it is
// handed to "xdg-open" as its only argument through posix_spawnp (never a
// shell), with the standard streams on /dev/null; a detached thread reaps
// the child so that no zombie is left.

#include "client/net/web_address.h"
#include "types/error.h"

#include <string>
#include <string_view>

namespace qm::client {

// Starts the opener and returns without waiting for it.
[[nodiscard]] Status start_url_opener(std::string_view address);

// Opens the address, printing "can't open {}: {}\n" when it is refused or
// the opener cannot be started.
void open_url(std::string_view address);

// The text with its control characters replaced by '?', for messages that
// show text from outside.
std::string printable_text(std::string_view);

} // namespace qm::client
