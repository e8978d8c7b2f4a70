#pragma once
// The glyph proof sheet: every glyph of every generated font, enlarged on a
// grid, and a line of sample text in each font at its own size and
// enlarged, for a person to look at. It is written beside the content and is
// no part of it.

#include "content/format/pictures.h"
#include "render/font.h"

#include <span>
#include <utility>

namespace qm::make_content {

// One font's picture and its record, in the order of the sheet.
struct ProofFont {
    render::FontRecord record;
    const content::Picture* picture = nullptr;
};

content::Picture make_glyph_proof(std::span<const ProofFont> fonts);

} // namespace qm::make_content
