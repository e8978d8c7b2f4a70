// Playing with the practice world's commands through the program's window,
// as a player plays: a bug report answered, an outfit chosen and seen on
// the player, the companion added to the VIP list and invited to a party,
// 20 of 25 coins moved out of the bag, a trade with the companion, and a
// chase that walks the player up to the monster; each a test with a server
// and a window of its own.
//
// Every point clicked comes from the program's own layout of the state the
// window shows: a mirror of the session (a practice world made as the
// server makes it, its messages applied to a game screen of the program's)
// opens the same menus and windows at the same places. What the server
// received and sent, its log, says what happened; the window's pixels say
// what the player saw.

#include "client/applier/applier.h"
#include "client/dialogs/dialog_draw.h"
#include "client/dialogs/dialog_layout.h"
#include "client/input/hit_regions.h"
#include "client/input/map_clicks.h"
#include "client/input/mouse_input.h"
#include "client/panels/side_windows.h"
#include "client/panels/sidebar.h"
#include "client/screen/dialog.h"
#include "client/screen/game_screen.h"
#include "client/screen/screen_settings.h"
#include "client/settings/key_map.h"
#include "client/settings/settings.h"
#include "client/tests/dialog_support.h"
#include "client/tests/login_pictures.h"
#include "client/tests/player_window.h"
#include "client/tests/practice_login.h"
#include "client/tests/screen_support.h"
#include "client/ui/layout.h"
#include "client/ui/pointer_state.h"
#include "client/ui/popup_menu.h"
#include "tools/practice-server/tests/catalogue.h"
#include "tools/practice-server/tests/running_server.h"
#include "tools/practice-server/world.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace qm::client {
namespace {

using namespace std::chrono_literals;
using practice::testing::RunningServer;
using testing::player_window_height;
using testing::player_window_width;
using testing::middle;
using testing::screen_change;
using testing::window_layout;



// The last "x y z" the log gives after `start`, if any.
std::optional<Position> last_position_after(const std::string& log, std::string_view start)
{
    const size_t at = log.rfind(start);
    if (at == std::string::npos)
        return std::nullopt;
    int x = 0, y = 0, z = 0;
    if (std::sscanf(log.c_str() + at + start.size(), "%d %d %d", &x, &y, &z) != 3)
        return std::nullopt;
    return Position { int16_t(x), int16_t(y), int8_t(z) };
}

int distance(const Position& a, const Position& b)
{
    return std::max(std::abs(a.x - b.x), std::abs(a.y - b.y));
}

// Where the open dialog's button `label` lies in the window.
std::optional<render::Point> dialog_button_of(const GameScreen& screen, std::string_view label)
{
    if (!screen.dialogs.open)
        return std::nullopt;
    const DialogLayout layout = testing::open_layout(screen);
    const render::Point origin = dialog_position(layout, screen.dialogs.input, player_window_width, player_window_height);
    for (const DialogWidget& widget : layout.widgets)
        if (const auto* button = std::get_if<widget::Button>(&widget); button && button->label == label)
            return middle({ button->rect.x + origin.x, button->rect.y + origin.y, button->rect.w, button->rect.h });
    return std::nullopt;
}

// The session as the program holds it: a world made as the server makes
// it, and a game screen of the program's that applies what the world sends
// the player. The mirror does what the player does in the window.
struct Mirror {
    Mirror()
        : world(practice::generate_world(practice::testing::practice_catalogue(), 20))
        , screen(new_game_screen(testing::generated_assets().appearances))
    {
        // The settings a first start has, with no settings file yet.
        apply_settings(screen, settings_file_defaults());
        // The mirror's creatures stand still; the test reads from the
        // server's log where those that matter stand.
        for (auto& [id, creature] : world.creatures)
            creature.next_move = std::chrono::hours(24);
        world.companion_next_walk = std::chrono::hours(24);
        player = practice::enter_player(world, "Aldric");
        deliver();
        // The new player's hint, which the window's log-in closed.
        close_dialog(screen.dialogs, dialog_focus(screen));
    }

    void deliver()
    {
        const auto messages = practice::take_outbox(world, player);
        now += 100;
        screen.clock = game_clock_from(std::chrono::milliseconds(now));
        apply_server_messages(screen, messages, now, testing::generated_assets().appearances);
        // Steps and their animations are over by the time the window is clicked.
        now += 2000;
        screen.clock = game_clock_from(std::chrono::milliseconds(now));
    }

