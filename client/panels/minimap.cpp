/*
 * Samples the automap into a square picture, draws it with the player's cross and the marks, and
 * maps window points back to positions and marks. The picture, the cross, the marks and the
 * pointer queries take their centre from the same view and player and scale by the same zoom, so a
 * change to the geometry of one has to be made in the others. Distances are worked out in half
 * pixels, because a field covers zoom / 2 pixels and that is half a pixel at zoom 1. Drawing and
 * hit testing share one list of visible marks, whose order decides which mark wins.
 */
#include "client/panels/minimap.h"

#include "client/ui/skin_names.h"

#include <algorithm>
#include <cstdlib>

namespace qm::client {

namespace {

// Added to a map coordinate, these shift the lowest one to 0. Marks are compared in this shifted
// form, and dividing it by 256 gives the sector number.
constexpr int32_t automap_offset_x = -lowest_map_x;
constexpr int32_t automap_offset_y = -lowest_map_y;

// Rounds down, where C++ division rounds towards zero: -3 / 2 gives -1 with remainder -1, so the
// result is -2. Plain division would map the values on both sides of 0 to the same field and make
// that field too wide in the picture. The divisor must not be 0.
int32_t floor_divide(int32_t value, int32_t divisor)
{
    const int32_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// The one cached picture of the process and what it shows.
struct MinimapCache {
    // Held for the whole of a lookup or rebuild; it guards all the other fields.
    std::mutex mutex;
    // Empty until the first build, which is why both comparisons in `minimap_picture` test it
    // first.
    render::SharedPicture picture;
    uint64_t change_stamp = 0;
    int32_t centre_x = 0;
    int32_t centre_y = 0;
    int8_t floor = 0;
    int32_t zoom = 0;
};

// The static is created on the first call, and the language makes that creation safe between
// threads. Later use of the fields still needs the mutex.
MinimapCache& minimap_cache()
{
    static MinimapCache cache;
    return cache;
}

// Returns rows from the top, four bytes per pixel: red, green, blue, alpha. The caller has to pass
// the zoom and centre already adjusted, since the cache key is made from the same values.
std::vector<uint8_t> build_pixels(const Automap& automap, int32_t cx, int32_t cy, int8_t z, int32_t zoom)
{
    std::vector<uint8_t> pixels(size_t(minimap_size) * minimap_size * 4);
    // Column positions do not depend on the row: work them out once.
    std::array<int32_t, minimap_size> columns {};
    // Works in half pixels and adds half a field, so the centre field lies in the middle. At zoom
    // 2 and cx 100, column 53 gives (200 + 1 - 106 + 106) / 2 = 100, and column 52 gives 199 / 2 =
    // 99. At zoom 1 neighbouring columns are two fields apart.
    for (int32_t c = 0; c < minimap_size; ++c)
        columns[size_t(c)] = floor_divide(cx * zoom + zoom / 2 - minimap_size + 2 * c, zoom);
    for (int32_t r = 0; r < minimap_size; ++r) {
        const int32_t ty = floor_divide(cy * zoom + zoom / 2 - minimap_size + 2 * r, zoom);
        for (int32_t c = 0; c < minimap_size; ++c) {
            const int32_t tx = columns[size_t(c)];
            uint8_t* out = pixels.data() + (size_t(r) * minimap_size + size_t(c)) * 4;
            // Alpha is set before the range check, so a field outside the map stays opaque black:
            // the vector starts out as zeros.
            out[3] = 255;
            // The negated offsets are the lowest map coordinates. The check comes before the
            // narrowing to a `Position`, while the value is still a full 32-bit number.
            if (ty < -automap_offset_y || tx < -automap_offset_x)
                continue;
            const Position field { clamped_coordinate(tx), clamped_coordinate(ty), z };
            const render::Color colour = render::color_from_cube(automap_tile_at(automap, field).colour);
            out[0] = colour.red;
            out[1] = colour.green;
            out[2] = colour.blue;
        }
    }
    return pixels;
}

// The default position is only a fallback for a view without a centre; the callers here return
// early when there is no player.
Position effective_centre(const AutomapView& view, std::optional<Position> player)
{
    return automap_view_centre(view, player).value_or(Position {});
}

} // namespace

// Looks up the single cache entry and rebuilds it on a miss. Since there is only one entry,
// callers that alternate between two centres or zooms rebuild each time. A changed picture
// replaces the shared object and leaves the old one untouched, so a holder of the old one can go
// on reading it.
render::SharedPicture minimap_picture(const Automap& automap, const AutomapView& view, Position centre)
{
    const int32_t zoom = valid_zoom(view.zoom);
    int32_t cx = centre.x;
    int32_t cy = centre.y;
    // At zoom 1 every second field is sampled: an even centre keeps the
    // sampled fields from flickering as the player steps.
    if (zoom == 1) {
        // Rounds down to an even number on both sides of zero: 101 becomes 100 and -3 becomes -4.
        // The rounded centre is also the key, so a step from 100 to 101 hits the cache.
        cx = 2 * floor_divide(cx, 2);
        cy = 2 * floor_divide(cy, 2);
    }
    MinimapCache& cache = minimap_cache();
    // Taken before the key is read and kept through the build, so a second thread waits and then
    // finds the finished picture.
    const std::lock_guard lock(cache.mutex);
    const bool same_key = cache.picture && cache.change_stamp == automap.change_stamp && cache.centre_x == cx
        && cache.centre_y == cy && cache.floor == centre.z && cache.zoom == zoom;
    if (same_key)
        return cache.picture;
    std::vector<uint8_t> pixels = build_pixels(automap, cx, cy, centre.z, zoom);
    // The key can change while the pixels do not, for instance after a change outside the visible
    // area. Comparing the contents costs less than giving the renderers a new object.
    const bool same_pixels = cache.picture && cache.picture->width == uint32_t(minimap_size)
        && cache.picture->height == uint32_t(minimap_size) && cache.picture->pixels == pixels;
    if (!same_pixels)
        cache.picture = std::make_shared<const content::Picture>(
            content::Picture { uint32_t(minimap_size), uint32_t(minimap_size), std::move(pixels) });
    // The key is stored even when the old picture was kept. Without that, each later call would
    // miss, rebuild and compare again.
    cache.change_stamp = automap.change_stamp;
    cache.centre_x = cx;
    cache.centre_y = cy;
    cache.floor = centre.z;
    cache.zoom = zoom;
    return cache.picture;
}

// Pushes back to front: the picture, then the cross, then the marks, so a mark covers the cross.
void draw_minimap(render::Painter& painter, const Automap& automap, const AutomapView& view,
    std::optional<Position> player, int32_t x, int32_t y)
{
    if (!player)
        return;
    const Position centre = effective_centre(view, player);
    const int32_t zoom = valid_zoom(view.zoom);
    render::push_image(painter, minimap_picture(automap, view, centre), x, y);

    // The cross is left out while the view shows another floor than the player's.
    if (player->z == centre.z) {
        const int32_t dx = (int32_t(player->x) - centre.x) * zoom;
        const int32_t dy = (int32_t(player->y) - centre.y) * zoom;
        // The offsets are in half pixels. Halving rounds towards zero, so -107 gives -53 and pixel
        // 0, while 105 gives 52 and pixel 105: exactly the picture's 106 pixels. At zoom 2, ten
        // fields east is dx 20 and lands on pixel 63.
        if (dx >= -107 && dx <= 105 && dy >= -107 && dy <= 105) {
            const int32_t mx = x + dx / 2 + 53;
            const int32_t my = y + dy / 2 + 53;
            const render::Color white { 255, 255, 255 };
            const auto dot = [&](int32_t px, int32_t py) { render::push_fill(painter, { px, py, 1, 1 }, white); };
            if (zoom < 3) {
                dot(mx, my);
                dot(mx + 1, my);
                dot(mx - 1, my);
                dot(mx, my + 1);
                dot(mx, my - 1);
            } else {
                // Two pixels thick and six long, centred on the corner
                // between four pixels.
                render::push_fill(painter, { mx - 3, my - 1, 6, 2 }, white);
                render::push_fill(painter, { mx - 1, my - 3, 2, 6 }, white);
            }
        }
    }

    render::Painter marks = painter;
    // The clip is in window coordinates, so the painter's origin is added. It cuts icons that
    // reach over the right or bottom edge; the copy leaves the caller's clip as it was.
    marks.clip = render::intersect(painter.clip,
        { x + painter.origin.x, y + painter.origin.y, minimap_size, minimap_size });
    for (const VisibleMark& visible : visible_minimap_marks(automap, view, player)) {
        // Keeps the piece number within `map_marks` to `map_marks` + 13.
        if (visible.mark->type > 13)
            continue;
        const int32_t left = x + visible.x - 5;
        const int32_t top = y + visible.y - 5;
        // A cut icon shows the part of the piece that lies inside.
        const int32_t cut_left = std::max(x - left, 0);
        // The icon is 11 x 11 with the mark on its middle pixel. A mark at pixel 2 starts at -3,
        // so three columns are cut: drawing begins at the icon's column 3 and is 8 wide. Marks lie
        // at pixel 0 or beyond, so no more than 5 is cut.
        const int32_t cut_top = std::max(y - top, 0);
        render::push_skin_piece_tiled(marks, skin::map_marks + uint64_t(visible.mark->type), left + cut_left, top + cut_top,
            11 - cut_left, 11 - cut_top, cut_left, cut_top);
    }
}

// Collects marks by sector, in each sector's list order. That order is the drawing order, and
// `minimap_mark_at` relies on marks of one sector being next to each other. The pointers lead into
// the automap, so use them before its marks change.
std::vector<VisibleMark> visible_minimap_marks(const Automap& automap, const AutomapView& view,
    std::optional<Position> player)
{
    std::vector<VisibleMark> result;
    if (!player)
        return result;
    const int32_t zoom = valid_zoom(view.zoom);
    const Position centre = effective_centre(view, player);
    // Half the view in fields: 106 at zoom 1, 53 at zoom 2, 13 at zoom 8.
    const int32_t left = centre.x - minimap_size / zoom;
    const int32_t top = centre.y - minimap_size / zoom;
    const int32_t sector_x = (left + automap_offset_x) / 256;
    const int32_t sector_y = (top + automap_offset_y) / 256;
    // The view spans at most 212 fields, less than a sector's 256, so it touches at most two
    // sectors on each axis and these four are enough.
    const std::array<std::pair<int32_t, int32_t>, 4> visits { {
        { sector_x, sector_y },
        { sector_x, sector_y + 1 },
        { sector_x + 1, sector_y },
        { sector_x + 1, sector_y + 1 },
    } };
    for (const auto& [sx, sy] : visits) {
        if (sx < 0 || sx > 255 || sy < 0 || sy > 255)
            continue;
        for (const AutomapMark& mark : find_map_sector(automap, uint16_t(sx), uint16_t(sy), centre.z)) {
            const int32_t l = (int32_t(mark.x) - (left + automap_offset_x)) * zoom;
            const int32_t m = (int32_t(mark.y) - (top + automap_offset_y)) * zoom;
            // In half pixels, -1 to 211 halves to pixels 0 to 105.
            if (l >= -1 && l <= 211 && m >= -1 && m <= 211)
                result.push_back({ l / 2, m / 2, &mark });
        }
    }
    return result;
}

// Reverses the picture's geometry: column 53 is the centre, and at zoom 2 column 63 is ten fields
// east of it. The 11 and 7 are the map's place inside the sidebar.
std::optional<Position> minimap_position_at(const AutomapView& view, std::optional<Position> player,
    int32_t sidebar_x, int32_t sidebar_y, int32_t x, int32_t y)
{
    const int32_t column = x - sidebar_x - 11;
    const int32_t row = y - sidebar_y - 7;
    if (column < 0 || column >= minimap_size || row < 0 || row >= minimap_size || !player)
        return std::nullopt;
    const int32_t zoom = valid_zoom(view.zoom);
    const Position centre = effective_centre(view, player);
    int16_t px = clamped_coordinate(int64_t(centre.x) + (2 * column - minimap_size) / zoom);
    int16_t py = clamped_coordinate(int64_t(centre.y) + (2 * row - minimap_size) / zoom);
    // Near the map's edge the view reaches below the lowest coordinate; such points give the
    // lowest one.
    if (px <= lowest_map_x)
        px = lowest_map_x;
    if (py <= lowest_map_y)
        py = lowest_map_y;
    return Position { px, py, centre.z };
}

const AutomapMark* minimap_mark_at(const Automap& automap, const AutomapView& view, std::optional<Position> player,
    int32_t sidebar_x, int32_t sidebar_y, int32_t x, int32_t y)
{
    const std::vector<VisibleMark> marks = visible_minimap_marks(automap, view, player);
    const auto hits = [&](const VisibleMark& visible) {
        // Five pixels to each side match the 11 x 11 icon.
        return std::abs(x - (sidebar_x + 11) - visible.x) <= 5 && std::abs(y - (sidebar_y + 7) - visible.y) <= 5;
    };
    const auto same_sector = [](const VisibleMark& a, const VisibleMark& b) {
        return a.mark->x / 256 == b.mark->x / 256 && a.mark->y / 256 == b.mark->y / 256;
    };
    // Runs of one sector in list order; inside a run the last drawn first.
    for (size_t start = 0; start < marks.size();) {
        // For marks A1, A2, B1 from sectors A and B, the run ends at 2, so the test order is A2,
        // A1, B1.
        size_t end = start + 1;
        while (end < marks.size() && same_sector(marks[start], marks[end]))
            ++end;
        for (size_t i = end; i-- > start;)
            if (hits(marks[i]))
                return marks[i].mark;
        start = end;
    }
    return nullptr;
}

// Copies the coordinates out, so the result does not depend on the automap's mark staying alive.
std::optional<AutomapPoint> minimap_mark_hit(const Automap& automap, const AutomapView& view,
    std::optional<Position> player, int32_t sidebar_x, int32_t sidebar_y, int32_t x, int32_t y)
{
    if (const AutomapMark* mark = minimap_mark_at(automap, view, player, sidebar_x, sidebar_y, x, y))
        return AutomapPoint { mark->x, mark->y };
    return std::nullopt;
}

} // namespace qm::client
