#include "content/format/pictures.h"

#include "types/error.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include <fmt/format.h>

namespace qm::content {

// ---------------------------------------------------------------------------
// PNG decoding
//
// libpng reports faults by calling our error function, which must not
// return: it long-jumps back to the setjmp of the function that called into
// libpng. A long jump skips destructors, so the two functions that set a
// jump point (`read_png_header`, `read_png_rows`) hold only trivially
// destructible locals and write their results through the `PngReader`; every
// object that owns memory lives in `decode_png`, above the jump points.
// ---------------------------------------------------------------------------

namespace {

// One decoding: the libpng handles it owns and frees, the input the read
// callback hands out, and the fault the error callback leaves behind.
struct PngReader {
    png_structp png = nullptr;     // The decoder; owned.
    png_infop info = nullptr;      // Its header record; owned.
    const uint8_t* data = nullptr; // The file's bytes.
    size_t size = 0;               // Bytes in `data`.
    size_t offset = 0;             // Bytes already handed to the decoder.
    char message[200] = {};        // The decoder's description of its fault.

    PngReader() = default;
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// What the decoder delivers after its transformations.
struct PngLayout {
    uint32_t width = 0;   // Pixels.
    uint32_t height = 0;  // Pixels.
    int color_type = 0;   // PNG_COLOR_TYPE_* of the output.
    int bit_depth = 0;    // Bits per channel of the output.
    int channels = 0;     // Channels per pixel of the output.
    size_t row_bytes = 0; // Bytes per output row.
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp message)
{
    auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
    std::snprintf(reader->message, sizeof reader->message, "%s", message ? message : "damaged picture");
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp)
{
    // Warnings concern ancillary data we do not use; they stay quiet.
}

void read_png_bytes(png_structp png, png_bytep out, size_t count)
{
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    if (count > reader->size - reader->offset)
        png_error(png, "unexpected end of data");
    std::memcpy(out, reader->data + reader->offset, count);
    reader->offset += count;
}

// What the decoder delivers: four channels, or the colours alone.
enum class Channels : uint8_t { Rgba, Rgb };

// Reads the header and sets up the expansion to whole 8-bit channels, and
// for RGB output the grey to colour and the alpha left out.
bool read_png_header(PngReader& reader, PngLayout& layout, Channels channels)
{
    if (setjmp(png_jmpbuf(reader.png)))
        return false;
    png_set_read_fn(reader.png, &reader, read_png_bytes);
    png_set_user_limits(reader.png, max_picture_side, max_picture_side);
    // Text and colour-profile chunks are decompressed by libpng itself; keep
    // what a hostile file can make it allocate small.
    png_set_chunk_malloc_max(reader.png, 8u << 20);
    png_read_info(reader.png, reader.info);
    // Palettes, grey below 8 bits and transparency chunks become whole
    // channels; 16-bit channels keep their high byte.
    png_set_expand(reader.png);
    png_set_strip_16(reader.png);
    if (channels == Channels::Rgb) {
        png_set_strip_alpha(reader.png);
        png_set_gray_to_rgb(reader.png);
    }
    png_set_interlace_handling(reader.png);
    png_read_update_info(reader.png, reader.info);
    layout.width = png_get_image_width(reader.png, reader.info);
    layout.height = png_get_image_height(reader.png, reader.info);
    layout.color_type = png_get_color_type(reader.png, reader.info);
    layout.bit_depth = png_get_bit_depth(reader.png, reader.info);
    layout.channels = png_get_channels(reader.png, reader.info);
    layout.row_bytes = png_get_rowbytes(reader.png, reader.info);
    return true;
}

// Decodes every row (all passes of an interlaced picture) into `rows`.
bool read_png_rows(PngReader& reader, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(reader.png)))
        return false;
    png_read_image(reader.png, rows);
    return true;
}

ContentError picture_error(std::string_view name, std::string message)
{
    return error_in(Source { std::string(name), {} }, std::move(message));
}

// Decodes into the `output` channels with the rows packed: RGBA from any
// colour type, or RGB as the decoder delivers it (its 8-bit rows have no
// padding). The pixels of an RGB decoding stand in a Picture's field.
ContentResult<Picture> decode_channels(std::string_view name, std::span<const uint8_t> bytes, Channels output)
{
    PngReader reader;
    reader.data = bytes.data();
    reader.size = bytes.size();
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, on_png_error, on_png_warning);
    if (!reader.png)
        return std::unexpected(picture_error(name, "out of memory"));
    reader.info = png_create_info_struct(reader.png);
    if (!reader.info)
        return std::unexpected(picture_error(name, "out of memory"));

