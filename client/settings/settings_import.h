#pragma once
// The readers of the older settings files, used when the settings file
// cannot be read: the older game client's "Korva.cfg" and the Key=Value
// graphics file "quillmere.cfg", both beside the settings file.
//
// "Korva.cfg" is a list of statements "name = value" whose values are
// numbers, booleans (an identifier, "yes" for true), strings, tuples
// "(a, b)" and lists "{a b}". It is taken all or nothing: the first unknown
// name or value of the wrong form refuses the whole file, and the import
// gives `default_settings` then, so a file the importer half understands
// never leaves half its settings behind.
//
// "quillmere.cfg" is read line by line; lines, keys and values it does not
// know change nothing.
//
// Neither reader reports anything: both files are read once at start-up as
// a courtesy, capped at MAX_SETTINGS_FILE_SIZE.

#include "client/settings/settings.h"
#include "types/error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm::client {

inline constexpr std::string_view LEGACY_SETTINGS_NAME = "Korva.cfg";
inline constexpr std::string_view GRAPHICS_CFG_NAME = "quillmere.cfg";

enum class CfgTokenKind : std::uint8_t {
    Identifier,  // Letters, digits and "_", not starting with a digit; lower-cased.
    Number,      // A signed 32-bit number; digits beyond its range wrap around.
    String,      // The text between double quotes, escapes resolved.
    Punctuation, // Any other single byte.
    End,         // The end of the text.
};

struct CfgToken {
    CfgTokenKind kind = CfgTokenKind::End;
    std::string text;        // The identifier (lower case), the string's bytes, or the punctuation byte.
    std::int32_t number = 0; // The number's value.

    friend bool operator==(const CfgToken&, const CfgToken&) = default;
};

// The text being cut into tokens.
struct CfgTokenizer {
    std::string_view text;     // The whole file.
    std::size_t position = 0;  // The next byte to look at.
};

// Skips white space and "#" comments, then cuts one token.
[[nodiscard]] CfgToken next_cfg_token(CfgTokenizer&);

// The next token as a number, or an error.
[[nodiscard]] Result<std::int32_t> next_cfg_number(CfgTokenizer&);

// The next token as a boolean: an identifier, true only for "yes".
[[nodiscard]] Result<bool> next_cfg_bool(CfgTokenizer&);

// Fails unless the next token is the punctuation `character`.
[[nodiscard]] Status expect_cfg_punct(CfgTokenizer&, char character);

// Applies the file's statements to `settings` in order; the first fault
// ends the parse, leaving what came before applied (callers throw the
// record away then).
[[nodiscard]] Status parse_legacy_cfg(Settings&, CfgTokenizer&);

// The older client's file over `default_settings`; `default_settings`
// alone when the file cannot be read or does not parse.
[[nodiscard]] Settings import_legacy_cfg(const std::filesystem::path&);

// The Key=Value graphics file over the graphics defaults.
[[nodiscard]] GraphicsSettings parse_graphics_cfg(std::string_view text);

// The graphics defaults when the file cannot be read as text.
[[nodiscard]] GraphicsSettings read_graphics_cfg(const std::filesystem::path&);

} // namespace qm::client
