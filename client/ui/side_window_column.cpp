/*
 * Edits a stack of windows whose positions are never stored: a window's top is the sum of the
 * heights above it. The free height is likewise derived, as the column's total less the windows'
 * sum, so changing a height or the order moves everything below without further bookkeeping.
 * Opening, resizing and fitting walk from the bottom up, so the lowest windows give or take height
 * first. A present saved_height marks a window as minimised, and these steps leave its height
 * alone.
 */
#include "client/ui/side_window_column.h"

#include <algorithm>
#include <limits>

namespace qm::client {

namespace {

constexpr int32_t no_limit = std::numeric_limits<int32_t>::max();
constexpr int32_t title_strip = minimised_side_window_height;

// Minimised windows count with their strip. The sum is 64-bit so that large heights cannot
// overflow it.
int64_t used_height(const SideWindowColumn& column)
{
    int64_t sum = 0;
    for (const SideWindow& window : column.windows)
        sum += window.height;
    return sum;
}

// How low a layout step may shrink a window.
int32_t floor_height(const SideWindow& window)
{
    // A minimised window's floor is its present height, so it can make room only by being closed.
    return window.saved_height ? window.height : window.min_height;
}

} // namespace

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

// The pointer refers to a slot in the vector. Opening or removing windows can invalidate it, and a
// swap while dragging puts another window in that slot.
SideWindow* find_side_window(SideWindowColumn& column, SideWindowId id)
{
    for (SideWindow& window : column.windows)
        if (side_window_id(window) == id)
            return &window;
    return nullptr;
}

// Minimised windows are passed over but still push the top down.
PlacedSideWindow first_shown_side_window(const SideWindowColumn& column, SideWindowKind kind, int32_t column_top)
{
    int32_t y = column_top;
    for (const SideWindow& window : column.windows) {
        if (window.kind == kind && !window.saved_height)
            return { &window, y };
        y += window.height;
    }
    return {};
}

bool has_side_window_kind(const SideWindowColumn& column, SideWindowKind kind)
{
    return std::ranges::any_of(column.windows, [&](const SideWindow& window) { return window.kind == kind; });
}
void open_side_window(SideWindowColumn& column, SideWindowKind kind, uint8_t container_id, int32_t wanted_height,
    int32_t min_height)
{
    // Other kinds get container id 0 whatever the caller passes, so a second window of the same
    // kind is found as a duplicate.
    const SideWindowId id { kind, kind == SideWindowKind::Container ? container_id : uint8_t(0) };
    if (find_side_window(column, id))
        return;
    int64_t free = int64_t(column.total_height) - used_height(column);
    // Room between the minimum and the wanted height is accepted as it is: with 60 free, a window
    // wanting 100 with minimum 50 opens at 60 and no other window changes.
    if (free < wanted_height && free < min_height) {
        for (size_t i = column.windows.size(); i-- > 0 && free < min_height;) {
            SideWindow& window = column.windows[i];
            const int64_t height = window.height;
            // Shrinks just far enough for the minimum. With 20 free and 50 needed, a 100-high
            // window with floor 60 goes to 70. With floor 80 it frees too little, so it closes and
            // leaves 120 free.
            const int64_t shrunk = std::max<int64_t>(free + height - min_height, floor_height(window));
            const int64_t before = free;
            // A window already below its own minimum has a floor above its height; the test keeps
            // it from growing here.
            if (shrunk < height) {
                free += height - shrunk;
                window.height = int32_t(shrunk);
            }
            // The Trade window gives height but stays: a trade ends only by
            // the player or the server.
            if (free < min_height && window.kind != SideWindowKind::Trade) {
                // Counts from the free height before the shrink, or the pixels just gained would
                // be added twice.
                free = before + height;
                column.windows.erase(column.windows.begin() + std::ptrdiff_t(i));
            }
        }
    }
    // A column too short even after making room still takes the window, as
    // low as the room left, but never of a negative height.
    SideWindow window;
    window.height = int32_t(std::max<int64_t>(std::min<int64_t>(free, wanted_height), 0));
    window.min_height = min_height;
    // Container and Trade windows cannot later be dragged taller than the height they asked for.
    window.max_height = kind == SideWindowKind::Skills                  ? 249
        : kind == SideWindowKind::Battle || kind == SideWindowKind::Vip ? no_limit
                                                                        : wanted_height;
    window.kind = kind;
    window.container_id = id.container_id;
    column.windows.push_back(window);
}

void remove_side_window(SideWindowColumn& column, SideWindowId id)
{
    std::erase_if(column.windows, [&](const SideWindow& window) { return side_window_id(window) == id; });
}

void toggle_side_window_minimised(SideWindowColumn& column, SideWindowId id)
{
    SideWindow* window = find_side_window(column, id);
    if (!window)
        return;
    if (!window->saved_height) {
        window->saved_height = window->height;
        window->height = minimised_side_window_height;
        return;
    }
    const int64_t free = int64_t(column.total_height) - used_height(column);
    // The free height was taken with this window at its strip, so the strip is added back. A saved
    // height of 120 with 50 free restores to 69; the other windows give nothing.
    window->height = int32_t(std::min<int64_t>(minimised_side_window_height + free, *window->saved_height));
    window->saved_height.reset();
}

void resize_side_window(SideWindowColumn& column, SideWindowId id, int32_t requested_height)
{
    auto found = std::ranges::find_if(column.windows, [&](const SideWindow& w) { return side_window_id(w) == id; });
    if (found == column.windows.end() || found->saved_height)
        return;
    const size_t index = size_t(found - column.windows.begin());
    SideWindow& window = *found;
    // A maximum below the minimum is raised to it, since std::clamp needs ordered bounds.
    const int32_t target = std::clamp(requested_height, window.min_height, std::max(window.max_height, window.min_height));
    const int64_t change = int64_t(target) - window.height;
    if (change <= 0) {
        int64_t left = -change;
        // The lowest window fills up to its maximum before the next one above it gets any. Going
        // from 150 to 100 over a single 80-high window with maximum 110 hands over 30 and leaves
        // 20 free.
        for (size_t i = column.windows.size(); i-- > index + 1 && left > 0;) {
            SideWindow& below = column.windows[i];
            if (below.saved_height)
                continue;
            const int64_t grow = std::min<int64_t>(std::max<int64_t>(int64_t(below.max_height) - below.height, 0), left);
            below.height = int32_t(below.height + grow);
            left -= grow;
        }
        window.height = target;
        return;
    }
    // Growing from 100 to 160 with 20 free, over a single 90-high window with minimum 60, gains 20
    // + 30 and stops at 150. Windows above are not touched.
    int64_t gained = std::min<int64_t>(std::max<int64_t>(int64_t(column.total_height) - used_height(column), 0), change);
    for (size_t i = column.windows.size(); i-- > index + 1 && gained < change;) {
        SideWindow& below = column.windows[i];
        if (below.saved_height)
            continue;
        const int64_t give = std::min<int64_t>(std::max(below.height - floor_height(below), 0), change - gained);
        below.height = int32_t(below.height - give);
        gained += give;
    }
    window.height = int32_t(window.height + gained);
}

int32_t drag_side_window(SideWindowColumn& column, SideWindowId id, int32_t requested_top)
{
    auto found = std::ranges::find_if(column.windows, [&](const SideWindow& w) { return side_window_id(w) == id; });
    if (found == column.windows.end())
        return requested_top;
    const size_t index = size_t(found - column.windows.begin());
    const int32_t height = found->height;
    const int32_t top = std::min(column.total_height - height, std::max(requested_top, 0));
    int64_t own_top = 0;
    for (size_t i = 0; i < index; ++i)
        own_top += column.windows[i].height;
    if (index > 0) {
        const SideWindow& above = column.windows[index - 1];
        // Upwards the dragged top edge is compared with the neighbour's middle, downwards the
        // bottom edge. Below a 100-high window at the column's top, the swap comes once the top is
        // under 50. One call swaps at most one pair, and returning here keeps the outdated index
        // out of the second test.
        if (top < own_top - above.height + above.height / 2) {
            std::swap(column.windows[index - 1], column.windows[index]);
            return top;
        }
    }
    if (index + 1 < column.windows.size()) {
        const SideWindow& below = column.windows[index + 1];
        const int64_t below_top = own_top + height;
        if (int64_t(top) + height > below_top + below.height / 2)
            std::swap(column.windows[index], column.windows[index + 1]);
    }
    return top;
}

void fit_side_window_column(SideWindowColumn& column, int32_t total_height)
{
    column.total_height = total_height;
    int64_t free = int64_t(total_height) - used_height(column);
    for (size_t i = column.windows.size(); i-- > 0 && free < 0;) {
        SideWindow& window = column.windows[i];
        const int64_t height = window.height;
        const int64_t shrunk = std::max<int64_t>(floor_height(window), height + free);
        // Closes a window that would not suffice even at its floor. With a total of 200 and
        // heights 150 and 90, 40 are missing: a floor of 60 on the lower window yields just 30, so
        // it closes and the upper one keeps its 150. With a floor of 40 it would shrink to 50
        // instead.
        if (free + height - shrunk < 0 && window.kind != SideWindowKind::Trade) {
            free += height;
            column.windows.erase(column.windows.begin() + std::ptrdiff_t(i));
            continue;
        }
        // A Trade window at its floor may still leave a shortage, which the windows above it then
        // meet.
        if (shrunk < height) {
            free += height - shrunk;
            window.height = int32_t(shrunk);
        }
    }
}

std::optional<render::Rect> side_window_rect(const SideWindowColumn& column, SideWindowId id, int32_t column_x,
    int32_t column_top)
{
    int32_t y = column_top;
    for (const SideWindow& window : column.windows) {
        if (side_window_id(window) == id)
            return render::Rect { column_x, y, side_window_width, window.height };
        y += window.height;
    }
    return std::nullopt;
}

} // namespace qm::client
