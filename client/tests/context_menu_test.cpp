/*
 * Checks which entries the popup menus offer for a given screen state and what happens when one is
 * chosen. A test starts from world_screen, changes the few fields that matter, and builds or opens
 * a menu. The labels helpers then flatten the entries to strings, so a whole menu is compared at
 * once, order and separators included. The later tests go on from there: choose_menu_entry turns a
 * point into an entry, while run_menu_action is given the action directly. Their effects are read
 * back from the outbox, the console, the settings and the world held in the same GameScreen.
 */
#include "client/input/context_menu.h"

#include "client/console/console.h"
#include "client/input/console_menus.h"
#include "client/ui/pointer_state.h"

#include "client/input/panel_actions.h"
#include "client/screen/game_screen.h"
#include "client/tests/screen_support.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

using testing::generated_assets;

// One layout serves all the tests. Points are computed from the opened menu's own x and y, so no
// expectation depends on where this size places the menu.
const ScreenLayout layout = compute_screen_layout(1012, 730, 0, Stretching::Allowed);
constexpr uint32_t player = 100;
constexpr uint32_t other = 200;
// The menus tell monsters from players by id even when the creature is not in the world: in the
// table below 999 gets a player's "Rule Violation" and wolf + 1 does not.
constexpr uint32_t wolf = 0x40000010;

// Alba is the player's own character, Brant another player and Wolf a monster. Shields, rights,
// VIPs and the ignore list are left as new_game_screen made them, so a test sets just what it is
// about.
GameScreen world_screen()
{
    GameScreen screen = new_game_screen(generated_assets().appearances);
    screen.world.player_id = player;
    for (auto [id, name] : { std::pair { player, "Alba" }, { other, "Brant" }, { wolf, "Wolf" } }) {
        screen.world.creatures[id].id = id;
        screen.world.creatures[id].name = name;
        screen.world.known_creatures.push_back(id);
    }
    return screen;
}

// The labels with "-" for separators and the hint after a "|".
std::vector<std::string> labels(const std::vector<MenuItem>& items)
{
    std::vector<std::string> out;
    for (const MenuItem& item : items)
        out.push_back(item.label ? *item.label + (item.key_hint.empty() ? "" : "|" + std::string(item.key_hint)) : "-");
    return out;
}

// With no menu open this gives an empty list, so a menu that failed to open shows up as a label
// mismatch instead of a bad dereference.
std::vector<std::string> open_labels(const GameScreen& screen)
{
    std::vector<MenuItem> items;
    if (screen.popup_menu)
        for (const MenuEntry& entry : screen.popup_menu->entries)
            items.push_back(entry.item);
    return labels(items);
}

using Labels = std::vector<std::string>;

// The two shields together pick the party line. Own 0 against 1 offers to join, 1 against 2 to
// revoke, and 4 against 3 to pass leadership, but 3 against 3 offers nothing. Creatures missing
// from the world keep the entries that need no name in their label.
TEST(ContextMenu, CreatureEntriesAsTable)
{
    struct Case {
        const char* what;
        uint32_t id;
        uint8_t own_shield;
        uint8_t their_shield;
        // Grants the right behind "Rule Violation". The monster rows set it too, to show that the
        // right alone does not bring up the entry.
        bool rights;
        Labels expected;
    };
    const Case cases[] = {
        { "a player", other, 0, 0, false,
            { "Attack", "Follow", "-", "Message to Brant", "Add to VIP list", "Ignore Brant", "Invite to Party", "-",
                "Copy Name" } },
        { "a party leader inviting", other, 0, 1, true,
            { "Attack", "Follow", "-", "Message to Brant", "Add to VIP list", "Ignore Brant", "Join Brant's Party",
                "-", "Copy Name", "-", "Rule Violation" } },
        { "invited by me", other, 1, 2, false,
            { "Attack", "Follow", "-", "Message to Brant", "Add to VIP list", "Ignore Brant",
                "Revoke Brant's Invitation", "-", "Copy Name" } },
        { "a member under my lead", other, 4, 3, false,
            { "Attack", "Follow", "-", "Message to Brant", "Add to VIP list", "Ignore Brant",
                "Pass Leadership to Brant", "-", "Copy Name" } },
        { "a member of another party", other, 3, 3, false,
            { "Attack", "Follow", "-", "Message to Brant", "Add to VIP list", "Ignore Brant", "-", "Copy Name" } },
        { "a monster", wolf, 0, 0, true, { "Attack", "Follow", "-", "Copy Name" } },
        { "an unknown player", 999, 0, 0, true, { "Attack", "Follow", "-", "Copy Name", "-", "Rule Violation" } },
        { "an unknown monster", wolf + 1, 0, 0, true, { "Attack", "Follow", "-", "Copy Name" } },
    };
    for (const Case& c : cases) {
        GameScreen screen = world_screen();
        screen.world.creatures[player].shield = c.own_shield;
        screen.world.creatures[other].shield = c.their_shield;
        if (c.rights)
            screen.world.rights[3] = 1;
        // The menu is built without being opened, so neither layout nor assets are needed here.
        EXPECT_EQ(labels(build_creature_menu(screen, c.id).items), c.expected) << c.what;
    }
}