    // libpng refuses a side past the limit as "Invalid IHDR data"; the
    // header's own fields say it in words a person can act on.
    constexpr uint8_t signature_and_header[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    if (bytes.size() >= 24 && std::equal(std::begin(signature_and_header), std::end(signature_and_header), bytes.begin())
        && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
        const auto big_endian = [&](size_t at) {
            return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        };
        const uint32_t width = big_endian(16);
        const uint32_t height = big_endian(20);
        if (width > max_picture_side || height > max_picture_side)
            return std::unexpected(picture_error(name,
                fmt::format("a picture of {}x{} pixels, over the limit of {} pixels a side", width, height, max_picture_side)));
    }

    PngLayout layout;
    if (!read_png_header(reader, layout, output))
        return std::unexpected(picture_error(name, reader.message));

    // The side limits keep this product far below the signed 64-bit range;
    // the check stands for any limit raised later. The byte cap is what keeps
    // a hostile file from making us allocate a gigabyte.
    const uint64_t bits_per_pixel = uint64_t(layout.channels) * uint64_t(layout.bit_depth);
    const uint64_t line_bytes = (uint64_t(layout.width) * bits_per_pixel + 7) / 8;
    if (line_bytes != 0 && layout.height > uint64_t(std::numeric_limits<int64_t>::max()) / line_bytes)
        return std::unexpected(picture_error(name, "too big"));
    if (line_bytes * layout.height > max_picture_bytes || uint64_t(layout.row_bytes) * layout.height > max_picture_bytes)
        return std::unexpected(picture_error(name, "too big"));
    if (layout.color_type == PNG_COLOR_TYPE_PALETTE)
        return std::unexpected(picture_error(name, "a palette left after expanding"));
    const bool known_type = output == Channels::Rgb
        ? layout.color_type == PNG_COLOR_TYPE_RGB && layout.channels == 3
        : layout.color_type == PNG_COLOR_TYPE_RGB_ALPHA || layout.color_type == PNG_COLOR_TYPE_RGB
            || layout.color_type == PNG_COLOR_TYPE_GRAY || layout.color_type == PNG_COLOR_TYPE_GRAY_ALPHA;
    if (!known_type || layout.bit_depth != 8 || layout.row_bytes < size_t(layout.width) * size_t(layout.channels))
        return std::unexpected(picture_error(name,
            fmt::format("colour type {} of {} bits left after expanding", layout.color_type, layout.bit_depth)));

    std::vector<uint8_t> decoded(layout.row_bytes * layout.height);
    std::vector<png_bytep> rows(layout.height);
    for (uint32_t y = 0; y < layout.height; ++y)
        rows[y] = decoded.data() + size_t(y) * layout.row_bytes;
    if (!read_png_rows(reader, rows.data()))
        return std::unexpected(picture_error(name, reader.message));

    Picture picture;
    picture.width = layout.width;
    picture.height = layout.height;
    const size_t channels = size_t(layout.channels);
    const bool packed = layout.row_bytes == layout.width * channels;
    if (output == Channels::Rgb) {
        if (!packed)
            return std::unexpected(picture_error(name, fmt::format("RGB rows of {} bytes for {} pixels", layout.row_bytes, layout.width)));
        picture.pixels = std::move(decoded);
        return picture;
    }
    if (layout.color_type == PNG_COLOR_TYPE_RGB_ALPHA && packed) {
        picture.pixels = std::move(decoded);
        return picture;
    }
    picture.pixels.resize(size_t(layout.width) * layout.height * 4);
    uint8_t* out = picture.pixels.data();
    for (uint32_t y = 0; y < layout.height; ++y) {
        const uint8_t* in = rows[y];
        for (uint32_t x = 0; x < layout.width; ++x, in += channels, out += 4) {
            switch (layout.color_type) {
            case PNG_COLOR_TYPE_RGB:
                out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255;
                break;
            case PNG_COLOR_TYPE_GRAY:
                out[0] = out[1] = out[2] = in[0], out[3] = 255;
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                out[0] = out[1] = out[2] = in[0], out[3] = in[1];
                break;
            default: // RGBA rows with padding.
                std::memcpy(out, in, 4);
                break;
            }
        }
    }
    return picture;
}

} // namespace

