#include "client/panels/sidebar.h"

#include "client/panels/side_windows.h"
#include "client/screen/game_screen.h"
#include "client/ui/skin_frame.h"

namespace qm::client {

int32_t sidebar_top_panel_height(bool inventory_minimised)
{
    return inventory_minimised ? 243 : 349;
}

void draw_sidebar(render::Painter& painter, const GameScreen& screen, uint32_t clock, int32_t x, int32_t y,
    int32_t)
{
    const int32_t panel = sidebar_top_panel_height(screen.inventory_minimised);
    const auto frame = frame_placements(sidebar_width_pixels, panel, sidebar_frame);
    render::push_skin_pieces(painter, frame, x, y);
    render::push_skin_piece_tiled(painter, 7, x + 2, y + 2, sidebar_width_pixels - 4, panel - 4, 0, 0);
    // FIXME: mini-map, vitals, inventory, status icons and buttons.
    draw_side_window_column(painter, screen, x, side_window_column_top(y, screen.inventory_minimised), clock);
}

void append_sidebar_regions(std::vector<HitRegion>&, const GameScreen&, int32_t, int32_t)
{
    // FIXME: the sidebar's buttons.
}

} // namespace qm::client
