#pragma once
// The login screen's background and the dither pattern.

#include "content/format/pictures.h"

namespace qm::make_content {

inline constexpr uint32_t background_width = 640;  // Pixels; the login screen stretches it.
inline constexpr uint32_t background_height = 480; // Pixels.

// Hills under an evening sky, a lake and a tower, with the game's name.
content::Picture make_background_picture(const content::Picture& title_font_sheet);

// A 4 × 4 ordered-dither pattern: opaque black where the threshold matrix
// is below half, transparent elsewhere, repeated over 32 × 32.
content::Picture make_dither_picture();

} // namespace qm::make_content