    void command(const protocol::ClientCommand& command)
    {
        practice::handle_command(world, player, command);
        deliver();
    }

    void pass(std::chrono::milliseconds span)
    {
        for (const auto end = world.time + span; world.time < end;) {
            practice::advance_world(world, world.time + 100ms);
            deliver();
        }
    }

    // Puts a creature where the server's log says it stands.
    void place(uint32_t id, const Position& position)
    {
        practice::Creature& creature = world.creatures.at(id);
        if (creature.position == position)
            return;
        state::Tile& from = world.tiles[creature.position];
        const auto taken = state::remove_creature(from, id);
        creature.position = position;
        if (taken)
            state::insert_thing(world.tiles[position], *taken, state::StackLayer::creature());
        // The screen learns it as the player's client would: the tiles afresh.
        practice::handle_command(world, player, protocol::client::RefreshTile { position });
        deliver();
    }

    // A left click of the program's, as the window gets it.
    void click(const render::Point& at)
    {
        screen.pointer->position = PointerPosition { at.x, at.y };
        on_left_press(screen, testing::generated_assets(), window_layout(), at.x, at.y);
        on_left_release(screen, testing::generated_assets(), window_layout(), at.x, at.y);
        deliver();
    }

    Position here() const { return world.creatures.at(player).position; }

    // The point of the view field showing `position`.
    PointerPosition point_of(const Position& position) const
    {
        return view_field_centre(window_layout(), 8 + position.x - here().x, 6 + position.y - here().y);
    }

    // Where the entry `label` of the menu that a Ctrl+right click at the
    // point opens lies, as the program lays the menu out.
    std::optional<render::Point> menu_entry(const render::Point& at, std::string_view label) const
    {
        const std::optional<OpenPopupMenu> menu = open_menu(at);
        if (!menu)
            return std::nullopt;
        std::string labels;
        for (const MenuEntry& entry : menu->entries) {
            if (entry.item.label && *entry.item.label == label)
                return render::Point { menu->x + menu->width / 2, menu->y + entry.row_top + entry.row_height / 2 };
            labels += entry.item.label ? " [" + *entry.item.label + "]" : " -";
        }
        ADD_FAILURE() << "no \"" << label << "\" in the menu:" << labels;
        return std::nullopt;
    }

    // Where that menu stands.
    std::optional<render::Rect> menu_area(const render::Point& at) const
    {
        const std::optional<OpenPopupMenu> menu = open_menu(at);
        if (!menu)
            return std::nullopt;
        return render::Rect { menu->x, menu->y, menu->width, menu->height };
    }

    // The menu that a Ctrl+right click at the point opens.
    std::optional<OpenPopupMenu> open_menu(const render::Point& at) const
    {
        GameScreen copy = screen;
        // The menu opens where the pointer is.
        copy.pointer->position = PointerPosition { at.x, at.y };
        right_click(copy, testing::generated_assets(), window_layout(), at.x, at.y, key::Ctrl);
        if (!copy.popup_menu) {
            const auto element = ui_element_at(testing::generated_assets(), window_layout(), screen, at.x, at.y);
            ADD_FAILURE() << "no menu opens at " << at.x << "," << at.y << (element ? " over an element" : "") << "; dialog " << screen.dialogs.open.has_value()
                          << ", pointer mode " << int(screen.pointer->mode);
            return std::nullopt;
        }
        return copy.popup_menu;
    }

    std::optional<render::Point> dialog_button(std::string_view label) const { return dialog_button_of(screen, label); }

    // The first hit region of an element the predicate picks.
    template<typename Element, typename Pick>
    std::optional<render::Rect> region(const Pick& pick) const
    {
        for (const HitRegion& region : ui_hit_regions(testing::generated_assets(), window_layout(), screen))
            if (const auto* element = std::get_if<Element>(&region.element); element && pick(*element))
                return region.rect;
        return std::nullopt;
    }

    // The middle of a slot of an open container's window.
    std::optional<render::Point> container_slot(uint8_t container, uint8_t slot) const
    {
        const render::Rect& sidebar = window_layout().sidebar;
        for (int32_t y = sidebar.y; y < sidebar.y + sidebar.h; y += 2)
            for (int32_t x = sidebar.x; x < sidebar.x + sidebar.w; x += 2)
                if (const auto found = container_slot_at(panel_scene(screen), sidebar.x, side_window_column_top(sidebar.y, screen.panels.inventory_minimised), x, y, EmptySlots::Refused);
                    found && found->container_id == container && found->slot == slot)
                    return render::Point { x + 16, y + 16 };
        return std::nullopt;
    }