// Being attacked and followed turns the first two entries into their "Stop" forms, and being a VIP
// already removes "Add to VIP list".
TEST(ContextMenu, CreatureStateChangesEntries)
{
    GameScreen screen = world_screen();
    screen.combat.attack_id = other;
    screen.combat.follow_id = other;
    screen.world.vips[other] = { "brant", true, 0 };
    // The case differs from the creature's name on purpose: the ignore list must match "BRANT" to
    // "Brant" for "Unignore" to appear.
    screen.settings.options.ignore_list = { "BRANT" };
    PopupMenu menu;
    // The entries are appended to a menu the caller owns. The hint passed in ends up on the attack
    // entry and on no other.
    push_creature_entries(screen, menu, other, "(Alt)");
    EXPECT_EQ(labels(menu.items), (Labels { "Stop Attack|(Alt)", "Stop Follow", "-", "Message to Brant",
                                      "Unignore Brant", "Invite to Party", "-", "Copy Name" }));
}

MenuThing map_item(uint16_t object_id)
{
    return { MenuThing::Kind::Item, 0, protocol::ItemPlaceMap { { 100, 100, 7 } }, object_id, 1, 1 };
}

// Container slots are addressed as 64 plus the container number, so container 3 becomes 67. The
// sum is an int and needs the cast to fit the braces. The closing 5 is the item's count, which the
// "Move up" check relies on.
MenuThing slot_item(uint16_t object_id, uint8_t container)
{
    return { MenuThing::Kind::Item, 0, protocol::ItemPlaceSlot { uint16_t(64 + container), 2 }, object_id, 2, 5 };
}

// Finds a test item by its properties, so the tests do not depend on fixed ids in the generated
// content. The parameter is a plain function pointer, which accepts lambdas without captures.
uint16_t first_item_where(bool (*wanted)(const content::Appearance&))
{
    const auto& items = generated_assets().appearances.items;
    for (size_t id = 100; id < items.size(); ++id)
        if (wanted(items[id]))
            return uint16_t(id);
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // here and the test runs on with id 0.
    ADD_FAILURE() << "the generated content has no such item";
    return 0;
}

