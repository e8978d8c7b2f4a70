/*
 * Turns a draw list into a frame for the GPU: a flat array of quad instances, the ordered steps
 * that draw them, the axis tables for stretching the map and the sprites still to be uploaded. No
 * GL call is made here. `build_gpu_frame` empties the frame and runs a `Builder`, which visits the
 * commands in order, cuts each clip to the current target and adds instances or steps.
 * Neighbouring quads are gathered into one step while target and picture allow it; dimming,
 * darkness and placing the map get steps of their own, which keeps the painting order.
 */
#include "render/gpu/gpu_frame.h"

#include "render/cpu_renderer.h"
#include "render/font.h"
#include "render/scaling.h"
#include "types/panic.h"

#include <algorithm>
#include <bit>
#include <string_view>

namespace qm::render::gpu {

namespace {

// A clip as corners, cut to a target of the given limits.
std::array<int32_t, 4> cut_clip(const Rect& clip, int32_t limit_x, int32_t limit_y)
{
    // The result is left, top, right, bottom. With a limit of 100, x = -5 and w = 20 give 0 to 15.
    // A clip starting at 120 gives 120 to 120: empty, never reversed.
    const int32_t x0 = std::max(clip.x, 0);
    const int32_t y0 = std::max(clip.y, 0);
    return { x0, y0, x0 + std::max(0, std::min(limit_x, clip.x + clip.w) - x0),
        y0 + std::max(0, std::min(limit_y, clip.y + clip.h) - y0) };
}

// Whether a destination rectangle keeps a pixel inside the corner clip:
// the same rectangle the quad shader's vertex stage draws.
bool reaches_pixels(const std::array<int32_t, 4>& dst, const std::array<int32_t, 4>& clip)
{
    // Mind the two layouts: `dst` is position and size, `clip` is corners. The strict comparison
    // rejects rectangles and clips of zero size.
    const int32_t left = std::max(dst[0], clip[0]);
    const int32_t top = std::max(dst[1], clip[1]);
    return std::min(dst[0] + dst[2], clip[2]) > left && std::min(dst[1] + dst[3], clip[3]) > top;
}

// Walks one draw list once. It keeps references to the list, context and frame, and a view of the
// list's text, so all of them must outlive it.
class Builder {
public:
    Builder(const DrawList& list, GpuFrameContext& context, GpuFrame& frame)
        : m_list(list)
        , m_context(context)
        , m_frame(frame)
        , m_text(reinterpret_cast<const char*>(list.text.data()), list.text.size())
    {
    }

    void run()
    {
        for (const DrawCommand& entry : m_list.commands) {
            const size_t first = m_frame.instances.size();
            // Reset for each command, so that a picture does not stick to the quads that follow
            // it.
            m_picture = no_picture;
            // Worked out before the visit, so a Map command changes the target and the clip limits
            // from the next command on.
            m_clip = m_in_map ? cut_clip(entry.clip, map_width, map_height)
                              : cut_clip(entry.clip, m_frame.size.width, m_frame.size.height);
            std::visit([&](const auto& kind) { add(kind); }, entry.kind);
            const size_t end = m_frame.instances.size();
            // A dim's instance belongs to its own step; putting it into a quad range as well would
            // draw it twice.
            if (end > first && !std::holds_alternative<command::Dim>(entry.kind))
                extend_quads(uint32_t(first), uint32_t(end));
        }
    }

private:
    GpuTarget target() const { return m_in_map ? GpuTarget::Map : GpuTarget::Window; }

    // Adds an instance when it can reach a pixel; says whether it did.
    bool push(Inst inst)
    {
        // Each instance carries its own clip, which lets commands with different clips share a
        // step.
        inst.clip = m_clip;
        if (!reaches_pixels(inst.dst, inst.clip))
            return false;
        m_frame.instances.push_back(inst);
        return true;
    }

    // The sprite's place, marking it for upload on its first use; none
    // when the sprite has no pixels.
    std::optional<SpritePlace> want_sprite(uint16_t id)
    {
        if (sprite_pixels(m_context.assets, id).empty())
            return std::nullopt;
        std::vector<uint8_t>& state = m_context.sprite_state;
        // Going from 0 to 2 happens once, so a sprite drawn ten times is listed once. The states
        // live in the context and are not set back here, so a later frame does not ask for the
        // sprite again.
        if (id < state.size() && state[id] == 0) {
            state[id] = 2;
            m_frame.wanted_sprites.push_back(id);
        }
        return sprite_place(id);
    }

