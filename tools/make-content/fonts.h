#pragma once
// The four bitmap fonts, drawn from a glyph table of our own.
//
// Every font is one design of 5 × 7 letters with two rows for descenders
// and two above the capitals for accents, covering Latin-1 32 to 255;
// accented letters are composed from their base letter and the accent. The
// fonts differ in how the design is placed into their cells: plain, bold,
// with a black outline (for text over the map) and compact. The compact
// font and the bold one (the dialog font, set in 10-pixel boxes) shorten
// descenders to one row. Glyph pixels are white so that the text colour
// tints them.

#include "content/format/pictures.h"
#include "render/font.h"

namespace qm::make_content {

// The font's picture: 16 cells a row, 14 rows, characters 32 to 255.
content::Picture make_font_picture(const render::FontRecord&);

} // namespace qm::make_content
