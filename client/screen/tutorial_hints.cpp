/*
 * Decides which tutorial hints a player receives and records them. Lookups turn an exact character
 * name or a map position into a hint number through fixed tables, and `give_hint` is where such a
 * number takes effect. It uses the saved known hints as the filter and appends a new number both
 * there and to the screen's pending hints. Area checks go through it as well, so standing in an
 * area tick after tick adds its hint once.
 */
#include "client/screen/tutorial_hints.h"

#include "client/screen/game_screen.h"

#include <algorithm>

namespace qm::client {

namespace {

// Position carries the meaning: hint n has the title at index n - 1, so hint 5 is "Buying &
// Selling". Known hints are stored by number, so reordering the titles would change what a stored
// number refers to.
constexpr std::array<std::string_view, hint_count> titles {
    "First Login",
    "NPC Bramwold",
    "Fennholme Crossroad",
    "NPC Aldemar",
    "Buying & Selling",
    "Underground",
    "First Experience Points",
    "Advancing to Level 2",
    "First Skill Advance",
    "Reaching Level 8",
    "Continent",
    "Depot",
    "Player Killing",
    "Level 20 and Security Information",
};

struct CharacterHint {
    std::string_view name;
    uint8_t hint = 0;
};

// Several characters may share a number: once one of those with hint 5 has given it, the others
// add nothing.
constexpr std::array<CharacterHint, 8> character_hints { {
    { "Bramwold", 2 },
    { "Aldemar", 4 },
    { "Pellam", 5 },
    { "Greda", 5 },
    { "Bo Tarrick", 5 },
    { "Hask", 5 },
    { "Wenna", 5 },
    { "Marrow", 5 },
} };

} // namespace

// The columns are x from, x to, y from, y to, floor, hint. The first row covers two fields, x
// 33126 and 33127 at y 32847, on floor 5.
const std::array<HintBox, 34> hint_boxes { {
    { 33126, 33127, 32847, 32847, 5, 12 },
    { 32341, 32341, 32836, 32838, 6, 12 },
    { 33125, 33127, 32838, 32838, 6, 12 },
    { 33121, 33121, 32843, 32844, 6, 12 },
    { 33132, 33132, 32843, 32844, 6, 12 },
    { 32335, 32337, 32848, 32848, 6, 12 },
    { 33126, 33126, 32849, 32849, 6, 12 },
    { 32094, 32100, 32213, 32213, 7, 3 },
    { 32357, 32363, 31779, 31785, 7, 11 },
    { 32954, 32960, 32073, 32079, 7, 11 },
    { 32366, 32372, 32238, 32244, 7, 11 },
    { 32680, 32683, 31683, 31683, 7, 12 },
    { 32680, 32682, 31689, 31689, 7, 12 },
    { 32339, 32339, 31783, 31785, 7, 12 },
    { 32335, 32338, 31787, 31787, 7, 12 },
    { 33020, 33020, 32060, 32060, 7, 12 },
    { 32919, 32919, 32072, 32072, 7, 12 },
    { 32931, 32931, 32074, 32078, 7, 12 },
    { 32910, 32910, 32075, 32075, 7, 12 },
    { 32910, 32910, 32078, 32078, 7, 12 },
    { 32344, 32346, 32218, 32218, 7, 12 },
    { 32341, 32341, 32221, 32223, 7, 12 },
    { 32622, 32632, 32748, 32748, 7, 12 },
    { 32326, 32326, 32834, 32836, 7, 12 },
    { 33125, 33127, 32836, 32836, 7, 12 },
    { 32341, 32341, 32837, 32839, 7, 12 },
    { 32335, 32337, 32848, 32848, 7, 12 },
    { 33125, 33127, 32851, 32851, 7, 12 },
    { 31936, 32191, 32064, 32255, 8, 6 },
    { 33214, 33220, 31811, 31817, 8, 11 },
    { 33167, 33169, 31813, 31813, 8, 12 },
    { 32645, 32645, 31907, 31907, 8, 12 },
    { 32644, 32644, 31916, 31917, 8, 12 },
    { 33213, 33215, 32456, 32456, 8, 12 },
} };

std::string_view hint_title(uint8_t hint)
{
    // The lower bound matters as much as the upper one: hint 0 would otherwise index before the
    // first title.
    return hint >= 1 && hint <= hint_count ? titles[hint - 1] : std::string_view();
}

std::optional<uint8_t> character_hint(std::string_view name)
{
    const auto found = std::ranges::find(character_hints, name, &CharacterHint::name);
    if (found == character_hints.end())
        return std::nullopt;
    return found->hint;
}

void give_hint(GameScreen& screen, uint8_t hint)
{
    std::vector<uint8_t>& known = screen.settings.options.known_hints;
    if (std::ranges::find(known, hint) != known.end())
        return;
    // The hint counts as known from the moment it is given, not from when the player reads it.
    known.push_back(hint);
    screen.pending_hints.hints.push_back(hint);
}

void give_area_hints(GameScreen& screen, Position position)
{
    const int32_t x = int32_t(position.x) - lowest_map_x;
    const int32_t y = int32_t(position.y) - lowest_map_y;
    // Floors count downwards here while z counts upwards: z 0 becomes 7 and z 2 becomes 5.
    const int32_t floor = 7 - int32_t(position.z);
    for (const HintBox& box : hint_boxes) {
        if (x >= box.x_from && x <= box.x_to && y >= box.y_from && y <= box.y_to && floor == box.floor)
            give_hint(screen, box.hint);
    }
}

} // namespace qm::client
