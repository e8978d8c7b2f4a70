#pragma once
// The things of our world: every item, outfit, effect and missile with the
// sprites drawn for it, written out as "items.kdl" and "appearances.kdl"
// and as the sprite sheets that hold their sprites.
//
// Sprites are numbered from 1 in the order they are drawn; sheet n holds
// sprites 256 × n to 256 × n + 255 (sprite 0 is never a sprite and stays
// transparent).

#include "content/format/pictures.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm::make_content {

struct Things {
    std::string items_text;                 // "items.kdl".
    std::string appearances_text;           // "appearances.kdl".
    std::vector<content::Picture> sheets;   // "sprites/{:03}.png", 512 × 512 each.
    uint16_t sprite_count = 0;              // The highest sprite number.
};

Things make_things();

} // namespace qm::make_content
