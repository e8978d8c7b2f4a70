/*
 * Builds the popup menus for items, creatures, VIPs, skills and mini-map marks, and carries out
 * the entry picked from them. An open function takes the pointer's menu context, adjusts a copy
 * where needed, appends entries in display order and hands both to place_menu. On release,
 * choose_menu_entry takes the open menu off the screen and passes the code, argument and stored
 * context to run_menu_action, which offers the code to the console first and then switches on it.
 * Actions change client state on the spot, queue a command, or both. Names are looked up from the
 * context's ids only then, since the creature or VIP may be gone.
 */
#include "client/input/context_menu.h"

#include "client/automap/automap.h"
#include "client/input/chat_input.h"
#include "client/input/console_menus.h"
#include "client/input/map_clicks.h"
#include "client/input/panel_actions.h"
#include "client/input/walking.h"
#include "client/screen/dialog.h"
#include "client/screen/game_screen.h"
#include "client/ui/pointer_state.h"
#include "render/assets.h"

#include <algorithm>
#include <fmt/format.h>

namespace qm::client {

namespace {

namespace command = protocol::client;

uint8_t code(MenuAction action)
{
    return uint8_t(action);
}

// The argument comes last because nearly every entry leaves it at 0; the VIP sort entries use it
// to tell three entries with one code apart.
void push(PopupMenu& menu, MenuAction action, std::string_view label, std::string_view hint = {}, uint8_t argument = 0)
{
    push_menu_item(menu, code(action), argument, label, hint);
}

// Only raises a flag, so two calls with no entry between them count as one. Builders can therefore
// call it without knowing whether the next group will be empty.
void boundary(PopupMenu& menu)
{
    menu.separator_pending = true;
}

// Folds only the ASCII letters A to Z, independent of the locale, and compares other bytes as they
// are. "Anna" equals "aNNA"; strings of different length are never equal.
bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Requires the id both in the list of known creatures and in the creature map, and rejects 0.
// Callers rely on the map half of this check when they read the creature with at(), which would
// throw for a missing id.
bool is_known_creature(const GameScreen& screen, uint32_t id)
{
    return id != 0 && std::ranges::find(screen.world.known_creatures, id) != screen.world.known_creatures.end()
        && screen.world.creatures.contains(id);
}

// A creature that is not in the map counts as shield 0, the same value push_creature_entries
// assumes for the player when no player id is set.
uint8_t party_shield(const GameScreen& screen, uint32_t id)
{
    const auto found = screen.world.creatures.find(id);
    return found == screen.world.creatures.end() ? 0 : found->second.shield;
}

// Null means either that the thing is not an item or that no appearance was found for its id, so
// callers test the result before reading any flag.
const content::Appearance* item_appearance(const render::Assets& assets, const MenuThing& thing)
{
    if (thing.kind != MenuThing::Kind::Item)
        return nullptr;
    return content::find_appearance(assets.appearances.items, thing.object_id);
}

// The open container a thing lies in, when it lies in a container slot.
std::optional<uint8_t> container_of(const MenuThing& thing)
{
    const auto* slot = std::get_if<protocol::ItemPlaceSlot>(&thing.location);
    // Slots 64 to 79 stand for containers 0 to 15, so slot 67 gives container 3. Any other slot,
    // or a location that is not a slot at all, gives none.
    if (!slot || slot->slot < 64 || slot->slot > 79)
        return std::nullopt;
    return uint8_t(slot->slot - 64);
}

Position minimap_position(MinimapPoint point)
{
    return { int16_t(point.x), int16_t(point.y), int8_t(point.level) };
}

void place_menu(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, PopupMenu menu,
    const MenuContext& context)
{
    open_popup_menu(screen, assets, layout, std::move(menu), context);
}

// Reads the VIP list afresh on each call, so a VIP removed between opening the menu and choosing
// an entry yields no name instead of a stale one.
std::optional<std::string> vip_name(const GameScreen& screen, const MenuContext& context)
{
    if (!context.vip)
        return std::nullopt;
    const auto found = screen.world.vips.find(*context.vip);
    if (found == screen.world.vips.end())
        return std::nullopt;
    return found->second.name;
}

// The name an action about "the creature or the VIP" is about.
std::optional<std::string> name_in_context(const GameScreen& screen, const MenuContext& context)
{
    // The VIP takes precedence even when its entry is gone: the result is then empty and does not
    // fall back to the creature, which would be somebody else.
    if (context.vip)
        return vip_name(screen, context);
    if (context.creature)
        return creature_name(screen, std::nullopt, *context.creature);
    return std::nullopt;
}

// The thing comes from the menu's context, but the pick is the pointer's latest one at the time
// the action runs. The container number is the window an opened container should take; plain use
// passes 0.
void use(GameScreen& screen, const MenuThing& thing, uint8_t container)
{
    push_walking_command(screen.walking, screen.outbox,
        command::UseItem { thing.location, thing.object_id, thing.stack_position, container, screen.pointer->last_pick });
}

} // namespace

std::optional<std::string> creature_name(const GameScreen& screen, const std::optional<std::string>& given, uint32_t id)
{
    if (given)
        return given;
    if (!is_known_creature(screen, id))
        return std::nullopt;
    // The check above guarantees the id is in the map, so at() cannot throw here.
    return screen.world.creatures.at(id).name;
}

// Counts only server channels with an id above 7 that are marked as the player's own: an own
// channel with id 7 does not qualify, one with id 8 does.
bool owns_private_chat(const GameScreen& screen)
{
    return std::ranges::any_of(screen.console.channels, [](const Channel& channel) {
        const auto* server = std::get_if<channel_kind::Server>(&channel.kind);
        return server && server->id > 7 && channel.own;
    });
}

// Appends to a menu that may already hold entries, so open_item_menu can put a creature's entries
// below those of the thing on the same spot. Attack and follow are offered even for an unknown
// creature, because they need only the id; the entries that need a name or shield wait for the
// known-creature check.
void push_creature_entries(const GameScreen& screen, PopupMenu& menu, uint32_t id, std::string_view key_hint)
{
    // An empty attack or follow id compares unequal to any id, so with no target the starting
    // entries are shown.
    if (id == screen.combat.attack_id)
        push(menu, MenuAction::StopAttack, "Stop Attack", key_hint);
    else
        push(menu, MenuAction::Attack, "Attack", key_hint);
    if (id == screen.combat.follow_id)
        push(menu, MenuAction::StopFollow, "Stop Follow");
    else
        push(menu, MenuAction::Follow, "Follow");
    boundary(menu);
    if (is_known_creature(screen, id)) {
        // Ids from first_monster_id up get no social or party entries. The early return also skips
        // the shared tail below, which would otherwise add a second "Copy Name".
        if (id >= first_monster_id) {
            push(menu, MenuAction::CopyName, "Copy Name");
            return;
        }
        const std::string& name = screen.world.creatures.at(id).name;
        push(menu, MenuAction::MessageTo, fmt::format("Message to {}", name));
        if (owns_private_chat(screen))
            push(menu, MenuAction::InviteToPrivateChat, "Invite to private chat");
        // The VIP list is searched by name without regard to case, since the menu has a creature
        // id here and no VIP id.
        const bool is_vip = std::ranges::any_of(
            screen.world.vips, [&](const auto& entry) { return equal_ignoring_case(entry.second.name, name); });
        if (!is_vip)
            push(menu, MenuAction::AddToVipList, "Add to VIP list");
        // The label shows what the toggle will do at the time the menu is built; the action itself
        // just flips the state for that name.
        push(menu, MenuAction::ToggleIgnore, fmt::format("{}{}", is_ignored(screen, 0, name) ? "Unignore " : "Ignore ", name));
        const uint8_t own = screen.world.player_id ? party_shield(screen, *screen.world.player_id) : 0;
        const uint8_t theirs = party_shield(screen, id);
        // At most one of these party entries is added, and the order matters. With own 0 or 2,
        // theirs 1 gives "Join" and anything else "Invite". With own 4, theirs 2 gives "Revoke", 3
        // gives "Pass Leadership" and the rest "Invite". With own 1 only theirs 2 gives an entry,
        // "Revoke"; with own 3 there is none.
        if (theirs == 1 && (own == 0 || own == 2))
            push(menu, MenuAction::JoinParty, fmt::format("Join {}'s Party", name));
        else if ((own == 0 || own == 2) && theirs != 1)
            push(menu, MenuAction::InviteToParty, "Invite to Party");
        else if (own == 4 && (theirs == 0 || theirs == 1 || theirs >= 4))
            push(menu, MenuAction::InviteToParty, "Invite to Party");
        else if (theirs == 2 && (own == 1 || own == 4))
            push(menu, MenuAction::RevokeInvitation, fmt::format("Revoke {}'s Invitation", name));
        else if (theirs == 3 && own == 4)
            push(menu, MenuAction::PassLeadership, fmt::format("Pass Leadership to {}", name));
    }
    // For an unknown creature this directly follows the earlier boundary, and the two merge into
    // one pending separator.
    boundary(menu);
    push(menu, MenuAction::CopyName, "Copy Name");
    if (id < first_monster_id && may_report_violations(screen)) {
        boundary(menu);
        push(menu, MenuAction::RuleViolation, "Rule Violation");
    }
}

PopupMenu build_creature_menu(const GameScreen& screen, uint32_t creature_id)
{
    PopupMenu menu;
    push_creature_entries(screen, menu, creature_id, {});
    return menu;
}

// Works from two things that may differ: the look thing decides "Look", "Trade with ..." and "Move
// up", while the use thing decides the use, open and rotate entries. A creature in the context
// adds its own group at the end.
void open_item_menu(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout)
{
    const MenuContext context = screen.pointer->menu_context;
    const MenuThing& look = context.look_thing;
    const MenuThing& used = context.use_thing;
    if (look.kind == MenuThing::Kind::None)
        return;
    // The key hints are shown only without classic control; otherwise they are empty strings and
    // the entries carry the label alone.
    const bool hints = !screen.settings.options.classic_control;
    const std::string_view shift = hints ? "(Shift)" : "";
    const std::string_view ctrl = hints ? "(Ctrl)" : "";
    const std::string_view alt = hints ? "(Alt)" : "";
    PopupMenu menu;
    push(menu, MenuAction::Look, "Look", shift);
    if (used.kind != MenuThing::Kind::None) {
        // A use thing without an appearance, for example one that is not an item, still gets a
        // plain "Use". The tests then run in order, so a container that is also multi-use is
        // offered as a container.
        const content::Appearance* appearance = item_appearance(assets, used);
        if (!appearance)
            push(menu, MenuAction::Use, "Use", ctrl);
        else if (appearance->container) {
            // A container lying inside an open container can either take over that window or get a
            // new one, so both entries appear. Elsewhere there is no window to take over, and the
            // single "Open" entry carries the new-window action.
            if (container_of(used)) {
                push(menu, MenuAction::Open, "Open", ctrl);
                push(menu, MenuAction::OpenInNewWindow, "Open in new window");
            } else
                push(menu, MenuAction::OpenInNewWindow, "Open", ctrl);
        } else if (appearance->multi_use)
            push(menu, MenuAction::UseWith, "Use with ...", ctrl);
        else
            push(menu, MenuAction::Use, "Use", ctrl);
        if (appearance && appearance->rotateable)
            push(menu, MenuAction::Rotate, "Rotate");
    }
    boundary(menu);
    if (const content::Appearance* appearance = item_appearance(assets, look);
        appearance && appearance->pickupable && !appearance->not_moveable)
        push(menu, MenuAction::TradeWith, "Trade with ...");
    // "Move up" needs the look thing to lie in a container that is still open and has a parent to
    // move it to.
    if (const auto container = container_of(look)) {
        const auto found = screen.world.containers.find(*container);
        if (found != screen.world.containers.end() && found->second.has_parent)
            push(menu, MenuAction::MoveUp, "Move up");
    }
    if (context.creature) {
        // The player's own character gets outfit and party leaving in place of attack, follow and
        // the social entries. Without a player id the creature is treated as somebody else.
        if (screen.world.player_id && *context.creature == *screen.world.player_id) {
            push(menu, MenuAction::SetOutfit, "Set Outfit");
            const uint8_t own = party_shield(screen, *context.creature);
            // Leaving is offered for own shields 1, 3 and 4, and only while bit 0x80 of the icons
            // is clear.
            if ((own == 1 || own == 3 || own == 4) && (screen.world.icons & 0x80) == 0)
                push(menu, MenuAction::LeaveParty, "Leave Party");
            boundary(menu);
            push(menu, MenuAction::CopyName, "Copy Name");
        } else
            push_creature_entries(screen, menu, *context.creature, alt);
    }
    place_menu(screen, assets, layout, std::move(menu), context);
}

void open_vip_menu(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, bool on_entry,
    uint32_t vip_id)
{
    MenuContext context = screen.pointer->menu_context;
    // Set on the copy in both cases: away from an entry it is cleared, so the actions cannot pick
    // up a VIP id left in the pointer's context.
    context.vip = on_entry ? std::optional(vip_id) : std::nullopt;
    const std::optional<std::string> name = vip_name(screen, context);
    PopupMenu menu;
    // The entries that show or need the name are left out when the VIP is no longer in the list,
    // even if the pointer was on its row.
    if (on_entry && name) {
        push(menu, MenuAction::EditVip, fmt::format("Edit {}", *name));
        push(menu, MenuAction::RemoveVip, fmt::format("Remove {}", *name));
        push(menu, MenuAction::MessageToVip, fmt::format("Message to {}", *name));
        if (owns_private_chat(screen))
            push(menu, MenuAction::InviteToPrivateChat, "Invite to private chat");
        boundary(menu);
    }
    push(menu, MenuAction::AddNewVip, "Add new VIP");
    // The last argument is the sort key that sort_vips_by receives: 0 name, 1 type, 2 status.
    push(menu, MenuAction::SortVips, "Sort by name", {}, 0);
    push(menu, MenuAction::SortVips, "Sort by type", {}, 1);
    // While offline VIPs are hidden, status is already held as the first key, so choosing it would
    // change nothing.
    if (!screen.settings.options.vip_hide_offline)
        push(menu, MenuAction::SortVips, "Sort by status", {}, 2);
    push(menu, MenuAction::ToggleOfflineVips, screen.settings.options.vip_hide_offline ? "Show offline VIPs" : "Hide offline VIPs");
    if (on_entry) {
        boundary(menu);
        push(menu, MenuAction::CopyVipName, "Copy Name");
        if (may_report_violations(screen)) {
            boundary(menu);
            push(menu, MenuAction::RuleViolation, "Rule Violation");
        }
    }
    place_menu(screen, assets, layout, std::move(menu), context);
}

void open_skills_menu(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout)
{
    PopupMenu menu;
    for (std::string_view skill : { "Level", "Magic Level", "Fist Fighting", "Club Fighting", "Sword Fighting",
             "Axe Fighting", "Distance Fighting", "Shielding", "Fishing" })
        push(menu, MenuAction::SkillBars, fmt::format("Show {}", skill));
    push(menu, MenuAction::SkillBars, "Show all Skill Bars");
    push(menu, MenuAction::SkillBars, "Hide all Skill Bars");
    place_menu(screen, assets, layout, std::move(menu), screen.pointer->menu_context);
}

// Stores the point and the mark in the menu's context, because the set, edit and delete actions
// read them from there later. The mark's presence alone decides which entries appear.
void open_mark_menu(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout,
    MinimapPoint position, std::optional<std::array<uint16_t, 2>> mark)
{
    MenuContext context = screen.pointer->menu_context;
    context.minimap_position = position;
    context.mark = mark;
    PopupMenu menu;
    if (mark) {
        push(menu, MenuAction::EditMark, "Edit Mark");
        push(menu, MenuAction::DeleteMark, "Delete Mark");
    } else
        push(menu, MenuAction::SetMark, "Set Mark");
    place_menu(screen, assets, layout, std::move(menu), context);
}

void choose_menu_entry(GameScreen& screen, const render::Assets& assets, int32_t x, int32_t y)
{
    // Must come before the action runs: "Use with ..." and "Trade with ..." set a pointer mode of
    // their own, which a later reset would wipe out.
    screen.pointer->mode = PointerMode::Idle;
    if (!screen.popup_menu)
        return;
    // The menu is moved into a local and closed before the action runs. The item pointer and the
    // context passed on both refer to this local, so they stay valid even if the action changes
    // the screen's menu.
    const OpenPopupMenu menu = std::move(*screen.popup_menu);
    screen.popup_menu.reset();
    if (const MenuItem* item = popup_menu_choice(menu, x, y))
        run_menu_action(screen, assets, item->action, item->argument, menu.context);
}

// Moves the chosen key to the front and keeps the order of the other two as tie-breakers. With {0,
// 1, 2}, choosing 2 gives {2, 0, 1} and choosing 1 gives {1, 0, 2}. Choosing the key already in
// front changes nothing.
void sort_vips_by(Options& options, uint8_t key)
{
    auto& keys = options.vip_sort;
    if (key == keys[0])
        return;
    const auto old = keys;
    // The last place is refilled only if the chosen key came from there; a key from the middle
    // leaves the last one where it is.
    if (keys[2] == key)
        keys[2] = keys[1];
    keys[1] = old[0];
    keys[0] = key;
    // While offline VIPs are hidden, the chosen key goes second, behind status. From {2, 0, 1},
    // choosing 1 first gives {1, 2, 0} and then, here, {2, 1, 0}.
    if (key != 2 && options.vip_hide_offline) {
        if (old[2] == 2)
            keys[2] = old[0];
        keys[1] = key;
        keys[0] = 2;
    }
}

void toggle_offline_vips(Options& options)
{
    const bool was_hiding = options.vip_hide_offline;
    options.vip_hide_offline = !was_hiding;
    auto& keys = options.vip_sort;
    // Runs only when hiding is being switched on. Status moves to the front and the others keep
    // their order: {0, 1, 2} and {0, 2, 1} both become {2, 0, 1}. Showing the offline VIPs again
    // leaves the keys as they are.
    if (!was_hiding && keys[0] != 2) {
        if (keys[2] == 2)
            keys[2] = keys[1];
        keys[1] = keys[0];
        keys[0] = 2;
    }
}

void run_menu_action(GameScreen& screen, const render::Assets& assets, uint8_t action, uint8_t argument,
    const MenuContext& context)
{
    // The console's tab and line menus run their own entries.
    if (run_console_menu_action(screen, assets, action, argument, context))
        return;
    const MenuThing& look = context.look_thing;
    const MenuThing& used = context.use_thing;
    const std::optional<uint32_t> creature = context.creature;
    // MenuAction has a fixed underlying type, so casting any byte is well defined; a code with no
    // case, such as 51, falls out of the switch and does nothing.
    switch (MenuAction(action)) {
    case MenuAction::Look:
        if (look.kind != MenuThing::Kind::None)
            push_walking_command(screen.walking, screen.outbox, command::Look { look.location, look.object_id, look.stack_position });
        return;
    case MenuAction::Use:
        if (used.kind != MenuThing::Kind::None)
            use(screen, used, 0);
        return;
    case MenuAction::UseWith:
        // The entry only starts a two-step action. The menu is already closed, so its context is
        // put back on the pointer, where the next step can find the thing to use.
        screen.pointer->menu_context = context;
        screen.pointer->mode = PointerMode::UseWith;
        if (screen.pointer->last_pick)
            screen.pointer->use_with_source = UseWithSource { *screen.pointer->last_pick, clock_ms(screen) };
        else
            screen.pointer->use_with_source.reset();
        return;
    case MenuAction::Attack:
        if (creature) {
            // Attacking and following exclude each other: setting one id clears the other. The ids
            // change at once, so a menu opened right afterwards already offers the matching stop
            // entry.
            screen.combat.attack_id = *creature;
            screen.combat.follow_id.reset();
            push_walking_command(screen.walking, screen.outbox, command::Attack { *creature });
        }
        return;
    case MenuAction::StopAttack:
        // Stopping clears both ids and sends creature id 0, which here means no target; "Stop
        // Follow" does the same with its own command.
        screen.combat.attack_id.reset();
        screen.combat.follow_id.reset();
        push_walking_command(screen.walking, screen.outbox, command::Attack { 0 });
        return;
    case MenuAction::Follow:
        if (creature) {
            screen.combat.follow_id = *creature;
            screen.combat.attack_id.reset();
            push_walking_command(screen.walking, screen.outbox, command::Follow { *creature });
        }
        return;
    case MenuAction::StopFollow:
        screen.combat.attack_id.reset();
        screen.combat.follow_id.reset();
        push_walking_command(screen.walking, screen.outbox, command::Follow { 0 });
        return;
    case MenuAction::SetOutfit:
        push_walking_command(screen.walking, screen.outbox, command::RequestOutfit {});
        return;
    case MenuAction::MoveUp:
        if (const auto* slot = std::get_if<protocol::ItemPlaceSlot>(&look.location)) {
            const content::Appearance* appearance = item_appearance(assets, look);
            // A stackable item passes look.data as the count. Anything else, including a thing
            // without an appearance, moves as 1.
            const uint8_t count = appearance && appearance->stackable ? look.data : 1;
            push_walking_command(screen.walking, screen.outbox,
                command::MoveThing { look.location, look.object_id, look.stack_position,
                    protocol::ItemPlaceSlot { slot->slot, 254 }, count });
        }
        return;
    case MenuAction::Open:
        // Passing the number of the container the thing lies in makes the new one take over that
        // window: from slot 67 it opens as container 3. If it lies in none, a free number is used.
        if (used.kind != MenuThing::Kind::None)
            use(screen, used, container_of(used).value_or(free_container_number(screen)));
        return;
    case MenuAction::OpenInNewWindow:
        // Takes a free number even when the thing lies in an open container, so that window stays
        // as it is.
        if (used.kind != MenuThing::Kind::None)
            use(screen, used, free_container_number(screen));
        return;
    case MenuAction::TradeWith:
        // As with "Use with ...", the context goes back to the pointer because the trade still
        // needs a partner to be chosen.
        screen.pointer->menu_context = context;
        screen.pointer->mode = PointerMode::ChooseTradePartner;
        return;
    case MenuAction::Rotate:
        if (used.kind != MenuThing::Kind::None)
            push_walking_command(screen.walking, screen.outbox, command::RotateItem { used.location, used.object_id, used.stack_position });
        return;
    case MenuAction::AddToVipList:
        // The command carries a name and not an id, so the creature has to be known still; if it
        // has been forgotten since the menu opened, nothing is sent.
        if (creature)
            if (auto name = creature_name(screen, std::nullopt, *creature))
                push_walking_command(screen.walking, screen.outbox, command::AddVip { std::move(*name) });
        return;
    case MenuAction::InviteToParty:
        if (creature)
            push_walking_command(screen.walking, screen.outbox, command::PartyInvite { *creature });
        return;
    case MenuAction::JoinParty:
        if (creature)
            push_walking_command(screen.walking, screen.outbox, command::PartyJoin { *creature });
        return;
    case MenuAction::LeaveParty:
        push_walking_command(screen.walking, screen.outbox, command::PartyLeave {});
        return;
    case MenuAction::RevokeInvitation:
        if (creature)
            push_walking_command(screen.walking, screen.outbox, command::PartyRevoke { *creature });
        return;
    case MenuAction::PassLeadership:
        if (creature)
            push_walking_command(screen.walking, screen.outbox, command::PartyPassLeadership { *creature });
        return;
    case MenuAction::MessageTo:
        if (creature)
            if (auto name = creature_name(screen, std::nullopt, *creature))
                push_walking_command(screen.walking, screen.outbox, command::OpenPrivateChannel { std::move(*name) });
        return;
    case MenuAction::ToggleIgnore:
        if (creature)
            if (auto name = creature_name(screen, std::nullopt, *creature))
                toggle_ignore(screen, *name);
        return;
    case MenuAction::CopyName:
        if (creature)
            if (auto name = creature_name(screen, std::nullopt, *creature))
                screen.outbox.clipboard_text = std::move(*name);
        return;
    case MenuAction::RuleViolation:
        // The permission is checked again because it may have changed while the menu was open. A
        // missing name still opens the form, just without one filled in.
        if (may_report_violations(screen))
            open_dialog(screen.dialogs, dialog::ReportForm { name_in_context(screen, context), std::nullopt });
        return;
    case MenuAction::EditVip:
        if (context.vip)
            open_dialog(screen.dialogs, dialog::EditVip { *context.vip });
        return;
    case MenuAction::RemoveVip:
        if (context.vip) {
            // The entry leaves the local list at once, without waiting for an answer. Erasing an
            // id that is already gone has no effect, and the command is sent either way.
            screen.world.vips.erase(*context.vip);
            push_walking_command(screen.walking, screen.outbox, command::RemoveVip { *context.vip });
        }
        return;
    case MenuAction::MessageToVip:
        if (auto name = vip_name(screen, context))
            push_walking_command(screen.walking, screen.outbox, command::OpenPrivateChannel { std::move(*name) });
        return;
    case MenuAction::AddNewVip:
        open_dialog(screen.dialogs, dialog::AddVip {});
        return;
    case MenuAction::SortVips:
        sort_vips_by(screen.settings.options, argument);
        return;
    case MenuAction::ToggleOfflineVips:
        toggle_offline_vips(screen.settings.options);
        return;
    case MenuAction::CopyVipName:
        if (auto name = vip_name(screen, context))
            screen.outbox.clipboard_text = std::move(*name);
        return;
    case MenuAction::SkillBars:
        return;
    case MenuAction::SetMark:
        // The empty mark tells the dialog that there is no existing mark at this position.
        if (context.minimap_position)
            open_dialog(screen.dialogs, dialog::MarkEdit { std::nullopt, minimap_position(*context.minimap_position) });
        return;
    case MenuAction::EditMark:
        if (context.minimap_position && context.mark) {
            const Position position = minimap_position(*context.minimap_position);
            const auto [mark_x, mark_y] = *context.mark;
            // The sector comes from the mark's own coordinates divided by 256, so x 32369 lies in
            // sector 126, while the level comes from the clicked point. Within the sector both
            // coordinates must match exactly; if the mark has been removed meanwhile, no dialog
            // opens.
            for (const AutomapMark& mark : find_map_sector(screen.automap, uint16_t(mark_x / 256), uint16_t(mark_y / 256), position.z))
                if (mark.x == mark_x && mark.y == mark_y) {
                    open_dialog(screen.dialogs, dialog::MarkEdit { mark, position });
                    return;
                }
        }
        return;
    case MenuAction::DeleteMark:
        // Deletes by the mark's own coordinates, not the clicked point, which may lie beside it;
        // only the level is taken from the point.
        if (context.minimap_position && context.mark)
            delete_automap_mark(screen.automap, (*context.mark)[0], (*context.mark)[1],
                int8_t(context.minimap_position->level));
        return;
    case MenuAction::InviteToPrivateChat:
        // Both the creature menu and the VIP menu offer this entry, so the name comes from
        // whichever of the two the context holds.
        if (auto name = name_in_context(screen, context))
            push_walking_command(screen.walking, screen.outbox, command::InviteToChannel { std::move(*name) });
        return;
    case MenuAction::FirstConsoleAction:
    case MenuAction::LastConsoleAction:
        return;
    }
}

} // namespace qm::client
