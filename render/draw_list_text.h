#pragma once
// A draw list written as text, one command a line, for tools and tests
// that render a list without building a screen.
//
//     size 480 352                      the target; the first command
//     clip X Y W H                      the clip of the commands that follow
//     map begin | map end
//     fill R G B X Y W H
//     dim AMOUNT X Y W H
//     skin-piece DST_X DST_Y SRC_X SRC_Y W H
//     sprite ID X Y
//     outfit ID HEAD BODY LEGS FEET X Y [MASK]
//     text FONT R G B X Y "TEXT"        \" and \\ escape inside the quotes
//     picture FILE.png X Y              relative to the list's folder
//     light R G B                       a new light grid of that colour
//     light-source X Y RADIUS R G B     added to the grid, every field flagged
//     darkness SCROLL_X SCROLL_Y        pushes the grid
//     put-map STRETCH X Y W H           STRETCH 0 or 1
//
// Blank lines and lines starting with '#' are skipped. Positions are taken
// as they are (no origin, no culling): each line is one command.

#include "render/draw_list.h"
#include "types/error.h"

#include <filesystem>
#include <string_view>

namespace qm::render {

struct DrawListText {
    DrawList list;
    bool needs_assets = false; // Holds sprites, outfits, skin pieces or text.
};

[[nodiscard]] Result<DrawListText> parse_draw_list_text(std::string_view text, const std::filesystem::path& folder);

} // namespace qm::render
