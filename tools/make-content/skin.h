#pragma once
// The skin: one 352 × 272 picture holding every piece of the user
// interface (panel texture, edges, bevelled buttons in their two states,
// window frames, scrollbars, bars, icons and arrows), each drawn inside
// the rectangle that the painter's piece table gives it.

#include "content/format/pictures.h"

namespace qm::make_content {

content::Picture make_skin_picture();

} // namespace qm::make_content