// The look thing and the use thing are set separately because each brings its own entry: with an
// empty use thing just "Look" is left. A bag inside a container also gets "Open in new window",
// which the same bag on the map does not.
TEST(ContextMenu, ThingMenusAsTable)
{
    const uint16_t bag = first_item_where([](const content::Appearance& a) { return a.container && a.pickupable && !a.not_moveable; });
    // Each excluded property could change or add an entry, so this item shows the shortest menu,
    // "Look" and "Use".
    const uint16_t plain = first_item_where([](const content::Appearance& a) {
        return !a.container && !a.multi_use && !a.rotateable && !a.pickupable;
    });
    struct Case {
        const char* what;
        MenuThing look;
        MenuThing use;
        // Classic control keeps the same entries but drops their key hints.
        bool classic;
        Labels expected;
    };
    const Case cases[] = {
        { "a bag on the map", map_item(bag), map_item(bag), false, { "Look|(Shift)", "Open|(Ctrl)", "-", "Trade with ..." } },
        { "a bag in a container", slot_item(bag, 3), slot_item(bag, 3), false,
            { "Look|(Shift)", "Open|(Ctrl)", "Open in new window", "-", "Trade with ..." } },
        { "ground", map_item(plain), map_item(plain), false, { "Look|(Shift)", "Use|(Ctrl)" } },
        { "ground, classic", map_item(plain), map_item(plain), true, { "Look", "Use" } },
        { "an unknown item", map_item(60000), map_item(60000), false, { "Look|(Shift)", "Use|(Ctrl)" } },
        { "nothing to use", map_item(plain), {}, false, { "Look|(Shift)" } },
    };
    for (const Case& c : cases) {
        GameScreen screen = world_screen();
        screen.settings.options.classic_control = c.classic;
        screen.pointer->menu_context.look_thing = c.look;
        screen.pointer->menu_context.use_thing = c.use;
        open_item_menu(screen, generated_assets(), layout);
        EXPECT_EQ(open_labels(screen), c.expected) << c.what;
    }

    GameScreen screen = world_screen();
    open_item_menu(screen, generated_assets(), layout);
    EXPECT_FALSE(screen.popup_menu) << "no look thing, no menu";
}

TEST(ContextMenu, ThePlayersOwnMenu)
{
    GameScreen screen = world_screen();
    screen.world.creatures[player].shield = 1;
    screen.pointer->menu_context.look_thing = { MenuThing::Kind::Creature, player, protocol::ItemPlaceMap { { 100, 100, 7 } }, 99, 1, 0 };
    // Look thing, use thing and creature all name the player, as the menu reads them from separate
    // fields of the context.
    screen.pointer->menu_context.use_thing = screen.pointer->menu_context.look_thing;
    screen.pointer->menu_context.creature = player;
    open_item_menu(screen, generated_assets(), layout);
    EXPECT_EQ(open_labels(screen), (Labels { "Look|(Shift)", "Use|(Ctrl)", "-", "Set Outfit", "Leave Party", "-", "Copy Name" }));
    screen.world.icons = 0x80; // In a fight: no leaving.
    // Opening again replaces the menu already on the screen, so the labels below come from the new
    // state.
    open_item_menu(screen, generated_assets(), layout);
    EXPECT_EQ(open_labels(screen), (Labels { "Look|(Shift)", "Use|(Ctrl)", "-", "Set Outfit", "-", "Copy Name" }));
}

TEST(ContextMenu, VipAndMarkMenus)
{
    GameScreen screen = world_screen();
    screen.world.vips[other] = { "Brant", false, 0 };
    // The flag and the id say that the menu was opened on a VIP, which puts that VIP's entries
    // before those for the whole list and adds "Copy Name".
    open_vip_menu(screen, generated_assets(), layout, true, other);
    EXPECT_EQ(open_labels(screen), (Labels { "Edit Brant", "Remove Brant", "Message to Brant", "-", "Add new VIP",
                                       "Sort by name", "Sort by type", "Sort by status", "Hide offline VIPs", "-",
                                       "Copy Name" }));
    // While offline VIPs are hidden, sorting by status is not offered and the last entry turns
    // into "Show".
    screen.settings.options.vip_hide_offline = true;
    open_vip_menu(screen, generated_assets(), layout, false, 0);
    EXPECT_EQ(open_labels(screen), (Labels { "Add new VIP", "Sort by name", "Sort by type", "Show offline VIPs" }));

    // The optional pair tells an existing mark from an empty spot: without it a mark can be set,
    // with it edited or deleted.
    open_mark_menu(screen, generated_assets(), layout, { 100, 100, 7 }, std::nullopt);
    EXPECT_EQ(open_labels(screen), (Labels { "Set Mark" }));
    open_mark_menu(screen, generated_assets(), layout, { 100, 100, 7 }, std::array<uint16_t, 2> { 5, 6 });
    EXPECT_EQ(open_labels(screen), (Labels { "Edit Mark", "Delete Mark" }));
}

