#pragma once
// The mini-map view in the sidebar: which part of the automap it shows.
//
// FIXME: the mini-map's picture, the player marker, the marks and the
// compass and button actions come with the mini-map work.

#include "types/position.h"

#include <cstdint>

namespace qm::client {

struct AutomapView {
    int32_t zoom = 2;     // 1, 2, 4 or 8: a field covers zoom / 2 map pixels.
    Position centre;      // The viewed centre while not following the player.
    bool follow = true;   // The view follows the player.

    friend bool operator==(const AutomapView&, const AutomapView&) = default;
};

} // namespace qm::client
