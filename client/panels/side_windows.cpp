#include "client/panels/side_windows.h"

#include <algorithm>

namespace qm::client {

SideWindowId side_window_id(const SideWindow& window)
{
    return { window.kind, window.container_id };
}

const SideWindow* find_side_window(const SideWindowColumn& column, SideWindowId id)
{
    for (const SideWindow& window : column.windows)
        if (side_window_id(window) == id)
            return &window;
    return nullptr;
}

bool has_side_window_kind(const SideWindowColumn& column, SideWindowKind kind)
{
    return std::ranges::any_of(column.windows, [&](const SideWindow& window) { return window.kind == kind; });
}

SideWindowHeights side_window_height(SideWindowKind kind, const GameScreen&)
{
    // FIXME: the wanted heights follow the windows' content; until the
    // side-window work comes, a new window opens at its minimum.
    switch (kind) {
    case SideWindowKind::Container:
        return { 60, 60 };
    case SideWindowKind::Skills:
    case SideWindowKind::Battle:
    case SideWindowKind::Vip:
        return { 57, 57 };
    case SideWindowKind::Trade:
        return { 97, 97 };
    }
    return { 57, 57 };
}

void open_side_window(SideWindowColumn& column, SideWindowKind kind, uint8_t container_id, int32_t wanted_height,
    int32_t min_height)
{
    const SideWindowId id { kind, kind == SideWindowKind::Container ? container_id : uint8_t(0) };
    if (find_side_window(column, id))
        return;
    SideWindow window;
    window.height = std::max(wanted_height, min_height);
    window.min_height = min_height;
    window.max_height = kind == SideWindowKind::Skills ? 249
        : kind == SideWindowKind::Trade                ? window.height
                                                       : 2147483647;
    window.kind = kind;
    window.container_id = id.container_id;
    // FIXME: make room by shrinking or dropping the lowest windows.
    column.windows.push_back(window);
}

void remove_side_window(SideWindowColumn& column, SideWindowId id)
{
    std::erase_if(column.windows, [&](const SideWindow& window) { return side_window_id(window) == id; });
}

int32_t side_window_column_top(int32_t sidebar_y, bool inventory_minimised)
{
    return sidebar_y + (inventory_minimised ? 243 : 349);
}

void draw_side_window_column(render::Painter&, const GameScreen&, int32_t, int32_t, uint32_t)
{
    // FIXME: the windows' frames, titles and content.
}

void append_side_window_regions(std::vector<HitRegion>&, const GameScreen&, int32_t, int32_t)
{
    // FIXME: title buttons, frames and content regions.
}

void append_side_window_scrollbar_regions(std::vector<HitRegion>&, const GameScreen&, int32_t, int32_t)
{
    // FIXME: the windows' scrollbars.
}

} // namespace qm::client
