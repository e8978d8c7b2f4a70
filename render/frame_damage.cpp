#include "render/frame_damage.h"

#include "render/cpu_renderer.h"
#include "render/light.h"

#include <algorithm>
#include <string_view>

namespace qm::render {

namespace {

// Where a list's map picture is drawn: the commands between its begin at
// `first` and its end at `end`. A list with no map has first == end == 0.
struct MapRun {
    size_t first = 0;
    size_t end = 0;
};

// The list's one map run, put into the window only after it ends; none for
// any other shape (two runs, a begin with no end, a placement inside the
// run or before it), which the renderer draws as it comes and a partial
// redraw does not follow.
std::optional<MapRun> map_run_of(const DrawList& list)
{
    MapRun run;
    bool begun = false;
    bool ended = false;
    for (size_t i = 0; i < list.commands.size(); ++i) {
        const DrawKind& kind = list.commands[i].kind;
        if (const auto* map = std::get_if<command::Map>(&kind)) {
            if (map->begin) {
                if (begun)
                    return std::nullopt;
                begun = true;
                run.first = i;
            } else {
                if (!begun || ended)
                    return std::nullopt;
                ended = true;
                run.end = i;
            }
        } else if (std::holds_alternative<command::PutMap>(kind) && !ended) {
            return std::nullopt;
        }
    }
    if (begun != ended)
        return std::nullopt;
    return run;
}

std::string_view text_of(const DrawList& list, const command::Text& text)
{
    if (text.start > text.end || text.end > list.text.size())
        return {};
    return { reinterpret_cast<const char*>(list.text.data()) + text.start, text.end - text.start };
}

// The same command drawing the same pixels: texts by their bytes and
// pictures by their pixels, wherever each list keeps them, since a text
// that changes earlier in the list moves the offsets of every later one.
bool same_command(const DrawCommand& a, const DrawList& a_list, const DrawCommand& b, const DrawList& b_list)
{
    if (!(a.clip == b.clip) || a.kind.index() != b.kind.index())
        return false;
    if (const auto* a_text = std::get_if<command::Text>(&a.kind)) {
        const auto& b_text = std::get<command::Text>(b.kind);
        return a_text->font == b_text.font && a_text->color == b_text.color && a_text->x == b_text.x
            && a_text->y == b_text.y && text_of(a_list, *a_text) == text_of(b_list, b_text);
    }
    if (const auto* a_picture = std::get_if<command::Picture>(&a.kind)) {
        const auto& b_picture = std::get<command::Picture>(b.kind);
        if (a_picture->x != b_picture.x || a_picture->y != b_picture.y)
            return false;
        if (a_picture->index >= a_list.pictures.size() || b_picture.index >= b_list.pictures.size())
            return false;
        return pictures_equal(a_list.pictures[a_picture->index], b_list.pictures[b_picture.index]);
    }
    return a.kind == b.kind;
}

// The window rows that read map rows `map` through a placement, with a
// row to spare on each side for a stretch that blends two source rows.
RowSpan rows_fed_by(const command::PutMap& put, RowSpan map, int32_t window_height)
{
    const Rect& rect = put.rect;
    if (map.empty() || rect.w <= 0 || rect.h <= 0)
        return {};
    int64_t first = 0;
    int64_t end = 0;
    const bool copied = rect.w == map_width && rect.h == map_height;
    const bool stretched = !copied && (rect.w > map_width || rect.h > map_height || put.stretch);
    if (stretched) {
        first = rect.y + int64_t(map.first - 1) * rect.h / map_height - 1;
        end = rect.y + (int64_t(map.end + 1) * rect.h + map_height - 1) / map_height + 1;
    } else {
        // Copied, or cut from the middle: row for row.
        const int64_t source_top = copied ? 0 : (map_height - rect.h) / 2;
        first = rect.y + map.first - source_top - 1;
        end = rect.y + map.end - source_top + 1;
    }
    first = std::clamp<int64_t>(first, std::max(rect.y, 0), std::min<int64_t>(int64_t(rect.y) + rect.h, window_height));
    end = std::clamp<int64_t>(end, first, std::min<int64_t>(int64_t(rect.y) + rect.h, window_height));
    return { int32_t(first), int32_t(end) };
}

} // namespace

RowSpan span_union(RowSpan a, RowSpan b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return { std::min(a.first, b.first), std::max(a.end, b.end) };
}

std::optional<FrameDamage> frame_damage(const DrawList& drawn, const DrawList& next, const Assets& assets)
{
    if (!(drawn.size == next.size))
        return std::nullopt;
    const std::optional<MapRun> drawn_map = map_run_of(drawn);
    const std::optional<MapRun> next_map = map_run_of(next);
    if (!drawn_map || !next_map)
        return std::nullopt;
    if ((drawn_map->end == 0) != (next_map->end == 0))
        return std::nullopt;
    FrameDamage damage;
    // The commands of a stretch of both lists (the window's before the map,
    // the map's, the window's after it) between the runs alike at its two
    // ends: those that went leave their rows to be drawn again as much as
    // those that came.
    const auto add_changed = [&](size_t a_first, size_t a_end, size_t b_first, size_t b_end, bool in_map) {
        const std::vector<DrawCommand>& a = drawn.commands;
        const std::vector<DrawCommand>& b = next.commands;
        while (a_first < a_end && b_first < b_end && same_command(a[a_first], drawn, b[b_first], next)) {
            ++a_first;
            ++b_first;
        }
        while (a_first < a_end && b_first < b_end && same_command(a[a_end - 1], drawn, b[b_end - 1], next)) {
            --a_end;
            --b_end;
        }
        RowSpan& rows = in_map ? damage.map : damage.window;
        const auto add = [&](const DrawList& list, size_t first, size_t end) {
            for (size_t i = first; i < end; ++i) {
                const auto [top, bottom]
                    = command_rows(list.commands[i], in_map ? map_height : list.size.height, list, assets);
                rows = span_union(rows, { top, bottom });
            }
        };
        add(drawn, a_first, a_end);
        add(next, b_first, b_end);
    };
    if (drawn_map->end == 0) {
        add_changed(0, drawn.commands.size(), 0, next.commands.size(), false);
    } else {
        add_changed(0, drawn_map->first, 0, next_map->first, false);
        add_changed(drawn_map->first + 1, drawn_map->end, next_map->first + 1, next_map->end, true);
        add_changed(drawn_map->end + 1, drawn.commands.size(), next_map->end + 1, next.commands.size(), false);
    }
    if (!damage.map.empty()) {
        for (const DrawCommand& entry : next.commands)
            if (const auto* put = std::get_if<command::PutMap>(&entry.kind))
                damage.window = span_union(damage.window, rows_fed_by(*put, damage.map, next.size.height));
    }
    return damage;
}

} // namespace qm::render
