#pragma once
// Writing a drawn surface as a PNG file, for tools and for comparing the
// two renderers' pixels.

#include "render/surface.h"
#include "types/error.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qm::render {

// How the rows are filtered before they are compressed. libpng's adaptive
// choice suits drawn scenes and photographs. Without a filter a picture
// decodes several times faster (undoing the predictive filters is most of
// a decoding's work), and the flat pictures and sprites the content is
// drawn with come out smaller too.
enum class PngRowFilter : uint8_t { Adaptive, None };

// The surface as an 8-bit RGB PNG.
[[nodiscard]] Result<std::vector<uint8_t>> encode_png(const RgbSurface&, PngRowFilter = PngRowFilter::Adaptive);

// An RGBA picture as an 8-bit RGBA PNG.
[[nodiscard]] Result<std::vector<uint8_t>> encode_png(const content::Picture&, PngRowFilter = PngRowFilter::Adaptive);

// Writes the PNG file; an existing file is replaced whole or left as it was.
[[nodiscard]] Status save_png(const std::filesystem::path&, const RgbSurface&);

} // namespace qm::render
