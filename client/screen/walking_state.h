#pragma once
// Walking's part of the game screen: the auto-walk's destination and the
// path being walked, the steps sent and not yet confirmed, the refused steps
// in a row, the way the player faces while a predicted step shows, and the
// path finder's room.
//
// Records only; walking.h works on them.

#include "client/automap/path_finder.h"
#include "protocol/wire.h"
#include "types/position.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qm::client {

struct WalkOffset {
    int32_t dx = 0; // Fields of the steps sent and not yet confirmed.
    int32_t dy = 0;
};

struct Walking {
    std::vector<Direction> path;             // The auto-walk path being walked.
    std::optional<Position> target;          // The auto-walk destination.
    uint64_t steps_taken = 0;                // Steps of the path started; kept by the step confirmation.
    WalkOffset offset;                       // Steps sent and not yet confirmed.
    std::optional<Position> refused_at;      // Where the last refused step was.
    uint32_t refusals = 0;                   // Refused steps in a row there.
    uint8_t avoid_unknown = 1;               // Given with the destination.
    uint8_t plan_diagonal = 1;               // Given with the destination.
    bool stop_sent = false;                  // A stop was sent for the path being walked.
    bool due = false;                        // Look at walking on the next tick.
    std::optional<protocol::Facing> facing;  // The way the last predicted step went; none before the first.
    PathScratch path_scratch;                // The path finder's room, kept between searches.
};

} // namespace qm::client