    // Adds the instances from `first` up to, not including, `end` to the last step, or opens a new
    // one. Only the last step is considered: joining an earlier one would move quads beneath
    // whatever was drawn in between.
    void extend_quads(uint32_t first, uint32_t end)
    {
        auto* last = m_frame.steps.empty() ? nullptr : std::get_if<QuadsStep>(&m_frame.steps.back());
        if (last && last->target == target()) {
            // Holds because instances outside quad steps come only from dims, and a dim that adds
            // one also adds a step after it.
            QM_CHECK(last->end == first);
            // A step can name one picture. The pictures are compared by address, so two indices
            // that share one picture do not split the step.
            const bool other_picture = m_picture != no_picture && last->picture != no_picture
                && m_list.pictures[last->picture].get() != m_list.pictures[m_picture].get();
            if (!other_picture) {
                last->end = end;
                // A step without a picture takes the first that comes: fills in 0 to 3 followed by
                // a picture in 3 to 4 become one step, 0 to 4, with that picture.
                if (last->picture == no_picture)
                    last->picture = m_picture;
                return;
            }
        }
        m_frame.steps.push_back(QuadsStep { target(), first, end, m_picture });
    }

    void add(const command::Map& map) { m_in_map = map.begin; }

    void add(const command::Fill& fill)
    {
        Inst inst;
        inst.dst = { fill.rect.x, fill.rect.y, fill.rect.w, fill.rect.h };
        // The fourth number of `src` tells the kind, here and in the other instances.
        inst.src[3] = int32_t(InstKind::Fill);
        inst.colors[0] = pack_color(fill.color);
        push(inst);
    }

    void add(const command::Dim& dim)
    {
        Inst inst;
        inst.dst = { dim.rect.x, dim.rect.y, dim.rect.w, dim.rect.h };
        inst.src[3] = int32_t(InstKind::Dim);
        // Stores the complement: an amount of 100 becomes 155, and 255 becomes 0.
        inst.colors[0] = 255u - dim.amount;
        // Taken before the push, when the size is the index the new instance will get. If the push
        // is refused, no step is added and the quads on both sides can still join.
        const uint32_t index = uint32_t(m_frame.instances.size());
        if (push(inst))
            m_frame.steps.push_back(CopyAndDimStep { target(), index });
    }

    void add(const command::SkinPiece& piece)
    {
        // Only the part whose source lies inside the skin picture draws.
        const content::Picture& skin = m_context.assets.skin.picture();
        // Columns are counted within the piece. With src_x = -4, w = 10 and a skin 100 wide,
        // columns 4 to 10 remain; with src_x = 95, columns 0 to 5.
        const int32_t first_column = std::max(0, -piece.src_x);
        const int32_t end_column = std::min(piece.w, int32_t(skin.width) - piece.src_x);
        const int32_t first_row = std::max(0, -piece.src_y);
        const int32_t end_row = std::min(piece.h, int32_t(skin.height) - piece.src_y);
        if (first_column >= end_column || first_row >= end_row)
            return;
        Inst inst;
        // The same offset goes to destination and source, so the remaining pixels stay where the
        // whole piece would have put them.
        inst.dst = { piece.dst_x + first_column, piece.dst_y + first_row, end_column - first_column,
            end_row - first_row };
        inst.src = { piece.src_x + first_column, piece.src_y + first_row, 0, int32_t(InstKind::Atlas) };
        push(inst);
    }

    void add(const command::Sprite& sprite)
    {
        Inst inst;
        inst.dst = { sprite.x, sprite.y, 32, 32 };
        // Tested before `want_sprite`, so that a sprite outside the clip is not marked for upload.
        if (!reaches_pixels(inst.dst, m_clip))
            return;
        const auto place = want_sprite(sprite.sprite_id);
        if (!place)
            return;
        inst.src = { place->x, place->y, place->layer, int32_t(InstKind::Sprite) };
        push(inst);
    }

