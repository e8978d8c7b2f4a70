#pragma once
// "--install-desktop": registers the program with the user's desktop. It
// writes the two built-in icons into the icon theme folders and a desktop
// entry "quillmere.desktop" whose command line starts this executable with
// the other arguments given alongside "--install-desktop", all under
// $HOME/.local/share; files of the same name are replaced.
//
// The command line is written as the Desktop Entry Specification has it: a
// word holding a reserved character or white space is put in double
// quotes, with `"`, `` ` ``, `$` and `\` escaped inside them, and the
// escapes of the file's string values applied after that (so one backslash
// of an argument is four in the file). Percent signs are doubled, an empty
// argument is written as "". Control characters cannot be written at all
// (the entry's values are single lines), so an argument holding one is
// refused, as is one that is not UTF-8.

#include "types/error.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::client {

// Installs the icons and the entry; on success prints
// "wrote {} and its icons\n" with the entry's path. `arguments` is the
// command line without the program's name.
[[nodiscard]] Status install_desktop_entry(std::span<const std::string> arguments);

// The arguments without any "--install-desktop", in order.
std::vector<std::string> desktop_entry_args(std::span<const std::string> arguments);

// The text as one word of the entry's Exec line, as it stands in the file.
[[nodiscard]] Result<std::string> quote_exec_word(std::string_view text);

// The whole desktop entry for the executable and the kept arguments.
[[nodiscard]] Result<std::string> desktop_entry_text(std::string_view executable, std::span<const std::string> arguments);

} // namespace qm::client
