/*
 * Turns drawing calls made in local coordinates into commands appended to one `DrawList` in call
 * order. Text bytes, pictures and light grids go into the list's own stores, and a command refers
 * to them by byte range, index or shared pointer. Skin layouts are broken up here into plain
 * source and target rectangles. The map picture's commands stand between a map begin and a map
 * end, pushed straight in or taken from a finished list.
 */
#include "render/painter.h"
#include "render/skin_atlas.h"

#include "types/panic.h"

namespace qm::render {

Painter make_painter(DrawList& list, const Assets* assets)
{
    return Painter { assets, &list, Rect { 0, 0, list.size.width, list.size.height }, Point {}, list.size };
}

// The origin is replaced, not added to, so a nested area must be given in target pixels too. It
// stays at the area's corner even when the clip cuts that corner off: an area at x = -10 still
// draws its contents from -10. The size stays the parent's.
Painter sub_painter(const Painter& parent, const Rect& area)
{
    Painter painter = parent;
    painter.clip = intersect(parent.clip, area);
    painter.origin = { area.x, area.y };
    return painter;
}

void push_command(Painter& painter, DrawKind kind)
{
    painter.list->commands.push_back(DrawCommand { std::move(kind), painter.clip });
}

namespace {

Rect moved(const Painter& painter, const Rect& rect)
{
    return { rect.x + painter.origin.x, rect.y + painter.origin.y, rect.w, rect.h };
}

// The start of the first tile along an axis: the phase when it lies in the
// piece, kept inside the piece when it does not.
int32_t first_tile_start(int32_t phase, int32_t length)
{
    // With a length of 32, a phase of 40 starts at 8 and a phase of -5 at 0. The length must be
    // above 0; the result is then below it, so the first tile has at least one pixel to give.
    return phase > 0 ? phase % length : 0;
}

// Whether [a, a + length) meets [b, b + b_length).
bool spans_meet(int32_t a, int32_t length, int32_t b, int32_t b_length)
{
    // The ends are exclusive: [0, 10) and [10, 20) give a difference of 0 and do not meet.
    return std::min(a + length, b + b_length) - std::max(a, b) > 0;
}

} // namespace

void push_fill(Painter& painter, const Rect& rect, Color color)
{
    push_command(painter, command::Fill { color, moved(painter, rect) });
}

void push_dim(Painter& painter, const Rect& rect, uint8_t amount)
{
    push_command(painter, command::Dim { amount, moved(painter, rect) });
}

void push_sprite(Painter& painter, uint16_t sprite_id, int32_t x, int32_t y)
{
    push_command(painter, command::Sprite { sprite_id, x + painter.origin.x, y + painter.origin.y });
}

void push_outfit(Painter& painter, uint16_t sprite_id, command::OutfitColors colors, std::optional<uint16_t> mask,
    int32_t x, int32_t y)
{
    push_command(painter, command::Outfit { sprite_id, colors, x + painter.origin.x, y + painter.origin.y, mask });
}

void push_darkness(Painter& painter, const LightGrid& grid, int32_t scroll_x, int32_t scroll_y)
{
    // A spare grid from an earlier frame is overwritten only when the list
    // is its sole owner: a copy of an older list (another thread's frame)
    // may still be reading it. The reset list's commands have let go of
    // theirs already.
    DrawList& list = *painter.list;
    std::vector<std::shared_ptr<LightGrid>>& grids = list.light_grids;
    size_t spare = list.light_grids_used;
    while (spare < grids.size() && grids[spare].use_count() != 1)
        ++spare;
    if (spare == grids.size())
        grids.push_back(std::make_shared<LightGrid>());
    // Grids before `light_grids_used` belong to this list's own commands, and the swap keeps them
    // together at the front. With one grid in use, slot 1 still shared and slot 2 free, slots 1
    // and 2 change places and the count becomes 2.
    std::swap(grids[list.light_grids_used], grids[spare]);
    std::shared_ptr<LightGrid>& light = grids[list.light_grids_used++];
    *light = grid;
    push_command(painter, command::Darkness { scroll_x, scroll_y, light });
}

void push_put_map(Painter& painter, const Rect& rect, bool stretch)
{
    push_command(painter, command::PutMap { stretch, moved(painter, rect) });
}

void push_text(Painter& painter, const Font& font, std::string_view text, int32_t x, int32_t y, Color color,
    TextAlign align)
{
    if (text.empty() || painter.clip.w <= 0 || painter.clip.h <= 0)
        return;
    const int32_t width = text_width(font, text);
    // One spacing is taken off the measured width: with a width of 41 and a spacing of 1, centred
    // text moves left by 20 and right-aligned text by 40.
    if (align == TextAlign::Centre)
        x -= (width - font.spacing) / 2;
    else if (align != TextAlign::Left)
        x += font.spacing - width;
    x += painter.origin.x;
    y += painter.origin.y;
    // Glyph pixels may reach past the measured box, so the cull keeps a margin.
    const Rect& clip = painter.clip;
    // For a clip starting at x = 100, text 60 wide at x = 8 ends at 8 + 60 + 32 = 100 with its
    // margin and is dropped; at x = 9 it passes.
    if (std::min(clip.x + clip.w, x + width + 32) - std::max(x - 16, clip.x) <= 0
        || std::min(clip.y + clip.h, y + 32) - std::max(y - 16, clip.y) <= 0)
        return;
    std::vector<uint8_t>& bytes = painter.list->text;
    // Offsets are kept rather than pointers, because later texts may make the vector move its
    // bytes.
    const uint32_t start = uint32_t(bytes.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
    push_command(painter, command::Text { font.number, color, x, y, start, uint32_t(bytes.size()) });
}

void push_image(Painter& painter, SharedPicture picture, int32_t x, int32_t y)
{
    const Rect rect { x + painter.origin.x, y + painter.origin.y, int32_t(picture->width), int32_t(picture->height) };
    if (!overlaps(rect, painter.clip))
        return;
    painter.list->pictures.push_back(std::move(picture));
    push_command(painter, command::Picture { uint32_t(painter.list->pictures.size() - 1), rect.x, rect.y });
}

void push_skin_pieces(Painter& painter, std::span<const SkinPlacement> placements, int32_t x, int32_t y)
{
    for (const SkinPlacement& placement : placements) {
        if (placement.piece == 0)
            continue;
        // The tiled push adds the origin itself, so it is left out here. A placement with just one
        // of w and h set also goes this way and draws nothing.
        if (placement.w != 0 || placement.h != 0) {
            push_skin_piece_tiled(painter, placement.piece, x + placement.x, y + placement.y, placement.w,
                placement.h, placement.phase_x, placement.phase_y);
            continue;
        }
        QM_CHECK(placement.piece < skin_pieces.size());
        const Rect& source = skin_pieces[placement.piece];
        const Rect target { painter.origin.x + x + placement.x, painter.origin.y + y + placement.y, source.w,
            source.h };
        if (overlaps(target, painter.clip))
            push_command(painter, command::SkinPiece { target.x, target.y, source.x, source.y, source.w, source.h });
    }
}

void push_skin_piece_tiled(Painter& painter, uint64_t piece, int32_t x, int32_t y, int32_t w, int32_t h,
    int32_t phase_x, int32_t phase_y)
{
    QM_CHECK(piece < skin_pieces.size());
    if (piece == 0 || piece == 152 || w <= 0 || h <= 0)
        return;
    const Rect target { painter.origin.x + x, painter.origin.y + y, w, h };
    const Rect& clip = painter.clip;
    if (!overlaps(target, clip))
        return;
    const Rect& source = skin_pieces[piece];
    // An area of exactly the piece's size takes the whole piece in one command; the phases are not
    // used.
    if (w == source.w && h == source.h) {
        push_command(painter, command::SkinPiece { target.x, target.y, source.x, source.y, w, h });
        return;
    }
    int32_t row_start = first_tile_start(phase_y, source.h);
    // Only the first row starts inside the piece; the loop's step sets `row_start` to 0 for the
    // rest. With h 70, a piece 32 high and phase_y 40, the rows are 24, 32 and 14 high.
    for (int32_t covered_y = 0; covered_y < h; row_start = 0) {
        const int32_t row_height = std::min(h - covered_y, source.h - row_start);
        const int32_t top = target.y + covered_y;
        if (spans_meet(top, row_height, clip.y, clip.h)) {
            int32_t column_start = first_tile_start(phase_x, source.w);
            for (int32_t covered_x = 0; covered_x < w; column_start = 0) {
                const int32_t column_width = std::min(w - covered_x, source.w - column_start);
                const int32_t left = target.x + covered_x;
                if (spans_meet(left, column_width, clip.x, clip.w))
                    push_command(painter, command::SkinPiece { left, top, source.x + column_start,
                        source.y + row_start, column_width, row_height });
                covered_x += column_width;
            }
        }
        covered_y += row_height;
    }
}

void embed_map_list(Painter& painter, DrawList map_list)
{
    DrawList& list = *painter.list;
    // Both shifts are taken before anything is appended: with 100 bytes of text already in the
    // list, a map text range 0..5 becomes 100..105.
    const uint32_t text_shift = uint32_t(list.text.size());
    const uint32_t picture_shift = uint32_t(list.pictures.size());
    list.commands.reserve(list.commands.size() + map_list.commands.size() + 2);
    (void)begin_map_drawing(painter);
    for (DrawCommand& entry : map_list.commands) {
        // A map begin or end from the embedded list would break up the pair pushed here, so it is
        // left out.
        if (std::holds_alternative<command::Map>(entry.kind))
            continue;
        if (auto* text = std::get_if<command::Text>(&entry.kind)) {
            text->start += text_shift;
            text->end += text_shift;
        } else if (auto* picture = std::get_if<command::Picture>(&entry.kind)) {
            picture->index += picture_shift;
        }
        list.commands.push_back(std::move(entry));
    }
    list.text.insert(list.text.end(), map_list.text.begin(), map_list.text.end());
    for (SharedPicture& picture : map_list.pictures)
        list.pictures.push_back(std::move(picture));
    end_map_drawing(painter);
}

Painter begin_map_drawing(Painter& painter)
{
    DrawList& list = *painter.list;
    const Rect map { 0, 0, map_width, map_height };
    list.commands.push_back(DrawCommand { command::Map { true }, map });
    return Painter { painter.assets, &list, map, Point {}, Size { map_width, map_height } };
}

// The clip is the whole target, not the painter's own, just as the map begin carries the whole map
// rectangle.
void end_map_drawing(Painter& painter)
{
    DrawList& list = *painter.list;
    list.commands.push_back(DrawCommand { command::Map { false }, Rect { 0, 0, list.size.width, list.size.height } });
}

} // namespace qm::render