    // Like a plain sprite, with an optional mask sprite and four colours in the order head, body,
    // legs, feet.
    void add(const command::Outfit& outfit)
    {
        Inst inst;
        inst.dst = { outfit.x, outfit.y, 32, 32 };
        if (!reaches_pixels(inst.dst, m_clip))
            return;
        const auto place = want_sprite(outfit.sprite_id);
        if (!place)
            return;
        inst.src = { place->x, place->y, place->layer, int32_t(InstKind::Outfit) };
        // The last number of `mask` says that there is one. If the mask sprite has no pixels it
        // stays unset, and the outfit is still drawn.
        if (outfit.mask)
            if (const auto mask = want_sprite(*outfit.mask))
                inst.mask = { mask->x, mask->y, mask->layer, 1 };
        inst.colors = { pack_color(outfit_color(outfit.colors.head)), pack_color(outfit_color(outfit.colors.body)),
            pack_color(outfit_color(outfit.colors.legs)), pack_color(outfit_color(outfit.colors.feet)) };
        push(inst);
    }

    // Makes one instance per visible glyph; all of them share the kind and colour set before the
    // loop.
    void add(const command::Text& text)
    {
        // Checked before the run is cut out of the shared text below.
        QM_CHECK(text.start <= text.end && text.end <= m_text.size());
        QM_CHECK(text.font < m_context.font_rows.size());
        const Font& font = font_by_number(m_context.assets, text.font);
        const FontRow row = m_context.font_rows[text.font];
        const int32_t cell_width = int32_t(font.cell_width);
        const int32_t cell_height = int32_t(font.cell_height);
        // A run wholly above or below the clip draws nothing.
        if (text.y >= m_clip[3] || text.y + cell_height <= m_clip[1])
            return;
        const std::string_view run = m_text.substr(text.start, text.end - text.start);
        Inst inst;
        inst.src[3] = int32_t(InstKind::Glyph);
        inst.colors[0] = pack_color(text.color);
        int32_t pen = text.x;
        // The loop has no step of its own: `next_char` moves `offset` past the character it reads.
        for (size_t offset = 0; offset < run.size();) {
            const char32_t c = next_char(run, offset);
            if (c != U' ' && c != U'\n') {
                const Glyph* glyph = glyph_for(font, c);
                if (glyph && !glyph->pixels.empty()) {
                    // The glyph's index in the font gives its cell, so `glyph_for` must return a
                    // pointer into `font.glyphs`.
                    const int32_t g = int32_t(glyph - font.glyphs.data());
                    inst.dst = { pen, text.y, cell_width, cell_height };
                    // With 16 columns and cells of 8 by 10, glyph 35 is in column 3, row 2: x =
                    // 24, y = row.top + 20.
                    inst.src[0] = cell_width * (g % row.columns);
                    inst.src[1] = row.top + cell_height * (g / row.columns);
                    push(inst);
                }
            }
            // The pen moves for spaces and missing glyphs too, which keeps later characters in
            // place. A newline does not start a new row: `text.y` holds for the whole run.
            pen += char_advance(font, c);
        }
    }

    void add(const command::Picture& picture)
    {
        QM_CHECK(picture.index < m_list.pictures.size());
        const content::Picture& pixels = *m_list.pictures[picture.index];
        Inst inst;
        inst.dst = { picture.x, picture.y, int32_t(pixels.width), int32_t(pixels.height) };
        inst.src[3] = int32_t(InstKind::Image);
        // A picture that misses the clip is not noted, so it cannot split a step.
        if (push(inst))
            m_picture = picture.index;
    }

    void add(const command::Darkness& darkness)
    {
        // The CPU darkens the current surface whenever the clip is not
        // empty there, whatever its size.
        if (!darkness.light || m_clip[2] <= m_clip[0] || m_clip[3] <= m_clip[1])
            return;
        DarkenStep step;
        step.target = target();
        // Copies field by field under the same index, so `cells` must have room for every field.
        for (size_t i = 0; i < darkness.light->fields.size(); ++i) {
            const LightField& field = darkness.light->fields[i];
            step.light.cells[i] = { field.red, field.green, field.blue, 0 };
        }
        step.light.scroll = { darkness.scroll_x, darkness.scroll_y, 0, 0 };
        m_frame.steps.push_back(step);
    }