ContentResult<Picture> decode_png(std::string_view name, std::span<const uint8_t> bytes)
{
    return decode_channels(name, bytes, Channels::Rgba);
}

ContentResult<OpaquePicture> decode_opaque_png(std::string_view name, std::span<const uint8_t> bytes)
{
    TRY_ASSIGN(Picture picture, decode_channels(name, bytes, Channels::Rgb));
    return OpaquePicture { picture.width, picture.height, std::move(picture.pixels) };
}

// ---------------------------------------------------------------------------
// Sprite sheets
// ---------------------------------------------------------------------------

ContentResult<SpritePage> cut_sprite_sheet(std::string_view name, std::span<const uint8_t> bytes)
{
    auto decoded = decode_png(name, bytes);
    if (!decoded)
        return std::unexpected(std::move(decoded).error());
    const Picture& sheet = *decoded;
    if (sheet.width != sprite_sheet_side || sheet.height != sprite_sheet_side)
        return std::unexpected(picture_error(name,
            fmt::format("a sheet is {}×{}, not {}×{}", sprite_sheet_side, sprite_sheet_side, sheet.width, sheet.height)));

    constexpr size_t sheet_row_bytes = sprite_sheet_side * 4;
    constexpr size_t sprite_row_bytes = sprite_side * 4;
    constexpr size_t sprites_per_row = sprite_sheet_side / sprite_side;

    SpritePage page;
    page.pixels.resize(sprites_per_page * sprite_bytes);
    for (size_t i = 0; i < sprites_per_page; ++i) {
        const size_t column = i % sprites_per_row;
        const size_t row = i / sprites_per_row;
        uint8_t* sprite = page.pixels.data() + i * sprite_bytes;
        for (size_t r = 0; r < sprite_side; ++r) {
            const uint8_t* source = sheet.pixels.data() + (row * sprite_side + r) * sheet_row_bytes + column * sprite_row_bytes;
            std::memcpy(sprite + r * sprite_row_bytes, source, sprite_row_bytes);
        }
        bool visible = false;
        for (size_t alpha = 3; alpha < sprite_bytes && !visible; alpha += 4)
            visible = sprite[alpha] != 0;
        page.not_empty[i] = visible;
    }
    return page;
}

// ---------------------------------------------------------------------------
// Client information
// ---------------------------------------------------------------------------

ContentResult<ClientInfo> parse_client_info(const Source& source)
{
    TRY_ASSIGN(const kdl::Document document, parse_source(source));
    ClientInfo info;
    bool have_signatures = false;
    bool have_sprites = false;
    for (const kdl::Node node : document.nodes()) {
        NodeReader reader(source, node);
        if (node.name() == "signatures" && !have_signatures) {
            have_signatures = true;
            for (auto [key, field] : { std::pair { "dat", &ClientInfo::dat }, { "spr", &ClientInfo::spr }, { "pic", &ClientInfo::pic } }) {
                TRY_ASSIGN(const std::optional<SourceEntry> property, find_property(reader, key));
                if (!property)
                    return std::unexpected(error_at(source, node.name_offset(), fmt::format("`signatures` needs `{}=`", key)));
                TRY_ASSIGN(info.*field, expect_integer<uint32_t>(*property));
            }
        } else if (node.name() == "sprites" && !have_sprites) {
            have_sprites = true;
            TRY_ASSIGN(const SourceEntry count, next_argument(reader));
            TRY_ASSIGN(info.sprite_count, expect_integer<uint16_t>(count));
        } else {
            return std::unexpected(error_at(source, node.name_offset(), fmt::format("`{}` isn't expected here", node.name())));
        }
        TRY(finish_leaf_node(reader));
    }
    if (!have_sprites)
        return std::unexpected(error_in(source, "no `sprites`"));
    if (!have_signatures)
        return std::unexpected(error_in(source, "no `signatures`"));
    return info;
}

} // namespace qm::content