// The three sort keys are held in order of precedence. Choosing one moves it to the front and the
// others keep their order, so 0 chosen in 2, 1, 0 gives 0, 2, 1. While offline VIPs are hidden key
// 2 stays first and the chosen key goes second, giving 2, 0, 1.
TEST(ContextMenu, VipSortKeys)
{
    struct Case {
        std::array<uint8_t, 3> before;
        bool hiding;
        uint8_t key;
        std::array<uint8_t, 3> after;
    };
    const Case cases[] = {
        { { 2, 1, 0 }, false, 2, { 2, 1, 0 } },
        { { 2, 1, 0 }, false, 0, { 0, 2, 1 } },
        { { 0, 2, 1 }, false, 1, { 1, 0, 2 } },
        { { 2, 1, 0 }, true, 0, { 2, 0, 1 } },
        { { 2, 0, 1 }, true, 1, { 2, 1, 0 } },
    };
    for (const Case& c : cases) {
        Options options;
        options.vip_sort = c.before;
        options.vip_hide_offline = c.hiding;
        sort_vips_by(options, c.key);
        EXPECT_EQ(options.vip_sort, c.after) << int(c.before[0]) << int(c.before[1]) << int(c.before[2]) << " by "
                                             << int(c.key);
    }
    Options options;
    options.vip_sort = { 0, 1, 2 };
    // Hiding moves key 2 to the front, from 0, 1, 2 to 2, 0, 1. Showing them again leaves that
    // order in place and does not restore the earlier one.
    toggle_offline_vips(options);
    EXPECT_TRUE(options.vip_hide_offline);
    EXPECT_EQ(options.vip_sort, (std::array<uint8_t, 3> { 2, 0, 1 }));
    toggle_offline_vips(options);
    EXPECT_FALSE(options.vip_hide_offline);
    EXPECT_EQ(options.vip_sort, (std::array<uint8_t, 3> { 2, 0, 1 }));
}

TEST(ContextMenu, ChoosingRunsTheEntryUnderThePoint)
{
    GameScreen screen = world_screen();
    PopupMenu menu = build_creature_menu(screen, other);
    MenuContext context;
    context.creature = other;
    open_popup_menu(screen, generated_assets(), layout, std::move(menu), context);
    ASSERT_TRUE(screen.popup_menu);
    // A copy, because choosing clears screen.popup_menu. The attack reference points into this
    // copy and stays valid, and the copy also reopens the menu for the second try.
    const OpenPopupMenu open = *screen.popup_menu;
    const MenuEntry& attack = open.entries.front();

    // The side margin closes the menu and runs nothing.
    choose_menu_entry(screen, generated_assets(), open.x + 2, open.y + attack.row_top + 1);
    EXPECT_FALSE(screen.popup_menu);
    EXPECT_TRUE(screen.outbox.commands.empty());

    screen.popup_menu = open;
    // Ten pixels in is past the side margin, and one below row_top is inside the first row. The
    // attack then has to show in two places: the command for the server and the local attack_id.
    choose_menu_entry(screen, generated_assets(), open.x + 10, open.y + attack.row_top + 1);
    EXPECT_FALSE(screen.popup_menu);
    ASSERT_EQ(screen.outbox.commands.size(), 1u);
    EXPECT_EQ(screen.outbox.commands.back(), protocol::ClientCommand(protocol::client::Attack { other }));
    EXPECT_EQ(screen.combat.attack_id, other);
}

