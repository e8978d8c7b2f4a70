#include "render/painter.h"

#include "types/panic.h"

namespace qm::render {

const std::array<Rect, 262> skin_pieces { {
    { 0, 0, 0, 0 }, { 290, 12, 11, 19 }, { 301, 12, 9, 20 }, { 329, 10, 13, 22 }, // 0
    { 310, 12, 19, 19 }, { 310, 12, 19, 19 }, { 271, 96, 17, 17 }, { 0, 0, 96, 96 }, // 4
    { 2, 197, 96, 1 }, { 0, 96, 96, 1 }, { 276, 0, 1, 96 }, { 0, 98, 1, 96 }, // 8
    { 2, 138, 43, 20 }, { 2, 158, 43, 20 }, { 174, 138, 34, 20 }, { 174, 158, 34, 20 }, // 12
    { 236, 252, 58, 20 }, { 294, 252, 58, 20 }, { 45, 138, 86, 20 }, { 45, 158, 86, 20 }, // 16
    { 0, 255, 48, 16 }, { 48, 255, 48, 16 }, { 222, 122, 12, 12 }, { 222, 134, 12, 12 }, // 20
    { 272, 146, 16, 16 }, { 272, 162, 16, 16 }, { 98, 197, 2, 2 }, { 100, 197, 2, 2 }, // 24
    { 98, 199, 2, 2 }, { 100, 199, 2, 2 }, { 276, 0, 2, 96 }, { 0, 98, 2, 96 }, // 28
    { 2, 197, 96, 2 }, { 0, 96, 96, 2 }, { 100, 199, 2, 2 }, { 102, 197, 2, 2 }, // 32
    { 102, 199, 2, 2 }, { 98, 197, 2, 2 }, { 0, 98, 2, 96 }, { 276, 0, 2, 96 }, // 36
    { 0, 96, 96, 2 }, { 2, 197, 96, 2 }, { 258, 101, 13, 13 }, { 106, 183, 4, 17 }, // 40
    { 110, 183, 4, 17 }, { 98, 193, 4, 4 }, { 102, 193, 4, 4 }, { 256, 0, 4, 96 }, // 44
    { 260, 0, 4, 96 }, { 114, 183, 96, 17 }, { 2, 193, 96, 4 }, { 0, 0, 96, 96 }, // 48
    { 43, 225, 5, 5 }, { 48, 225, 6, 5 }, { 43, 230, 5, 6 }, { 48, 230, 6, 6 }, // 52
    { 0, 214, 5, 32 }, { 5, 214, 6, 32 }, { 43, 214, 32, 5 }, { 43, 219, 32, 6 }, // 56
    { 11, 214, 32, 32 }, { 256, 218, 32, 32 }, { 320, 218, 32, 32 }, { 288, 218, 32, 32 }, // 60
    { 320, 218, 32, 32 }, { 131, 138, 43, 43 }, { 2, 98, 20, 20 }, { 2, 118, 20, 20 }, // 64
    { 22, 98, 20, 20 }, { 22, 118, 20, 20 }, { 42, 98, 20, 20 }, { 42, 118, 20, 20 }, // 68
    { 62, 98, 20, 20 }, { 62, 118, 20, 20 }, { 98, 218, 11, 11 }, { 109, 218, 11, 11 }, // 72
    { 120, 218, 11, 11 }, { 131, 218, 11, 11 }, { 142, 218, 11, 11 }, { 153, 218, 11, 11 }, // 76
    { 164, 218, 11, 11 }, { 98, 229, 11, 11 }, { 109, 229, 11, 11 }, { 120, 229, 11, 11 }, // 80
    { 131, 229, 11, 11 }, { 142, 229, 11, 11 }, { 153, 229, 11, 11 }, { 164, 229, 11, 11 }, // 84
    { 128, 0, 32, 32 }, { 96, 0, 32, 32 }, { 160, 0, 32, 32 }, { 96, 32, 32, 32 }, // 88
    { 192, 0, 32, 32 }, { 224, 0, 32, 32 }, { 128, 32, 32, 32 }, { 224, 32, 32, 32 }, // 92
    { 160, 32, 32, 32 }, { 192, 32, 32, 32 }, { 315, 32, 34, 21 }, { 320, 158, 32, 42 }, // 96
    { 98, 240, 108, 13 }, { 205, 240, 1, 13 }, { 186, 64, 34, 34 }, { 82, 98, 20, 20 }, // 100
    { 82, 118, 20, 20 }, { 102, 98, 20, 20 }, { 102, 118, 20, 20 }, { 122, 98, 20, 20 }, // 104
    { 122, 118, 20, 20 }, { 142, 98, 20, 20 }, { 142, 118, 20, 20 }, { 162, 98, 20, 20 }, // 108
    { 162, 118, 20, 20 }, { 182, 98, 20, 20 }, { 182, 118, 20, 20 }, { 312, 128, 20, 20 }, // 112
    { 332, 128, 20, 20 }, { 202, 98, 20, 20 }, { 202, 118, 20, 20 }, { 220, 76, 12, 11 }, // 116
    { 96, 64, 90, 11 }, { 96, 75, 90, 11 }, { 220, 87, 12, 11 }, { 96, 64, 90, 11 }, // 120
    { 96, 86, 90, 11 }, { 186, 64, 34, 34 }, { 246, 98, 12, 12 }, { 246, 110, 12, 12 }, // 124
    { 98, 178, 4, 15 }, { 102, 178, 4, 15 }, { 98, 193, 4, 4 }, { 102, 193, 4, 4 }, // 128
    { 2, 178, 96, 15 }, { 2, 193, 96, 4 }, { 256, 0, 4, 96 }, { 260, 0, 4, 96 }, // 132
    { 222, 98, 12, 12 }, { 222, 110, 12, 12 }, { 234, 98, 12, 12 }, { 234, 110, 12, 12 }, // 136
    { 308, 158, 12, 12 }, { 308, 170, 12, 12 }, { 301, 60, 12, 12 }, { 313, 60, 12, 12 }, // 140
    { 289, 60, 12, 12 }, { 325, 60, 12, 12 }, { 0, 98, 1, 96 }, { 276, 0, 1, 96 }, // 144
    { 0, 96, 96, 1 }, { 2, 197, 96, 1 }, { 308, 108, 12, 12 }, { 308, 96, 12, 12 }, // 148
    { 0, 0, 0, 0 }, { 264, 0, 12, 96 }, { 220, 64, 12, 6 }, { 278, 0, 12, 32 }, // 152
    { 220, 70, 12, 6 }, { 232, 64, 12, 12 }, { 234, 122, 12, 12 }, { 244, 64, 12, 12 }, // 156
    { 246, 122, 12, 12 }, { 2, 199, 96, 12 }, { 220, 64, 6, 12 }, { 290, 0, 32, 12 }, // 160
    { 226, 64, 6, 12 }, { 232, 76, 12, 12 }, { 234, 134, 12, 12 }, { 244, 76, 12, 12 }, // 164
    { 246, 134, 12, 12 }, { 98, 201, 3, 3 }, { 101, 201, 3, 3 }, { 98, 204, 3, 3 }, // 168
    { 101, 204, 3, 3 }, { 349, 0, 3, 96 }, { 349, 0, 3, 96 }, { 2, 211, 96, 3 }, // 172
    { 2, 211, 96, 3 }, { 210, 182, 2, 18 }, { 308, 182, 2, 18 }, { 98, 199, 2, 2 }, // 176
    { 100, 199, 2, 2 }, { 276, 0, 2, 96 }, { 0, 98, 2, 96 }, { 212, 182, 96, 18 }, // 180
    { 0, 96, 96, 2 }, { 0, 0, 96, 96 }, { 114, 200, 96, 18 }, { 210, 200, 96, 18 }, // 184
    { 208, 146, 16, 16 }, { 208, 162, 16, 16 }, { 256, 146, 16, 16 }, { 256, 162, 16, 16 }, // 188
    { 288, 146, 16, 16 }, { 290, 98, 16, 16 }, { 288, 162, 16, 16 }, { 224, 146, 16, 16 }, // 192
    { 224, 162, 16, 16 }, { 274, 114, 16, 16 }, { 274, 130, 16, 16 }, { 290, 114, 16, 16 }, // 196
    { 290, 130, 16, 16 }, { 258, 114, 16, 16 }, { 258, 130, 16, 16 }, { 306, 200, 18, 18 }, // 200
    { 306, 200, 18, 18 }, { 324, 200, 18, 18 }, { 324, 200, 18, 18 }, { 0, 0, 96, 96 }, // 204
    { 98, 201, 3, 3 }, { 101, 201, 3, 3 }, { 98, 204, 3, 3 }, { 101, 204, 3, 3 }, // 208
    { 349, 0, 3, 96 }, { 349, 0, 3, 96 }, { 2, 211, 96, 3 }, { 2, 211, 96, 3 }, // 212
    { 2, 211, 96, 3 }, { 320, 96, 32, 32 }, { 289, 72, 12, 12 }, { 301, 72, 12, 12 }, // 216
    { 313, 72, 12, 12 }, { 325, 72, 12, 12 }, { 337, 72, 12, 12 }, { 289, 84, 12, 12 }, // 220
    { 301, 84, 12, 12 }, { 313, 84, 12, 12 }, { 325, 84, 12, 12 }, { 337, 84, 12, 12 }, // 224
    { 279, 32, 9, 9 }, { 288, 32, 9, 9 }, { 297, 32, 9, 9 }, { 279, 41, 9, 9 }, // 228
    { 288, 41, 9, 9 }, { 306, 41, 9, 9 }, { 297, 41, 9, 9 }, { 306, 32, 9, 9 }, // 232
    { 288, 50, 9, 9 }, { 279, 50, 9, 9 }, { 297, 50, 9, 9 }, { 306, 50, 9, 9 }, // 236
    { 325, 148, 9, 9 }, { 316, 148, 9, 9 }, { 334, 148, 9, 9 }, { 343, 148, 9, 9 }, // 240
    { 65, 225, 11, 11 }, { 54, 225, 11, 11 }, { 76, 225, 11, 11 }, { 87, 225, 11, 11 }, // 244
    { 18, 246, 9, 9 }, { 27, 246, 9, 9 }, { 9, 246, 9, 9 }, { 0, 246, 9, 9 }, // 248
    { 76, 236, 11, 11 }, { 87, 236, 11, 11 }, { 65, 236, 11, 11 }, { 54, 236, 11, 11 }, // 252
    { 96, 64, 6, 11 }, { 102, 64, 78, 11 }, { 180, 64, 6, 11 }, { 96, 75, 6, 11 }, // 256
    { 102, 75, 78, 11 }, { 180, 75, 6, 11 }, // 260
} };

Painter make_painter(DrawList& list, const Assets* assets)
{
    return Painter { assets, &list, Rect { 0, 0, list.size.width, list.size.height }, Point {}, list.size };
}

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
    return phase > 0 ? phase % length : 0;
}

