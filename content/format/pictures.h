#pragma once
// Pictures and sprite pages decoded from the content's PNG files, and the
// client information of "client.kdl" that says how many sprite sheets exist.
//
// Every picture of the content (sprite sheets, fonts, background, skin,
// dither pattern) goes through `decode_png`, which gives 8-bit RGBA whatever
// the file's colour type and bit depth, or `decode_opaque_png`, which gives
// 8-bit RGB for a picture whose alpha is never drawn. A sprite sheet is a 512 × 512
// picture of 16 × 16 sprites of 32 × 32 pixels; sheet p holds the sprites
// numbered 256 × p to 256 × p + 255 and is the content file
// "sprites/{:03}.png". All functions here are pure and may run on any thread.
//
// The decoder refuses pictures wider or higher than `max_picture_side` and
// pictures whose decoded pixels would take more than `max_picture_bytes`, so
// that a damaged or hostile file is an error, never a huge allocation.

#include "content/format/document.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

namespace qm::content {

// A decoded picture: 8-bit RGBA, rows from the top, pixels left to right.
struct Picture {
    uint32_t width = 0;          // Pixels.
    uint32_t height = 0;         // Pixels.
    std::vector<uint8_t> pixels; // width * height * 4 bytes: red, green, blue, alpha.
};

// The same without alpha: 8-bit RGB.
struct OpaquePicture {
    uint32_t width = 0;          // Pixels.
    uint32_t height = 0;         // Pixels.
    std::vector<uint8_t> pixels; // width * height * 3 bytes: red, green, blue.
};

inline constexpr uint32_t max_picture_side = 16384;            // Pixels, either way.
inline constexpr size_t max_picture_bytes = size_t(64) << 20;  // Decoded bytes of one picture.

inline constexpr uint32_t sprite_side = 32;                          // Pixels, a sprite is square.
inline constexpr size_t sprite_bytes = sprite_side * sprite_side * 4; // 4096: one RGBA sprite.
inline constexpr size_t sprites_per_page = 256;                      // 16 rows of 16 sprites.
inline constexpr uint32_t sprite_sheet_side = 512;                   // Pixels, a sheet is square.

// The 256 sprites of one sheet, cut out so that each is contiguous.
struct SpritePage {
    std::vector<uint8_t> pixels;                  // 256 * 4096 bytes; sprite i at i * 4096, 32 rows of 128 bytes, RGBA.
    std::array<bool, sprites_per_page> not_empty; // Sprite i has a pixel whose alpha is not 0; else it counts as absent.
};

// What "client.kdl" says.
struct ClientInfo {
    uint32_t dat = 0;          // Signature number of the object data.
    uint32_t spr = 0;          // Signature number of the sprites.
    uint32_t pic = 0;          // Signature number of the pictures.
    uint16_t sprite_count = 0; // The highest sprite number; sprite 0 is never a sprite.
};

// Decodes a PNG file of any colour type and bit depth into 8-bit RGBA.
// `name` labels the file in errors, which carry no position; a fault of
// the PNG decoder itself gives its own description as the message.
[[nodiscard]] ContentResult<Picture> decode_png(std::string_view name, std::span<const uint8_t> bytes);

// The same into 8-bit RGB, the alpha left out: a quarter less memory to
// fill, and no conversion for a caller that draws the colours alone.
[[nodiscard]] ContentResult<OpaquePicture> decode_opaque_png(std::string_view name, std::span<const uint8_t> bytes);

// Decodes a sprite sheet, which must be 512 × 512, and cuts it into its 256
// sprites.
[[nodiscard]] ContentResult<SpritePage> cut_sprite_sheet(std::string_view name, std::span<const uint8_t> bytes);

// Reads "client.kdl": one `signatures` node with `dat=`, `spr=` and `pic=`
// and one `sprites` node with the sprite count, in either order.
[[nodiscard]] ContentResult<ClientInfo> parse_client_info(const Source& source);

} // namespace qm::content