// The console's tab menu opens as any popup menu and its entries reach the
// console's own actions through the one menu chooser.
TEST(ContextMenu, ConsoleTabEntriesRunTheConsolesActions)
{
    GameScreen screen = world_screen();
    // The tab menu call takes no channel, so the channel is opened and made current first. Its
    // number, 5, must come back in the leave command.
    select_channel(screen.console, open_channel(screen.console, channel_kind::Server { 5 }, "Trade", 0));
    open_channel_tab_menu(screen, generated_assets(), layout);
    ASSERT_TRUE(screen.popup_menu);
    const OpenPopupMenu open = *screen.popup_menu;
    // The entry is found by its action, so the test holds when labels or the order of rows change.
    const auto close = std::find_if(open.entries.begin(), open.entries.end(),
        [](const MenuEntry& entry) { return entry.item.action == console_action::close; });
    ASSERT_NE(close, open.entries.end());
    choose_menu_entry(screen, generated_assets(), open.x + 10, open.y + close->row_top + 1);
    EXPECT_FALSE(screen.popup_menu);
    EXPECT_EQ(screen.console.channels.size(), 1u);
    ASSERT_FALSE(screen.outbox.commands.empty());
    EXPECT_EQ(std::get<protocol::client::LeaveChannel>(screen.outbox.commands.back()).channel_id, 5);
}

// The steps share one screen and its outbox. The command list must still be empty until the VIP is
// removed, which is why that step can expect exactly one command. Later steps add to the list and
// look at its last entry.
TEST(ContextMenu, ActionsAsTable)
{
    GameScreen screen = world_screen();
    screen.world.vips[other] = { "Brant", true, 0 };
    MenuContext context;
    context.creature = other;
    run_menu_action(screen, generated_assets(), uint8_t(MenuAction::CopyName), 0, context);
    EXPECT_EQ(screen.outbox.clipboard_text, "Brant");
    run_menu_action(screen, generated_assets(), uint8_t(MenuAction::ToggleIgnore), 0, context);
    EXPECT_EQ(screen.settings.options.ignore_list, (std::vector<std::string> { "Brant" }));
    EXPECT_TRUE(screen.outbox.commands.empty()) << "ignoring sends nothing";
    run_menu_action(screen, generated_assets(), uint8_t(MenuAction::RuleViolation), 0, context);
    EXPECT_FALSE(screen.dialogs.open) << "no rights, no report form";

    // VIP actions take their target from the vip field, creature actions from the creature field.
    MenuContext vip;
    vip.vip = other;
    run_menu_action(screen, generated_assets(), uint8_t(MenuAction::RemoveVip), 0, vip);
    EXPECT_FALSE(screen.world.vips.contains(other));
    ASSERT_EQ(screen.outbox.commands.size(), 1u);
    EXPECT_EQ(screen.outbox.commands.back(), protocol::ClientCommand(protocol::client::RemoveVip { other }));

    // Moving up always takes a stackable item's whole count.
    const uint16_t stackable = first_item_where([](const content::Appearance& a) { return a.stackable; });
    MenuContext stack;
    stack.look_thing = slot_item(stackable, 2);
    run_menu_action(screen, generated_assets(), uint8_t(MenuAction::MoveUp), 0, stack);
    const auto* move = std::get_if<protocol::client::MoveThing>(&screen.outbox.commands.back());
    ASSERT_TRUE(move);
    EXPECT_EQ(move->count, 5);
    EXPECT_EQ(move->to, protocol::ItemPlace(protocol::ItemPlaceSlot { 66, 254 }));

    // "Open in new window" takes the lowest free container number.
    screen.world.containers[0] = {};
    screen.world.containers[1] = {};
    MenuContext bag;
    bag.use_thing = slot_item(stackable, 1);
    run_menu_action(screen, generated_assets(), uint8_t(MenuAction::OpenInNewWindow), 0, bag);
    EXPECT_EQ(std::get<protocol::client::UseItem>(screen.outbox.commands.back()).container, 2);
    run_menu_action(screen, generated_assets(), uint8_t(MenuAction::Open), 0, bag);
    EXPECT_EQ(std::get<protocol::client::UseItem>(screen.outbox.commands.back()).container, 1);
}

} // namespace
} // namespace qm::client