    practice::World world;
    uint32_t player = 0;
    GameScreen screen;
    ScreenMs now = 0;
};

// The rectangle of a field's picture, a little inside its edges.
render::Rect field_area(const PointerPosition& centre)
{
    const int32_t half = window_layout().map_view.w / 15 / 2 - 2;
    return { centre.x - half, centre.y - half, 2 * half, 2 * half };
}

// One player's session in the practice world: a server and a window of
// its own, logged in, and the mirror of what the window shows. Each test
// plays one part of the world's commands from there, so that the parts
// run side by side; the program must end cleanly after each.
class PracticePlay : public testing::PracticeTest {
protected:
    PracticePlay()
        : PracticeTest("play")
    {
    }

    bool logged(std::string_view text) const { return server.log().find(text) != std::string::npos; }
    bool wait_for(std::string_view text) const
    {
        return testing::wait_until([&] { return logged(text); }, 10s);
    }

    // A step west, near the companion's round.
    void step_west()
    {
        window->key("Left");
        ASSERT_TRUE(wait_for("position 99 100 0")) << server.log();
        mirror.command(protocol::client::Step { Direction::West });
    }

    // The step west, then the companion found standing by the player: the
    // point of its field.
    void meet_companion(PointerPosition& companion)
    {
        ASSERT_NO_FATAL_FAILURE(step_west());
        // The companion stands still only once it is within two fields of
        // the player: from the far end of its round it takes one more
        // step, at its next beat.
        std::optional<Position> companion_at;
        ASSERT_TRUE(testing::wait_until(
            [&] {
                companion_at = last_position_after(server.log(), "world companion at ");
                return companion_at && std::abs(companion_at->x - 99) <= 2 && std::abs(companion_at->y - 100) <= 2;
            },
            10s))
            << server.log();
        // The program has the companion's last step once the server sent it
        // (one from before the log-in came with the map).
        ASSERT_TRUE(testing::wait_until(
            [&] {
                const std::string log = server.log();
                const size_t stepped = log.rfind("world companion at ");
                return stepped < log.find("character Aldric")
                    || log.find(fmt::format("to: ({}, {}, {}) }}", companion_at->x, companion_at->y, companion_at->z), stepped) != std::string::npos;
            },
            5s))
            << server.log();
        mirror.place(mirror.world.companion_id, *companion_at);
        companion = mirror.point_of(*companion_at);
    }

    // The bag opened from the inventory: the point of its first slot, the
    // 25 coins, in its window.
    void open_bag(render::Point& coins)
    {
        const content::Picture closed = window->screenshot("bag-closed");
        window->right_click(window_layout().sidebar.x + 84 + 17, window_layout().sidebar.y + 169 + 17);
        ASSERT_TRUE(wait_for("sent ContainerOpen")) << server.log();
        mirror.command(protocol::client::UseItem { protocol::ItemPlaceSlot { 3, 0 }, practice::items::bag, 0, 0, std::nullopt });
        const auto slot_middle = mirror.container_slot(0, 0);
        ASSERT_TRUE(slot_middle);
        // The bag's window opens in the side-window column, the coins in it.
        const render::Rect slot { slot_middle->x - 16, slot_middle->y - 16, 32, 32 };
        ASSERT_TRUE(testing::wait_until([&] { return testing::differing_pixels(closed, window->screenshot("bag-open"), slot) > 100; }, 5s))
            << "the bag's window opens";
        coins = *slot_middle;
    }

