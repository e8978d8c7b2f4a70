#include "client/panels/battle.h"

#include "client/screen/game_screen.h"
#include "client/tests/screen_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>

namespace qm::client {
namespace {

constexpr uint32_t player_id = 5;
const Position player_at { 100, 100, 7 };

GameScreen game_screen()
{
    GameScreen screen = new_game_screen(testing::generated_assets().appearances);
    screen.world.known_creatures.assign(state::known_creature_slots, 0);
    screen.world.player_id = player_id;
    screen.world.player_position = player_at;
    return screen;
}

// Puts a creature on its own tile and into the known list at `slot`.
void place(GameScreen& screen, uint32_t id, Position at, size_t slot, uint8_t health = 100, uint16_t look = 130)
{
    protocol::CreatureThing thing;
    thing.id = id;
    thing.name = "creature";
    thing.health = health;
    thing.outfit.look_type = look;
    state::Tile tile;
    tile.creatures.push_back(thing);
    state::put_tile(screen.world, at, tile);
    state::CreatureRecord record;
    record.id = id;
    record.name = "creature";
    record.position = at;
    record.health = health;
    screen.world.creatures[id] = record;
    screen.world.known_creatures[slot] = id;
}

TEST(BattleRange, SevenAcrossFiveDownOnTheSameFloor)
{
    GameScreen screen = game_screen();
    place(screen, player_id, player_at, 0);
    const struct {
        Position at;
        bool listed;
    } cases[] = {
        { { 107, 105, 7 }, true },
        { { 93, 95, 7 }, true },
        { { 108, 100, 7 }, false },
        { { 100, 106, 7 }, false },
        { { 101, 101, 6 }, false },
    };
    uint32_t id = 100;
    for (const auto& c : cases) {
        ++id;
        place(screen, id, c.at, id - 99);
        EXPECT_EQ(in_battle_range(screen.world, id), c.listed) << c.at.x << "," << c.at.y << "," << int(c.at.z);
    }
    // Never the player; never without a player position.
    EXPECT_FALSE(in_battle_range(screen.world, player_id));
    screen.world.player_position.reset();
    EXPECT_FALSE(in_battle_range(screen.world, 101));
}

TEST(BattleRange, DeadAndInvisibleCreaturesAreLeftOut)
{
    GameScreen screen = game_screen();
    place(screen, 0x40000001, { 101, 100, 7 }, 1, 100, 0);
    place(screen, 0x10, { 102, 100, 7 }, 2, 100, 0);
    place(screen, 0x40000002, { 103, 100, 7 }, 3, 0);
    // An invisible monster is not listed, a player in the same state is.
    EXPECT_FALSE(in_battle_range(screen.world, 0x40000001));
    EXPECT_TRUE(in_battle_range(screen.world, 0x10));
    EXPECT_FALSE(in_battle_range(screen.world, 0x40000002));
    // A creature whose tile no longer holds it is not found.
    state::remove_tile(screen.world, { 102, 100, 7 });
    EXPECT_FALSE(in_battle_range(screen.world, 0x10));
}

TEST(UpdateBattleList, KeepsOrderAndSlots)
{
    GameScreen screen = game_screen();
    place(screen, 201, { 101, 100, 7 }, 9);
    place(screen, 202, { 102, 100, 7 }, 3);
    EXPECT_EQ(update_battle_list(screen.panels.battle_list, screen.world), 2u);
    EXPECT_EQ(screen.panels.battle_list, (std::vector<uint32_t> { 3, 9 }));
    place(screen, 203, { 103, 100, 7 }, 1);
    screen.world.creatures[202].health = 0;
    update_battle_list(screen.panels.battle_list, screen.world);
    EXPECT_EQ(screen.panels.battle_list, (std::vector<uint32_t> { 9, 1 }));
    // Entries past the known list take no row.
    screen.panels.battle_list.push_back(400);
    EXPECT_EQ(battle_entry_count(screen.panels, screen.world), 2u);
}

// What the range rule makes of the list `before`: the slots kept in their
// order (those in range, past the known list or free), then the newcomers
// in slot order.
std::vector<uint32_t> list_by_the_rule(const std::vector<uint32_t>& before, const state::WorldState& world)
{
    std::vector<uint32_t> in_range;
    for (size_t slot = 0; slot < state::known_creature_slots; ++slot) {
        const uint32_t id = world.known_creatures[slot];
        if (id != 0 && in_battle_range(world, id))
            in_range.push_back(uint32_t(slot));
    }
    std::vector<uint32_t> expected;
    for (const uint32_t slot : before)
        if (slot >= state::known_creature_slots || world.known_creatures[slot] == 0
            || std::ranges::binary_search(in_range, slot))
            expected.push_back(slot);
    for (const uint32_t slot : in_range)
        if (std::ranges::find(before, slot) == before.end())
            expected.push_back(slot);
    return expected;
}

TEST(UpdateBattleList, FollowsManyStepsAsTheRangeRuleSays)
{
    // Forty creatures and the player wander a small area for 300 steps,
    // creatures dying, coming back and vanishing from their tiles; after
    // every step the list holds exactly the slots in range, each once, the
    // slots kept in their order and the newcomers after them in slot order.
    GameScreen screen = game_screen();
    std::mt19937 random(16);
    const auto step = [&](int16_t at) { return int16_t(at + int(random() % 3) - 1); };
    for (uint32_t i = 0; i < 40; ++i)
        place(screen, 1000 + i, { int16_t(95 + random() % 12), int16_t(96 + random() % 10), 7 }, size_t(3 * i + 1));
    // A stale entry past the known list and one of a free slot stay as they are.
    screen.panels.battle_list = { 400, 2 };
    for (int turn = 0; turn < 300; ++turn) {
        Position& player = *screen.world.player_position;
        player = { step(player.x), step(player.y), 7 };
        for (uint32_t i = 0; i < 40; ++i) {
            state::CreatureRecord& record = screen.world.creatures[1000 + i];
            const Position from = *record.position;
            const Position to { step(from.x), step(from.y), int8_t(random() % 10 == 0 ? 6 : 7) };
            if (random() % 8 == 0)
                record.health = record.health == 0 ? 100 : 0;
            if (random() % 20 == 0)
                state::remove_tile(screen.world, from);
            else
                place(screen, 1000 + i, to, size_t(3 * i + 1), record.health);
        }
        const std::vector<uint32_t> before = screen.panels.battle_list;
        update_battle_list(screen.panels.battle_list, screen.world);
        ASSERT_EQ(screen.panels.battle_list, list_by_the_rule(before, screen.world)) << "turn " << turn;
    }
}

TEST(UpdateBattleList, AKeptSlotIndexFollowsTheSlotsAsTheyChange)
{
    // Creatures whose ids share their low byte stand around the player while
    // the known slots change under one index kept from step to step: slots
    // taken by new ids, freed, given an id another slot holds too, and all
    // of them emptied and filled again.
    GameScreen screen = game_screen();
    std::mt19937 random(23);
    const auto id_of = [](uint32_t creature) { return 0x100u * (creature + 1) + creature % 3; };
    for (uint32_t creature = 0; creature < 24; ++creature)
        place(screen, id_of(creature), { int16_t(94 + random() % 14), int16_t(95 + random() % 12), 7 }, creature * 5);
    KnownSlotIndex index;
    for (int turn = 0; turn < 200; ++turn) {
        std::vector<uint32_t>& known = screen.world.known_creatures;
        const size_t slot = random() % known.size();
        switch (random() % 5) {
        case 0: known[slot] = id_of(uint32_t(random() % 24)); break;
        case 1: known[slot] = 0; break;
        case 2: known[slot] = known[random() % known.size()]; break;
        case 3: known[slot] = id_of(uint32_t(24 + random() % 8)); break; // Known but nowhere seen.
        default: break;
        }
        if (turn == 100) {
            // Without known slots every entry lies past them and stays.
            const std::vector<uint32_t> kept = known;
            const std::vector<uint32_t> listed = screen.panels.battle_list;
            known.clear();
            update_battle_list(screen.panels.battle_list, screen.world, index);
            EXPECT_EQ(screen.panels.battle_list, listed);
            known = kept;
        }
        Position& player = *screen.world.player_position;
        player = { int16_t(100 + int(random() % 5) - 2), int16_t(100 + int(random() % 5) - 2), 7 };
        const std::vector<uint32_t> before = screen.panels.battle_list;
        update_battle_list(screen.panels.battle_list, screen.world, index);
        ASSERT_EQ(screen.panels.battle_list, list_by_the_rule(before, screen.world)) << "turn " << turn;
    }
}

TEST(UpdateBattleList, ACreatureInTwoSlotsTakesARowForEach)
{
    GameScreen screen = game_screen();
    place(screen, 201, { 101, 100, 7 }, 4);
    screen.world.known_creatures[8] = 201;
    update_battle_list(screen.panels.battle_list, screen.world);
    EXPECT_EQ(screen.panels.battle_list, (std::vector<uint32_t> { 4, 8 }));
}

TEST(UpdateBattleList, ReachesTheEdgesOfTheCoordinates)
{
    // Creatures at the corners of the range and just past them, around a
    // player standing at or near the ends of the coordinates.
    const Position players[] = { { INT16_MAX, INT16_MAX, 7 }, { INT16_MIN, INT16_MIN, 7 }, { INT16_MIN + 3, INT16_MAX - 2, 7 } };
    const std::pair<int, int> offsets[] = { { -7, -5 }, { 7, 5 }, { -7, 5 }, { 7, -5 }, { 0, 1 }, { -8, 0 }, { 8, 0 }, { 0, -6 }, { 0, 6 } };
    for (const Position& player : players) {
        SCOPED_TRACE(::testing::Message() << player.x << "," << player.y);
        GameScreen screen = game_screen();
        screen.world.player_position = player;
        std::vector<uint32_t> expected;
        uint32_t slot = 0;
        for (const auto& [dx, dy] : offsets) {
            const int32_t x = player.x + dx;
            const int32_t y = player.y + dy;
            if (x < INT16_MIN || x > INT16_MAX || y < INT16_MIN || y > INT16_MAX)
                continue;
            ++slot;
            place(screen, 300 + slot, { int16_t(x), int16_t(y), 7 }, slot);
            if (std::abs(dx) <= 7 && std::abs(dy) <= 5)
                expected.push_back(slot);
        }
        update_battle_list(screen.panels.battle_list, screen.world);
        EXPECT_EQ(screen.panels.battle_list, expected);
    }
}

TEST(BattleCreatureAt, RowsUnderTheScroll)
{
    GameScreen screen = game_screen();
    for (uint32_t i = 0; i < 6; ++i)
        place(screen, 300 + i, { int16_t(101 + i), 100, 7 }, i + 1);
    update_battle_list(screen.panels.battle_list, screen.world);
    SideWindow battle;
    battle.kind = SideWindowKind::Battle;
    battle.height = 19 + 44;
    battle.min_height = 57;
    battle.scroll = 22;
    screen.panels.side_windows.windows = { battle };
    // Content from y 15; with 22 pixels scrolled the first row is the second entry.
    EXPECT_EQ(battle_creature_at(panel_scene(screen), 0, 0, 10, 15), 301u);
    EXPECT_EQ(battle_creature_at(panel_scene(screen), 0, 0, 10, 15 + 22), 302u);
    EXPECT_FALSE(battle_creature_at(panel_scene(screen), 0, 0, 160, 20));
    EXPECT_FALSE(battle_creature_at(panel_scene(screen), 0, 0, 10, 14));
    EXPECT_FALSE(battle_creature_at(panel_scene(screen), 0, 0, 10, 63 - 4));
}

TEST(BattleMarks, FollowBeforeAttackLighterUnderThePointer)
{
    GameScreen screen = game_screen();
    screen.combat.follow_id = 7;
    screen.combat.attack_id = 7;
    EXPECT_EQ(battle_mark_colour(screen.panels, screen.combat, 7), (render::Color { 64, 224, 64 }));
    screen.panels.battle_row_hovered = 7;
    EXPECT_EQ(battle_mark_colour(screen.panels, screen.combat, 7), (render::Color { 180, 248, 180 }));
    screen.combat.follow_id.reset();
    EXPECT_EQ(battle_mark_colour(screen.panels, screen.combat, 7), (render::Color { 248, 164, 164 }));
    screen.combat.attack_id.reset();
    EXPECT_EQ(battle_mark_colour(screen.panels, screen.combat, 7), (render::Color { 248, 248, 248 }));
    EXPECT_FALSE(battle_mark_colour(screen.panels, screen.combat, 8));
    EXPECT_FALSE(battle_mark_colour(screen.panels, screen.combat, 0));
}

TEST(HealthBar, ColoursByPercent)
{
    const struct {
        uint8_t percent;
        render::Color colour;
    } cases[] = { { 3, { 96, 0, 0 } }, { 4, { 192, 0, 0 } }, { 10, { 192, 48, 48 } }, { 30, { 192, 192, 0 } },
        { 94, { 96, 192, 96 } }, { 95, { 0, 192, 0 } }, { 150, { 0, 192, 0 } } };
    for (const auto& c : cases)
        EXPECT_EQ(health_bar_colour(c.percent), c.colour) << int(c.percent);
}

TEST(VipSort, StatusThenTypeThenName)
{
    GameScreen screen = game_screen();
    screen.world.vips[1] = { "zed", true, 2 };
    screen.world.vips[2] = { "Zed", false, 0 };
    screen.world.vips[3] = { "amy", true, 1 };
    screen.world.vips[4] = { "Bob", true, 2 };
    screen.world.vips[5] = { "bob", true, 2 };
    screen.world.vips[6] = { "bo", true, 2 };
    // The player's own type wins over the server's.
    screen.panels.vip_details[6].type = 9;
    const auto order = [&] {
        std::vector<uint32_t> ids;
        for (const VipEntryRef& entry : sorted_vip_entries(panel_scene(screen)))
            ids.push_back(entry.id);
        return ids;
    };
    EXPECT_EQ(order(), (std::vector<uint32_t> { 3, 4, 5, 1, 6, 2 }));
    screen.settings.options.vip_sort = { 0, 1, 2 };
    EXPECT_EQ(order(), (std::vector<uint32_t> { 4, 2, 3, 6, 5, 1 }));
    screen.settings.options.vip_sort = { 2, 1, 0 };
    screen.settings.options.vip_hide_offline = true;
    EXPECT_EQ(order(), (std::vector<uint32_t> { 3, 4, 5, 1, 6 }));
    EXPECT_EQ(shown_vip_count(screen.world, screen.settings.options), 5u);
    for (auto& [id, vip] : screen.world.vips)
        vip.online = false;
    EXPECT_TRUE(order().empty());
}

TEST(GroupedNumber, CommasEveryThreeDigits)
{
    EXPECT_EQ(grouped_number(0), "0");
    EXPECT_EQ(grouped_number(999), "999");
    EXPECT_EQ(grouped_number(1000), "1,000");
    EXPECT_EQ(grouped_number(1234567), "1,234,567");
    EXPECT_EQ(grouped_number(4294967295u), "4,294,967,295");
}

} // namespace
} // namespace qm::client
