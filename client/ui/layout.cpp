#include "client/ui/layout.h"

#include <algorithm>
#include <cmath>

namespace qm::client {

ScreenLayout compute_screen_layout(int32_t width, int32_t height, int32_t console_height, Stretching stretching)
{
    // The map area is limited both by the console's own minimum (106 + the
    // 5-pixel bar) and by the wanted console height; it never goes below 186.
    const int32_t room = std::min(std::max(min_map_area_height, height - 111),
        std::max(min_map_area_height, height - std::max(min_console_height, console_height) - 5));

    // 15 x 11 fields with the frame: the width follows the height that is
    // left, then the width of the window.
    int32_t map_w = int32_t((int64_t(room) * 15 - 150) / 11 + 2);
    map_w = std::min(map_w, width - 186);
    if (stretching == Stretching::Off)
        map_w = std::min(map_w, 480);
    // 11/15 in single precision, applied in double precision: the exact
    // constant keeps 480 x 352 for the unstretched view.
    const double scaled = double(map_w) * double(0.7333333492279053f);
    const int32_t map_h = std::isnan(scaled) ? 0 : int32_t(std::floor(scaled));

    const int32_t left_width = width - sidebar_width;
    ScreenLayout layout;
    layout.map_area = { 0, 0, left_width, map_h + 10 };
    layout.map_view = { (width - 186 - map_w) / 2 + 5, 5, map_w, map_h };
    layout.console_bar = { 0, map_h + 10, left_width, 5 };
    layout.console = { 0, map_h + 15, left_width, height - map_h - 15 };
    layout.sidebar = { left_width, 0, sidebar_width, height };
    layout.no_stretching = stretching == Stretching::Off;
    return layout;
}

int32_t layout_width(const ScreenLayout& layout)
{
    return layout.sidebar.x + layout.sidebar.w;
}

int32_t layout_height(const ScreenLayout& layout)
{
    return layout.console.y + layout.console.h;
}

} // namespace qm::client