    // Goes by the frame's size, not by the command's clip. A rectangle that is not stretched shows
    // the middle of the map; a stretched one adds weight tables for its visible columns and rows.
    void add(const command::PutMap& put)
    {
        const Rect& rect = put.rect;
        if (rect.w <= 0 || rect.h <= 0)
            return;
        ViewMapStep step;
        step.view.rect = { rect.x, rect.y, rect.w, rect.h };
        if (!put_map_stretches(put)) {
            // Centres the cut: were the map 480 wide and the rectangle 400, it would start at
            // column 40.
            step.view.start = { (map_width - rect.w) / 2, (map_height - rect.h) / 2 };
            if (!reaches_pixels(step.view.rect, { 0, 0, m_frame.size.width, m_frame.size.height }))
                return;
            m_frame.steps.push_back(step);
            return;
        }
        // The CPU's own tables for the visible part, so that the weights and
        // their rounding are the same.
        const int32_t first_column = std::max(-rect.x, 0);
        // For a frame 800 wide and a rectangle at x = -100 with w = 1000, columns 100 to 900 are
        // visible, which makes 800 entries.
        const int32_t end_column = std::clamp(m_frame.size.width - rect.x, 0, rect.w);
        const int32_t first_row = std::max(-rect.y, 0);
        const int32_t end_row = std::clamp(m_frame.size.height - rect.y, 0, rect.h);
        if (first_column >= end_column || first_row >= end_row)
            return;
        step.view.stretched = 1;
        step.view.table_first = { first_column, first_row };
        step.view.table_size = { end_column - first_column, end_row - first_row };
        // All stretched steps share one array. Columns come first, then rows: with offset 0 and
        // 800 columns, the rows begin at entry 800.
        step.table_offset = uint32_t(m_frame.axis_entries.size());
        // Both axes use the same scratch vector, so the columns must be copied out before the rows
        // are worked out.
        fill_axis_table(m_axis, map_width, rect.w, first_column, end_column);
        for (const AxisEntry& entry : m_axis)
            m_frame.axis_entries.push_back(pack_axis_entry(entry.index, entry.weight));
        fill_axis_table(m_axis, map_height, rect.h, first_row, end_row);
        for (const AxisEntry& entry : m_axis)
            m_frame.axis_entries.push_back(pack_axis_entry(entry.index, entry.weight));
        m_frame.steps.push_back(step);
    }

    const DrawList& m_list;
    GpuFrameContext& m_context;
    GpuFrame& m_frame;
    std::string_view m_text;
    bool m_in_map = false;
    std::array<int32_t, 4> m_clip {};
    uint32_t m_picture = no_picture; // The picture the current command draws.
    // Scratch space kept between frames to save allocations; one per thread, so builders on
    // different threads do not share it.
    static thread_local std::vector<AxisEntry> m_axis;
};

thread_local std::vector<AxisEntry> Builder::m_axis;

} // namespace

// True when the rectangle exceeds the map on either axis or asks for stretching. A rectangle of
// exactly the map's size is never stretched, even when asked, since there is nothing to scale.
bool put_map_stretches(const command::PutMap& put)
{
    const Rect& rect = put.rect;
    return (rect.w > map_width || rect.h > map_height || put.stretch) && !(rect.w == map_width && rect.h == map_height);
}

// The frame can be reused: its lists are emptied first, while the sprite states in the context
// carry over. A size below 1 is raised to 1, so the frame is never empty.
void build_gpu_frame(const DrawList& list, GpuFrameContext& context, GpuFrame& frame)
{
    frame.size = { std::max(list.size.width, 1), std::max(list.size.height, 1) };
    frame.instances.clear();
    frame.steps.clear();
    frame.axis_entries.clear();
    frame.wanted_sprites.clear();
    Builder(list, context, frame).run();
}

// Rounds up to a power of two, so a slowly growing count seldom changes the result: 0 and 1 give
// 1, 5 gives 8, 8 stays 8.
size_t instance_capacity(size_t count)
{
    return count < 2 ? 1 : std::bit_ceil(count);
}

} // namespace qm::render::gpu
