/*
 * Builds one fixed game screen in two stages: `fill_world` writes the player, creatures, VIP
 * entries and automap straight into the state of a new screen, then `sample_panels_screen` opens
 * windows over it through the panel code's own functions. The layout decides which windows open,
 * and the column is fitted both before and after that. Contents are constants apart from one login
 * time taken from the screen's clock. Several of those constants depend on each other, above all
 * creature ids on the order of the creature table.
 */
#include "client/testing/sample_screen.h"

#include "client/applier/server_reactions.h"
#include "client/input/panel_actions.h"
#include "client/panels/battle.h"
#include "client/panels/side_windows.h"

#include <array>

namespace qm::client {

namespace {

// The generated content's items and outfits.
constexpr uint16_t gold_coin = 130;
constexpr uint16_t vial = 131;
constexpr uint16_t round_shield = 133;
constexpr uint16_t bag = 134;
constexpr uint16_t torch = 135;
constexpr uint16_t dressed_outfit = 1;
constexpr uint16_t plain_outfit = 2;

constexpr uint32_t player_id = 0x10000001;
const Position player_at { 1000, 1000, 7 };

protocol::Thing item(uint16_t id, uint8_t data = 0)
{
    return protocol::ItemThing { id, data };
}

// Cycles through the eight kinds by index, so a larger count repeats them in the same order:
// things(9) ends with a second gold_coin of data 37, and things(20) holds the list twice and then
// its first four. Zero gives an empty list.
std::vector<protocol::Thing> things(size_t count)
{
    static constexpr std::array<std::pair<uint16_t, uint8_t>, 8> kinds { {
        { gold_coin, 37 },
        { vial, 2 },
        { round_shield, 0 },
        { torch, 0 },
        { gold_coin, 3 },
        { vial, 5 },
        { bag, 0 },
        { gold_coin, 100 },
    } };
    std::vector<protocol::Thing> result;
    for (size_t i = 0; i < count; ++i)
        result.push_back(item(kinds[i % kinds.size()].first, kinds[i % kinds.size()].second));
    return result;
}

// Enters one creature in three places that must agree: the tile at its position, the record under
// its id, and the known-creature slot holding that id. `slot` also varies the outfit, so slot 1
// gets 17, 53, 89, 25 and 1 after the look. It must lie inside the list `fill_world` sizes
// beforehand, as writing by index does not grow it.
void place_creature(GameScreen& screen, uint32_t id, std::string name, Position at, uint8_t health, uint16_t look,
    size_t slot, uint8_t skull = 0, uint8_t shield = 0)
{
    protocol::CreatureThing thing;
    thing.id = id;
    thing.name = name;
    thing.health = health;
    thing.facing = protocol::Facing::South;
    thing.outfit = { look, uint8_t(10 + slot * 7), uint8_t(50 + slot * 3), uint8_t(90 - slot), uint8_t(20 + slot * 5),
        uint8_t(slot % 4) };
    thing.skull = skull;
    thing.shield = shield;
    state::Tile& tile = screen.world.tiles[at];
    tile.creatures.push_back(thing);
    state::CreatureRecord record;
    record.id = id;
    // The tile's creature has already copied the name, so the string can be moved here; moving it
    // any earlier could leave that copy empty.
    record.name = std::move(name);
    record.position = at;
    record.health = health;
    record.skull = skull;
    record.shield = shield;
    screen.world.creatures[id] = record;
    screen.world.known_creatures[slot] = id;
}

void fill_world(GameScreen& screen)
{
    state::WorldState& world = screen.world;
    world.player_id = player_id;
    world.player_position = player_at;
    // Must come before the first `place_creature`, which writes into these slots by index;
    // assigning later would also reset the stored ids to 0.
    world.known_creatures.assign(state::known_creature_slots, 0);
    place_creature(screen, player_id, "Arlen", player_at, 100, dressed_outfit, 0, 0, 1);

    world.stats.health = 150;
    world.stats.max_health = 185;
    world.stats.mana = 35;
    world.stats.max_mana = 90;
    world.stats.capacity = 390;
    world.stats.experience = 1234567;
    world.stats.level = 42;
    world.stats.magic_level = 7;
    world.stats.soul = 100;
    const std::array<uint8_t, 7> skills { 12, 18, 54, 10, 31, 47, 22 };
    for (size_t i = 0; i < skills.size(); ++i)
        world.skills.skills[i].level = skills[i];
    world.icons = 0x01 | 0x40 | 0x80;

    world.inventory[1] = protocol::ItemThing { round_shield };
    world.inventory[3] = protocol::ItemThing { bag };
    world.inventory[4] = protocol::ItemThing { vial, 7 };
    world.inventory[5] = protocol::ItemThing { round_shield };
    world.inventory[6] = protocol::ItemThing { torch };
    world.inventory[10] = protocol::ItemThing { gold_coin, 64 };

    struct Visitor {
        const char* name;
        int16_t dx;
        int16_t dy;
        uint8_t health;
        uint16_t look;
        uint8_t skull;
        uint8_t shield;
    };
    static constexpr std::array<Visitor, 10> visitors { {
        { "Rat", 2, 1, 100, plain_outfit, 0, 0 },
        { "Cave Spider", -3, 2, 72, plain_outfit, 0, 0 },
        { "Brenna Quickfoot", 1, -2, 96, dressed_outfit, 1, 2 },
        { "Wolf", -5, -4, 40, plain_outfit, 0, 0 },
        { "Orvald the Mostly Invincible", 6, 3, 100, dressed_outfit, 3, 0 },
        { "Bandit", 4, -1, 18, dressed_outfit, 0, 0 },
        { "Bat", -6, 0, 8, plain_outfit, 0, 0 },
        { "Snake", 0, 4, 3, plain_outfit, 0, 0 },
        { "Mira", -1, 5, 61, dressed_outfit, 0, 3 },
        { "Troll", 7, -5, 88, plain_outfit, 0, 0 },
    } };
    for (size_t i = 0; i < visitors.size(); ++i) {
        const Visitor& v = visitors[i];
        // The look picks the base and the table index is added to it, which keeps the ids
        // distinct: Brenna Quickfoot at index 2 becomes 0x10000012, Wolf at index 3 becomes
        // 0x40000013.
        const uint32_t id = (v.look == dressed_outfit ? 0x10000010u : 0x40000010u) + uint32_t(i);
        // Slots start at 1 because the player holds slot 0. The sums are int, so braces need the
        // casts back to int16_t.
        place_creature(screen, id, v.name, { int16_t(player_at.x + v.dx), int16_t(player_at.y + v.dy), 7 }, v.health,
            v.look, i + 1, v.skull, v.shield);
    }
    // Worked out by hand from the table: index 3 is Wolf and index 2 is Brenna Quickfoot.
    // Reordering the visitors or changing their looks would leave these ids naming another
    // creature or none.
    screen.combat.attack_id = 0x40000010u + 3;
    screen.combat.follow_id = 0x10000010u + 2;
    // Called after the last `place_creature`, so that the world it is given already holds all the
    // creatures.
    update_battle_list(screen.panels.battle_list, world);

    world.vips[0x10000100] = { "Brenna Quickfoot", true, 1 };
    world.vips[0x10000101] = { "Castellan Ivo Thorncastle-Whitmore", true, 3 };
    world.vips[0x10000102] = { "Dorn", false, 0 };
    world.vips[0x10000103] = { "amelie", true, 0 };
    world.vips[0x10000104] = { "Quill", false, 2 };
    screen.panels.vip_logins[0x10000103] = clock_ms(screen);

    // A seen stretch around the player: grass, a road, a lake and walls.
    Automap& automap = screen.automap;
    // The first matching branch wins, so trees take only fields that road, lake and house leave
    // over. The lake is a disc around (20, -18): 12 fields straight out gives 144 and is water, 13
    // gives 169 and is not.
    for (int16_t dy = -60; dy <= 60; ++dy)
        for (int16_t dx = -60; dx <= 60; ++dx) {
            uint8_t colour = 24; // Grass green.
            if (dy == 3 || dy == 4 || dx == -2)
                colour = 129; // A sandy road.
            else if ((dx - 20) * (dx - 20) + (dy + 18) * (dy + 18) < 150)
                colour = 5; // Water.
            else if (dx >= -12 && dx <= -6 && dy >= -10 && dy <= -5)
                colour = dx == -12 || dx == -6 || dy == -10 || dy == -5 ? 86 : 172;
            else if ((dx * 7 + dy * 13) % 29 == 0)
                colour = 12; // Trees.
            set_automap_tile(automap, { int16_t(player_at.x + dx), int16_t(player_at.y + dy), 7 }, colour, 100);
        }
    // Marks are kept in automap points, so the position is converted first. This one lies inside
    // the walled rectangle, the next at the lake's centre.
    const AutomapPoint home = automap_point({ int16_t(player_at.x - 9), int16_t(player_at.y - 8), 7 });
    add_automap_mark(automap, 7, { "The old house", 3, home.x, home.y });
    const AutomapPoint lake = automap_point({ int16_t(player_at.x + 20), int16_t(player_at.y - 18), 7 });
    add_automap_mark(automap, 7, { "Fishing spot", 7, lake.x, lake.y });
}

} // namespace

GameScreen sample_panels_screen(const content::AppearanceTable& appearances, int32_t window_height,
    SampleLayout layout)
{
    GameScreen screen = new_game_screen(appearances);
    fill_world(screen);
    // Runs before any window is opened and before `total_height` is read below to choose the
    // heights.
    keep_side_windows_fitted(screen.panels, window_height);

    if (layout == SampleLayout::Bench) {
        for (uint8_t id = 0; id < 3; ++id) {
            const protocol::server::ContainerOpen open { id, bag, id == 0 ? "backpack" : "bag of holding", 20,
                id != 0, things(20) };
            // The reaction on the next line is handed the panels but not the world, so the world's
            // container is written here from the same message to keep the two alike.
            screen.world.containers[id] = { open.item_id, open.name, open.capacity, open.has_parent, open.items };
            react_to_container_open(screen.panels, screen.outbox, pressed_element(screen), open);
        }
        toggle_side_window(screen, SideWindowKind::Battle, 0);
        keep_side_windows_fitted(screen.panels, window_height);
        return screen;
    }

    // The heights a player gave the windows earlier, so that all five fit:
    // small in a small window.
    const bool small = screen.panels.side_windows.total_height < 500;
    screen.panels.column_windows = small ? std::vector<std::pair<int32_t, int32_t>> { { 6, 41 }, { 7, 51 }, { 9, 38 } }
                                         : std::vector<std::pair<int32_t, int32_t>> { { 6, 150 }, { 7, 120 }, { 9, 70 } };
    // Toggling opens these windows because the screen is new and they start closed; repeating a
    // call would reverse it.
    toggle_side_window(screen, SideWindowKind::Skills, 0);
    toggle_side_window(screen, SideWindowKind::Battle, 0);
    toggle_side_window(screen, SideWindowKind::Vip, 0);
    const protocol::server::ContainerOpen backpack { 0, bag, "backpack", 20, false, things(9) };
    screen.world.containers[0] = { backpack.item_id, backpack.name, backpack.capacity, false, backpack.items };
    react_to_container_open(screen.panels, screen.outbox, pressed_element(screen), backpack);
    // The offer marked true carries the name `fill_world` gives the player, the one marked false
    // the partner's.
    react_to_trade_offer(screen.panels, screen.outbox, { true, "Arlen", things(3) });
    react_to_trade_offer(screen.panels, screen.outbox, { false, "Castellan Ivo Thorncastle-Whitmore", things(5) });
    keep_side_windows_fitted(screen.panels, window_height);
    return screen;
}

} // namespace qm::client
