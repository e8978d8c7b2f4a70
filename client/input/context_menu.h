#pragma once
// The context menus of the game screen and the actions their entries run:
// a thing on the map or in a slot, a creature (from the map or the Battle
// window), a VIP, the Skills window and a point of the mini-map.
//
// A menu is built from the screen's `menu_context`, which the click that
// opens it has filled, and keeps a copy of it; the entry chosen later runs
// its action on that copy, so what the menu was opened for cannot change
// under it. The console's tab and line menus are built and run by the
// console (codes 35 to 50); choosing one of their entries hands it there.
//
// Rules: an action whose thing, creature or name is missing does nothing;
// every command goes through the walking queue, which ends an auto-walk.

#include "client/ui/layout.h"
#include "client/ui/menu_context.h"
#include "client/ui/popup_menu.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct Options;
struct GameScreen;

// The action codes of menu entries.
enum class MenuAction : uint8_t {
    Look = 0,
    Use = 1,
    UseWith = 2,
    Attack = 3,
    StopAttack = 4,
    Follow = 5,
    StopFollow = 6,
    SetOutfit = 7,
    MoveUp = 8,
    Open = 9,
    OpenInNewWindow = 10,
    TradeWith = 11,
    Rotate = 12,
    AddToVipList = 13,
    InviteToParty = 14,
    JoinParty = 15,
    LeaveParty = 16,
    RevokeInvitation = 17,
    PassLeadership = 18,
    MessageTo = 19,
    ToggleIgnore = 20,
    CopyName = 21,
    RuleViolation = 22,
    EditVip = 23,
    RemoveVip = 24,
    MessageToVip = 25,
    AddNewVip = 26,
    SortVips = 27,
    ToggleOfflineVips = 28,
    CopyVipName = 29,
    SkillBars = 30,
    SetMark = 31,
    EditMark = 32,
    DeleteMark = 33,
    InviteToPrivateChat = 34,
    FirstConsoleAction = 35, // 35 to 50: the console's tab and line menus.
    LastConsoleAction = 50,
};

// The given name, else the known creature's name, else none.
std::optional<std::string> creature_name(const GameScreen&, const std::optional<std::string>& given, uint32_t id);

// Whether the player owns a private chat channel.
bool owns_private_chat(const GameScreen&);

// Adds a creature's entries to a menu being built; `key_hint` goes on
// "Attack" or "Stop Attack".
void push_creature_entries(const GameScreen&, PopupMenu&, uint32_t creature_id, std::string_view key_hint);

// The menu of a creature from the Battle window: its entries, no hints.
PopupMenu build_creature_menu(const GameScreen&, uint32_t creature_id);

// The thing's menu from `menu_context`, opened at the pointer; nothing when
// the context has no look thing.
void open_item_menu(GameScreen&, const render::Assets&, const ScreenLayout&);

// The VIP window's menu; `on_entry` with the VIP under the pointer.
void open_vip_menu(GameScreen&, const render::Assets&, const ScreenLayout&, bool on_entry, uint32_t vip_id);

// The Skills window's menu.
void open_skills_menu(GameScreen&, const render::Assets&, const ScreenLayout&);

// The mini-map's menu at a map position, with the mark under the point.
void open_mark_menu(GameScreen&, const render::Assets&, const ScreenLayout&, MinimapPoint position,
    std::optional<std::array<uint16_t, 2>> mark);

// A left release while a menu is open: closes it and runs the entry at the
// point, if the point is on one (not on a separator or a side margin).
void choose_menu_entry(GameScreen&, const render::Assets&, int32_t x, int32_t y);

// Runs one action code with its argument for a menu's context.
void run_menu_action(GameScreen&, const render::Assets&, uint8_t action, uint8_t argument, const MenuContext&);

// The VIP sort keys after choosing to sort by `key` (0 name, 1 type, 2
// status); while offline VIPs are hidden, status stays first.
void sort_vips_by(Options&, uint8_t key);

// Hides or shows the offline VIPs; hiding puts status first.
void toggle_offline_vips(Options&);

} // namespace qm::client
