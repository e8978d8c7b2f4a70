#pragma once
// The server-message applier: how the game screen takes in each batch of
// messages from the game server.
//
// For every message of a batch, in order, the screen first runs its own
// reaction (dialogs, side windows, console lines, on-screen messages, timed
// effects, creature squares, tile requests, walking corrections), then the
// world model applies the message, and then the screen derives what follows
// from the changed world: tile stacks trimmed to ten things, the automap
// fields that changed around the player, tutorial hints and the creatures'
// step animations. Before the first message the on-screen messages are aged
// to the batch's time and the console takes the local time for its stamps;
// after the last, timed effects older than ten seconds are dropped and the
// mini-map follows the player again when the player left its centre.
//
// The reaction table (`Reactions` in applier.cpp) has one entry for every
// message kind and no fallback, so a new kind does not compile until it is
// given its reaction.
//
// Rules: the applier keeps nothing between batches and never fails: a
// creature, tile or container a message names and the world does not hold
// is passed over. Every message sees the screen as the previous one left
// it. The automap compares the tiles of the 21 x 17 fields around the
// player before and after each message; only the fields the message can
// change are looked at, and of those only the ones the automap does not
// already show as they look are copied (for the others a new look is all
// that needs storing), which gives the same automap as copying all of them
// (`SnapshotMode::EveryTile`, kept for the tests and the fuzz target).

#include "client-state/state.h"
#include "client/clock/screen_time.h"
#include "content/appearance.h"
#include "protocol/server_messages.h"
#include "types/position.h"

#include <cstdint>
#include <span>

namespace qm::client {

struct GameScreen;
struct WorldLightFade;

// Timed effects are dropped this long after their arrival.
inline constexpr ScreenMs effect_lifetime_ms = 10000;
// A tile shows at most this many things; more are trimmed after the world
// model placed them.
inline constexpr size_t tile_thing_limit = 10;
// The fields around the player whose automap colour and cost are kept up
// to date: x - 10 to x + 10, y - 8 to y + 8, on the player's floor.
inline constexpr int32_t snapshot_half_width = 10;
inline constexpr int32_t snapshot_half_height = 8;

enum class SnapshotMode : uint8_t {
    ChangedTiles, // Copy only the fields the message can change.
    EveryTile,    // Copy all 357 fields, as a check of the above.
};

// Applies one batch at the batch's time `now` (ms of the game clock, not
// held). `items` are the item appearances.
void apply_server_messages(GameScreen&, std::span<const protocol::ServerMessage>, ScreenMs now,
    const content::AppearanceTable& items, SnapshotMode = SnapshotMode::ChangedTiles);

// An automap field's colour and walk cost as the tile gives them.
struct AutomapLook {
    uint8_t colour = 0;
    uint8_t walk_cost = 255;

    friend bool operator==(const AutomapLook&, const AutomapLook&) = default;
};
AutomapLook automap_look(const state::Tile&, const content::AppearanceTable& items);

// Asks the server to describe the tile again and remembers the request.
void request_tile(GameScreen&, Position);

// Drops the things past the tenth from the tile at the position.
void trim_tile(state::WorldState&, Position);

// The world light's fade after a WorldLight message at `now`.
void change_world_light(WorldLightFade&, uint8_t level, uint8_t colour, ScreenMs now);

} // namespace qm::client