// Whether [a, a + length) meets [b, b + b_length).
bool spans_meet(int32_t a, int32_t length, int32_t b, int32_t b_length)
{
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
    if (align == TextAlign::Centre)
        x -= (width - font.spacing) / 2;
    else if (align != TextAlign::Left)
        x += font.spacing - width;
    x += painter.origin.x;
    y += painter.origin.y;
    // Glyph pixels may reach past the measured box, so the cull keeps a margin.
    const Rect& clip = painter.clip;
    if (std::min(clip.x + clip.w, x + width + 32) - std::max(x - 16, clip.x) <= 0
        || std::min(clip.y + clip.h, y + 32) - std::max(y - 16, clip.y) <= 0)
        return;
    std::vector<uint8_t>& bytes = painter.list->text;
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
    if (w == source.w && h == source.h) {
        push_command(painter, command::SkinPiece { target.x, target.y, source.x, source.y, w, h });
        return;
    }
    int32_t row_start = first_tile_start(phase_y, source.h);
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
    const uint32_t text_shift = uint32_t(list.text.size());
    const uint32_t picture_shift = uint32_t(list.pictures.size());
    list.commands.reserve(list.commands.size() + map_list.commands.size() + 2);
    (void)begin_map_drawing(painter);
    for (DrawCommand& entry : map_list.commands) {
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

void end_map_drawing(Painter& painter)
{
    DrawList& list = *painter.list;
    list.commands.push_back(DrawCommand { command::Map { false }, Rect { 0, 0, list.size.width, list.size.height } });
}

} // namespace qm::render
