#pragma once
// Mouse input on the game screen: presses, releases, movement and the
// wheel, in logical pixels, and the per-turn repeat of a held scroll arrow.
//
// The mouse state is the pointer's `PointerMode` (ui/pointer_state.h):
// idle, left or right down, both down and the two ways of letting them go,
// use-with, choosing a trade partner, and dragging. A press remembers the
// element under it (`grab`); the release runs a button only when it lands
// on the same element, so sliding off a button cancels it. What the press
// grabbed follows the pointer meanwhile: the console's resize bar, a side
// window's frame (moving it) or resize edge, a scrollbar's thumb, a console
// tab, a dialog's title.
//
// Order of precedence: help mode takes every button and only ends at a
// release; an open context menu takes the left release (choosing) and the
// right release (closing); an open dialog owns the pointer (its hit regions
// are the screen's); then the screen's elements; then the console text,
// the input line, the map and the sidebar.
//
// Rules: events that find nothing under the pointer do nothing; an element
// whose window, channel or list has gone meanwhile does nothing.

#include "client/ui/elements.h"
#include "client/ui/layout.h"
#include "client/ui/scrollbar.h"
#include "render/geometry.h"

#include <cstdint>
#include <optional>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct GameScreen;

void on_left_press(GameScreen&, const render::Assets&, const ScreenLayout&, std::int32_t x, std::int32_t y);
void on_left_release(GameScreen&, const render::Assets&, const ScreenLayout&, std::int32_t x, std::int32_t y);
void on_right_press(GameScreen&);
void on_right_release(GameScreen&, const render::Assets&, const ScreenLayout&, std::int32_t x, std::int32_t y);
void on_cursor_moved(GameScreen&, const render::Assets&, const ScreenLayout&, std::int32_t x, std::int32_t y);
// Whole wheel notches; positive steps are away from the player and scroll
// towards the start.
void on_wheel(GameScreen&, const render::Assets&, const ScreenLayout&, std::int32_t x, std::int32_t y, std::int32_t steps);
// Once a turn: a held scroll arrow steps, and a held track pages towards
// the pointer, once per 100-ms tick from the seventh tick after the press.
void repeat_held_scroll(GameScreen&, const render::Assets&, const ScreenLayout&);

// The modifier bits held (0x200 Shift, 0x400 Ctrl, 0x800 Alt), which the
// next press and release read.
void set_held_modifiers(GameScreen&, std::uint32_t bits);

// Once a turn: the Battle list's row under the pointer, which a creature
// walking under a still pointer changes too. column_top is the height of
// the sidebar's top panel, where the column of side windows begins.
void hover_battle_row(GameScreen&, const ScreenLayout&, std::int32_t column_top);

// A scrollbar on the screen: the console's, a side window's or a dialog
// list's, with what it scrolls.
struct ScrollbarGeometry {
    render::Rect rect; // Screen pixels, both arrows included; 12 across.
    ScrollRange range; // The target's positions.
    int32_t step = 1;  // Positions per arrow step or wheel notch.

    friend bool operator==(const ScrollbarGeometry&, const ScrollbarGeometry&) = default;
};

// The bar of a target; none when the target is gone (a closed window, no
// dialog).
std::optional<ScrollbarGeometry> scrollbar_geometry(const GameScreen&, const render::Assets&, const ScreenLayout&,
    const ScrollTarget&);

// Stores a target's scroll position, held to its range. The console
// follows the newest line again at its highest position.
void set_scroll_position(GameScreen&, const render::Assets&, const ScreenLayout&, const ScrollTarget&,
    int32_t position);

// Moves beyond this many pixels from the press turn a press on a thing
// into a drag.
inline constexpr int32_t drag_threshold = 3;
// The ticks (tenths) a scroll arrow must be held before it repeats.
inline constexpr uint32_t scroll_repeat_delay_ticks = 7;

} // namespace qm::client
