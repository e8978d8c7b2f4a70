/*
 * Encodes rows of 8-bit pixels into a PNG in memory with libpng. Both `encode_png` forms hand
 * their size, colour type and row length to `encode_rows`, where libpng calls back into a
 * `WriteState` for output and errors; `save_png` then writes the finished bytes to a file.
 */
#include "render/png_file.h"

#include "content/files.h"

#include <png.h>


namespace qm::render {

namespace {

struct WriteState {
    std::vector<uint8_t> bytes;
    std::string error;
};

void write_bytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    state->bytes.insert(state->bytes.end(), data, data + length);
}

// Needed though it does nothing: without a flush function libpng uses its own, which takes the io
// pointer for a FILE.
void flush_bytes(png_structp) { }

// libpng does not allow an error handler to return, so this keeps the message and jumps back to
// the setjmp in `encode_rows`.
[[noreturn]] void on_error(png_structp png, png_const_charp message)
{
    auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
    state->error = message;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) { }

[[nodiscard]] Result<std::vector<uint8_t>> encode_rows(uint32_t width, uint32_t height, int color_type,
    const uint8_t* pixels, size_t row_bytes, PngRowFilter filter)
{
    if (width == 0 || height == 0)
        return fail("an empty picture");
    WriteState state;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
    if (!png)
        return fail("out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return fail("out of memory");
    }
    // An error in a libpng call below comes back here with a non-zero value. Both structs are made
    // before this point, so they can be released.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return fail("encoding PNG: {}", state.error);
    }
    png_set_write_fn(png, &state, write_bytes, flush_bytes);
    png_set_IHDR(png, info, width, height, 8, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    if (filter == PngRowFilter::None)
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, pixels + size_t(y) * row_bytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::move(state.bytes);
}

} // namespace

Result<std::vector<uint8_t>> encode_png(const RgbSurface& surface, PngRowFilter filter)
{
    // The sizes are signed and must be checked before the casts: -1 would become 4294967295 and
    // pass the zero test in `encode_rows`.
    if (surface.width <= 0 || surface.height <= 0)
        return fail("an empty picture");
    return encode_rows(uint32_t(surface.width), uint32_t(surface.height), PNG_COLOR_TYPE_RGB, surface.pixels.data(),
        size_t(surface.width) * 3, filter);
}

Result<std::vector<uint8_t>> encode_png(const content::Picture& picture, PngRowFilter filter)
{
    return encode_rows(picture.width, picture.height, PNG_COLOR_TYPE_RGB_ALPHA, picture.pixels.data(),
        size_t(picture.width) * 4, filter);
}

// The picture is encoded whole before the file is touched, so a failed encoding writes nothing.
Status save_png(const std::filesystem::path& path, const RgbSurface& surface)
{
    TRY_ASSIGN(const std::vector<uint8_t> bytes, with_context(encode_png(surface), "writing " + path.string()));
    return with_context(content::write_file_replacing(path, bytes), "writing " + path.string());
}

} // namespace qm::render
