#pragma once
// The screen layout: where the map, the console and the sidebar go in a
// window of a given logical size.
//
// One function computes it, and every drawing and hit-test call takes its
// result, so what is drawn and what can be clicked always agree. The shell
// recomputes it after every resize, scale change and pointer movement
// (dragging the console bar changes the wanted console height).
//
// Rules: all values are logical pixels (physical pixels divided by the
// presentation scale, rounded down). The window is exactly the sidebar's
// right edge wide and the console's bottom edge high. The console is never
// lower than 106 pixels while the window leaves room for a map area of 186.

#include "render/geometry.h"

#include <cstdint>

namespace qm::client {

enum class Stretching : uint8_t {
    Allowed = 0, // The map view grows with the window.
    Off = 1,     // "--no-stretching": the map view is never wider than 480.
};

struct ScreenLayout {
    render::Rect map_area;    // Left of the sidebar, from the top to 5 pixels below the map view.
    render::Rect map_view;    // The game view, centred in the map area with a 5-pixel top margin.
    render::Rect console_bar; // The 5-pixel bar between the map area and the console (drag to resize).
    render::Rect console;     // Chat tabs, lines and input line: the rest of the height.
    render::Rect sidebar;     // The rightmost 176 pixels over the whole height.
    bool no_stretching = false; // The map view keeps at most 480 x 352.

    friend bool operator==(const ScreenLayout&, const ScreenLayout&) = default;
};

inline constexpr int32_t sidebar_width = 176;
inline constexpr int32_t min_console_height = 106;
inline constexpr int32_t min_map_area_height = 186;

// The layout of a window of width x height logical pixels, for the wanted
// console height (values below 106 count as 106).
ScreenLayout compute_screen_layout(int32_t width, int32_t height, int32_t console_height, Stretching);

// The window size the layout covers: the sidebar's right edge and the
// console's bottom edge.
int32_t layout_width(const ScreenLayout&);
int32_t layout_height(const ScreenLayout&);

} // namespace qm::client
