#pragma once
// Tutorial hints: the fourteen moments at which a new player is shown a
// hint, each at most once.
//
// The server sends no hints: the applier gives one when the world shows
// the moment for it (the first login, experience, levels, a skill advance,
// a named character close by, a marked player, an area of the map). A hint
// given is added to the known hints of the options, which are saved, and
// to the back of the screen's pending hints, which the hint button shows.
// The hints' texts belong to the hint dialog; this module only chooses.
//
// Rules: a hint already known is never given again; areas are boxes in the
// older map coordinates (x + 32640, y + 32256, floor 7 - level).

#include "types/position.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::client {

struct GameScreen;

inline constexpr uint8_t hint_count = 14;

// The hint's title, for hints 1 to 14; empty for other numbers.
std::string_view hint_title(uint8_t hint);

// An area that gives a hint, inclusive on both ends, in the older
// coordinates.
struct HintBox {
    int32_t x_from = 0;
    int32_t x_to = 0;
    int32_t y_from = 0;
    int32_t y_to = 0;
    int32_t floor = 0;
    uint8_t hint = 0;
};

// The areas in the order they are checked.
extern const std::array<HintBox, 34> hint_boxes;

// The hint a non-player character's exact name gives, if any.
std::optional<uint8_t> character_hint(std::string_view name);

// Gives the hint unless it is known.
void give_hint(GameScreen&, uint8_t hint);

// Gives, in table order, the hint of every area holding the position.
void give_area_hints(GameScreen&, Position);

} // namespace qm::client
