#pragma once
// What the panels read of the game screen: the panels' record, the world,
// the combat state, the options the VIP list is ordered by, the marks on
// creatures, the mini-map's sectors and view, the recording state, the
// elements pressed and hovered, the side window being moved and the clock.
//
// The sidebar's and the side windows' operations that read more than a
// part or two take this rather than the whole screen, so the panels
// compile without the screen's record and what it holds beside them
// (dialogs, console, walking, keyboard, the pointer's record); the screen
// fills it (`panel_scene`, game_screen.h). It refers to the screen's
// records and lives no longer than the call it is made for.

#include "client/clock/screen_time.h"
#include "client/ui/elements.h"

#include <cstdint>
#include <optional>

namespace qm::state {
struct WorldState;
}

namespace qm::client {

struct PanelState;
struct CombatState;
struct Options;
struct WorldEffects;
struct Automap;
struct AutomapView;
struct Recordings;

struct PanelScene {
    const PanelState& panels;                 // Side windows, battle list, trade, VIPs, the inventory's size.
    const state::WorldState& world;           // The world model.
    const CombatState& combat;                // Fight, chase and secure modes; the creature attacked or followed.
    const Options& options;                   // The VIP list's sort keys and filter.
    const WorldEffects& effects;              // The coloured squares on creatures.
    const Automap& automap;                   // The loaded automap sectors.
    const AutomapView& automap_view;          // The mini-map's centre, floor and zoom.
    const Recordings& recordings;             // The Rec button's and the playback bar's state.
    const std::optional<UiElement>& grab;     // The element pressed with the left button.
    const std::optional<UiElement>& hovered;  // The element under the pointer.
    std::optional<SideWindowId> moved_window; // The side window being moved; none when none is.
    int32_t moved_window_top = 0;             // Where the moved window is drawn, from the column's top.
    ScreenMs now = 0;                         // The held clock.
    ScreenMs live_now = 0;                    // The clock as it runs, held or not.
};

} // namespace qm::client