    const RunningServer& server = session.server;
    std::optional<testing::PlayerWindow>& window = session.window;
    Mirror mirror;
};

// A bug report, Ctrl+Z, sent and answered with the server's text.
TEST_F(PracticePlay, ABugReportIsSentAndAnswered)
{
    const render::Rect& view = window_layout().map_view;
    const content::Picture before = window->screenshot("before-report");
    window->key("ctrl+z");
    ASSERT_TRUE(testing::wait_until([&] { return screen_change(before, window->screenshot("report-form")) > 1000; }, 5s)) << "the form opens";
    window->type("The water is wet");
    const auto send = dialog_button_of(testing::screen_with_dialog(dialog::BugReport {}), "Send");
    ASSERT_TRUE(send);
    const content::Picture filled = window->screenshot("report-filled");
    window->click(send->x, send->y);
    EXPECT_TRUE(wait_for("command BugReport { text: \"The water is wet\" }")) << server.log();
    EXPECT_TRUE(wait_for("sent TextMessage { kind: 20, text: \"Thank you. Your report has been sent")) << server.log();
    EXPECT_TRUE(testing::wait_until([&] { return testing::differing_pixels(filled, window->screenshot("reported"), view) > 100; }, 5s))
        << "the form closes and the answer shows";
}

// Set Outfit from the player's own menu; Next for the next outfit, and
// Return: the player is seen in it.
TEST_F(PracticePlay, TheOutfitChosenFromThePlayersMenuIsWorn)
{
    const PointerPosition self = mirror.point_of(mirror.here());
    const auto set_outfit = mirror.menu_entry({ self.x, self.y }, "Set Outfit");
    ASSERT_TRUE(set_outfit);
    const content::Picture before = window->screenshot("before-outfit");
    window->right_click(self.x, self.y, "ctrl");
    ASSERT_TRUE(testing::wait_until([&] { return screen_change(before, window->screenshot("self-menu")) > 100; }, 5s)) << "the menu opens";
    window->click(set_outfit->x, set_outfit->y);
    ASSERT_TRUE(wait_for("sent OutfitWindow")) << server.log();
    mirror.command(protocol::client::RequestOutfit {});
    const auto next = mirror.dialog_button("Next");
    ASSERT_TRUE(next);
    // The dialog covers the map where it opens.
    const render::Rect dialog = testing::open_dialog_area(mirror.screen);
    ASSERT_TRUE(testing::wait_until(
        [&] { return testing::differing_pixels(before, window->screenshot("outfit-dialog"), dialog) > long(dialog.w) * dialog.h / 2; }, 5s))
        << "the outfit dialog opens";
    window->click(next->x, next->y);
    window->key("Return");
    ASSERT_TRUE(wait_for("command SetOutfit { outfit: Outfit { look_type: 3")) << server.log();
    EXPECT_TRUE(wait_for("sent CreatureOutfit")) << server.log();
    close_dialog(mirror.screen.dialogs, dialog_focus(mirror.screen)); // As Return closed the window's.
    mirror.command(protocol::client::SetOutfit { { 3, 78, 69, 58, 76, 0 } });
    EXPECT_TRUE(testing::wait_until(
        [&] { return testing::differing_pixels(before, window->screenshot("outfit"), field_area(self)) > 100; }, 5s))
        << "the player wears the new outfit";
}

// The companion added to the VIP list from its menu: the VIP window,
// opened by its sidebar button, lists it online.
TEST_F(PracticePlay, TheCompanionAddedFromItsMenuIsListedOnline)
{
    PointerPosition companion;
    ASSERT_NO_FATAL_FAILURE(meet_companion(companion));
    const auto vip_button = mirror.region<element::SideWindowToggle>(
        [](const element::SideWindowToggle& toggle) { return toggle.window.kind == SideWindowKind::Vip; });
    ASSERT_TRUE(vip_button);
    const content::Picture closed = window->screenshot("vip-closed");
    window->click(middle(*vip_button).x, middle(*vip_button).y);
    ASSERT_TRUE(testing::wait_until([&] { return testing::differing_pixels(closed, window->screenshot("vip-open"), window_layout().sidebar) > 100; }, 5s))
        << "the VIP window opens";
    mirror.click(middle(*vip_button));
    const auto add = mirror.menu_entry({ companion.x, companion.y }, "Add to VIP list");
    ASSERT_TRUE(add);
    const render::Rect& sidebar = window_layout().sidebar;
    const content::Picture before = window->settled_screenshot("before-vip", 5s, sidebar);
    window->right_click(companion.x, companion.y, "ctrl");
    ASSERT_TRUE(testing::wait_until([&] { return screen_change(before, window->screenshot("companion-menu")) > 100; }, 5s));
    window->click(add->x, add->y);
    EXPECT_TRUE(wait_for(fmt::format("sent VipEntry {{ creature_id: {}, name: \"Tamsin\", online: true", *practice::character_number("Tamsin"))))
        << server.log();
    mirror.command(protocol::client::AddVip { "Tamsin" });
    EXPECT_TRUE(testing::wait_until([&] { return testing::differing_pixels(before, window->screenshot("vip"), sidebar) > 50; }, 5s))
        << "the VIP window shows the companion";
}

// Invited to a party, the companion joins: the shields show on both.
TEST_F(PracticePlay, TheInvitedCompanionJoinsTheParty)
{
    PointerPosition companion;
    ASSERT_NO_FATAL_FAILURE(meet_companion(companion));
    const render::Rect& view = window_layout().map_view;
    const auto invite = mirror.menu_entry({ companion.x, companion.y }, "Invite to Party");
    ASSERT_TRUE(invite);
    // The marks will stand above the companion's field, by its name.
    const render::Rect above { companion.x - 40, companion.y - view.w / 15 - 8, 80, view.w / 15 };
    const content::Picture before = window->settled_screenshot("before-party", 5s, above);
    window->right_click(companion.x, companion.y, "ctrl");
    ASSERT_TRUE(testing::wait_until([&] { return screen_change(before, window->screenshot("party-menu")) > 100; }, 5s));
    window->click(invite->x, invite->y);
    EXPECT_TRUE(wait_for("command PartyInvite")) << server.log();
    EXPECT_TRUE(wait_for(fmt::format("sent CreatureShield {{ creature_id: {}, shield: 3 }}", mirror.world.companion_id))) << server.log();
    EXPECT_TRUE(wait_for(fmt::format("sent CreatureSkull {{ creature_id: {}, skull: 2 }}", mirror.world.companion_id))) << server.log();
    EXPECT_TRUE(testing::wait_until([&] { return testing::differing_pixels(before, window->screenshot("party"), above) > 20; }, 5s))
        << "the party marks show";
}

// The bag opened; 20 of its 25 coins dragged onto the field south of the
// player, counted in "Move Objects": 5 stay.
TEST_F(PracticePlay, CoinsCountedOutOfTheBagLieOnTheField)
{
    ASSERT_NO_FATAL_FAILURE(step_west());
    render::Point coins;
    ASSERT_NO_FATAL_FAILURE(open_bag(coins));
    const PointerPosition south = mirror.point_of({ 99, 101, 0 });
    const content::Picture before = window->settled_screenshot("before-count", 5s, field_area(south));
    window->drag(coins.x, coins.y, south.x, south.y);
    ASSERT_TRUE(testing::wait_until([&] { return screen_change(before, window->screenshot("count-dialog")) > 1000; }, 5s)) << "Move Objects opens";
    window->key("2");
    window->key("0");
    window->key("Return");
    ASSERT_TRUE(wait_for("count: 20 }")) << server.log();
    EXPECT_TRUE(wait_for("sent ContainerUpdate { container: 0, slot: 0, item: ItemThing { item_id: 130, data: 5 } }")) << server.log();
    EXPECT_TRUE(wait_for("sent AddThing { position: (99, 101, 0), thing: ItemThing { item_id: 130, data: 20 } }")) << server.log();
    EXPECT_TRUE(testing::wait_until([&] { return testing::differing_pixels(before, window->screenshot("counted"), field_area(south)) > 50; }, 5s))
        << "the coins lie on the field";
}

// The bag's coins offered to the companion ("Trade with ..." and a click
// on it): both offers show, then the thing it gave is in the bag.
TEST_F(PracticePlay, WhatTheCompanionGivesInATradeLiesInTheBag)
{
    PointerPosition companion;
    ASSERT_NO_FATAL_FAILURE(meet_companion(companion));
    render::Point coins;
    ASSERT_NO_FATAL_FAILURE(open_bag(coins));
    const auto trade_with = mirror.menu_entry(coins, "Trade with ...");
    const auto menu = mirror.menu_area(coins);
    ASSERT_TRUE(trade_with && menu);
    const render::Rect& sidebar = window_layout().sidebar;
    const content::Picture before = window->settled_screenshot("before-trade", 5s, sidebar);
    window->right_click(coins.x, coins.y, "ctrl");
    content::Picture menu_shown;
    ASSERT_TRUE(testing::wait_until([&] { return screen_change(before, menu_shown = window->screenshot("coins-menu")) > 100; }, 5s));
    // The menu closes as the pointer turns to the one that picks the partner.
    window->click(trade_with->x, trade_with->y);
    ASSERT_TRUE(testing::wait_until(
        [&] { return testing::differing_pixels(menu_shown, window->screenshot("picking"), *menu) > long(menu->w) * menu->h / 2; }, 5s))
        << "the menu closes";
    window->click(companion.x, companion.y);
    ASSERT_TRUE(wait_for("command RequestTrade")) << server.log();
    EXPECT_TRUE(wait_for("sent TradeOffer { first_list: true, name: \"Aldric\"")) << server.log();
    EXPECT_TRUE(wait_for("sent TradeOffer { first_list: false, name: \"Tamsin\"")) << server.log();
    mirror.command(protocol::client::RequestTrade { protocol::ItemPlaceSlot { 64, 0 }, practice::items::gold_coin, 0, mirror.world.companion_id });
    mirror.pass(2000ms);
    const auto accept = mirror.region<element::TradeButton>([](const element::TradeButton& button) { return button.button == 0; });
    ASSERT_TRUE(accept);
    EXPECT_TRUE(testing::wait_until([&] { return testing::differing_pixels(before, window->screenshot("offers"), sidebar) > 500; }, 5s))
        << "the trade window shows both offers";
    const content::Picture offered = window->screenshot("offered");
    window->click(middle(*accept).x, middle(*accept).y);
    ASSERT_TRUE(wait_for("command AcceptTrade")) << server.log();
    EXPECT_TRUE(wait_for("sent ContainerAdd { container: 0, item: ItemThing { item_id: 133")) << server.log();
    EXPECT_TRUE(testing::wait_until([&] { return testing::differing_pixels(offered, window->screenshot("traded"), sidebar) > 200; }, 5s))
        << "the trade window closes and the shield lies in the bag";
}

// Chase on, then the monster attacked: the player walks up to it.
TEST_F(PracticePlay, ChasingWalksThePlayerUpToTheAttackedMonster)
{
    ASSERT_NO_FATAL_FAILURE(step_west());
    const auto chase = mirror.region<element::ChaseModeButton>([](const element::ChaseModeButton& b) { return b.mode == ChaseMode::Chase; });
    ASSERT_TRUE(chase);
    // A step south first, so that the monster's whole ground is in view.
    window->key("Down");
    ASSERT_TRUE(wait_for("position 99 101 0")) << server.log();
    mirror.command(protocol::client::Step { Direction::South });
    window->click(middle(*chase).x, middle(*chase).y);
    ASSERT_TRUE(wait_for("command SetModes { fight: 2, chase: 1")) << server.log();
    uint32_t monster_id = 0;
    for (const auto& [id, creature] : mirror.world.creatures)
        if (creature.kind == practice::CreatureKind::Monster)
            monster_id = id;
    // The field the monster stands on in the view, by where the server's
    // log says it and the player stand; none while it is out of view.
    const auto monster_in_view = [&]() -> std::optional<PointerPosition> {
        const Position lair = last_position_after(server.log(), "world a bog slime at ").value_or(Position { 93, 103, 0 });
        const Position at = last_position_after(server.log(), " position ").value_or(mirror.here());
        const int32_t fx = 8 + lair.x - at.x, fy = 6 + lair.y - at.y;
        if (fx < 1 || fx > 15 || fy < 1 || fy > 11) // The fields the view shows around the player's (8, 6).
            return std::nullopt;
        return view_field_centre(window_layout(), fx, fy);
    };
    bool attacked = false;
    for (int attempt = 0; attempt < 10 && !attacked; ++attempt) {
        std::optional<PointerPosition> monster;
        if (!testing::wait_until([&] { return (monster = monster_in_view()).has_value(); }, 1s))
            continue;
        window->right_click(monster->x, monster->y);
        attacked = testing::wait_until([&] { return logged(fmt::format("command Attack {{ creature_id: {} }}", monster_id)); }, 2s);
    }
    ASSERT_TRUE(attacked) << server.log();
    EXPECT_TRUE(testing::wait_until(
        [&] {
            const auto lair = last_position_after(server.log(), "world a bog slime at ").value_or(Position { 93, 103, 0 });
            const auto at = last_position_after(server.log(), " position ");
            return at && distance(*at, lair) <= 1;
        },
        20s))
        << server.log();
}

} // namespace
} // namespace qm::client
