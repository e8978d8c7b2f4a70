#include "render/cpu_renderer.h"

#include "render/font.h"
#include "render/light.h"
#include "render/pixel_rules.h"
#include "render/scaling.h"
#include "types/panic.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

namespace qm::render {

const std::array<uint32_t, 133> outfit_palette { {
    0xffffff, 0xffd4bf, 0xffe9bf, 0xffffbf, 0xe9ffbf, 0xd4ffbf, 0xbfffbf, 0xbfffd4, 0xbfffe9, 0xbfffff, 0xbfe9ff, 0xbfd4ff, 0xbfbfff, 0xd4bfff, 0xe9bfff, 0xffbfff, 0xffbfe9, 0xffbfd4, 0xffbfbf,
    0xdadada, 0xbf9f8f, 0xbfaf8f, 0xbfbf8f, 0xafbf8f, 0x9fbf8f, 0x8fbf8f, 0x8fbf9f, 0x8fbfaf, 0x8fbfbf, 0x8fafbf, 0x8f9fbf, 0x8f8fbf, 0x9f8fbf, 0xaf8fbf, 0xbf8fbf, 0xbf8faf, 0xbf8f9f, 0xbf8f8f,
    0xb6b6b6, 0xbf7f5f, 0xbf9f5f, 0xbfbf5f, 0x9fbf5f, 0x7fbf5f, 0x5fbf5f, 0x5fbf7f, 0x5fbf9f, 0x5fbfbf, 0x5f9fbf, 0x5f7fbf, 0x5f5fbf, 0x7f5fbf, 0x9f5fbf, 0xbf5fbf, 0xbf5f9f, 0xbf5f7f, 0xbf5f5f,
    0x919191, 0xbf6a3f, 0xbf943f, 0xbfbf3f, 0x94bf3f, 0x6abf3f, 0x3fbf3f, 0x3fbf6a, 0x3fbf94, 0x3fbfbf, 0x3f94bf, 0x3f6abf, 0x3f3fbf, 0x6a3fbf, 0x943fbf, 0xbf3fbf, 0xbf3f94, 0xbf3f6a, 0xbf3f3f,
    0x6d6d6d, 0xff5500, 0xffaa00, 0xffff00, 0xa9ff00, 0x54ff00, 0x00ff00, 0x00ff55, 0x00ffaa, 0x00ffff, 0x00a9ff, 0x0055ff, 0x0000ff, 0x5400ff, 0xaa00ff, 0xfe00ff, 0xff00a9, 0xff0055, 0xff0000,
    0x484848, 0xbf3f00, 0xbf7f00, 0xbfbf00, 0x7fbf00, 0x3fbf00, 0x00bf00, 0x00bf3f, 0x00bf7f, 0x00bfbf, 0x007fbf, 0x003fbf, 0x0000bf, 0x3f00bf, 0x7f00bf, 0xbf00bf, 0xbf007f, 0xbf003f, 0xbf0000,
    0x242424, 0x7f2a00, 0x7f5500, 0x7f7f00, 0x547f00, 0x2a7f00, 0x007f00, 0x007f2a, 0x007f55, 0x007f7f, 0x00547f, 0x002a7f, 0x00007f, 0x2a007f, 0x55007f, 0x7f007f, 0x7f0054, 0x7f002a, 0x7f0000,
} };

Color outfit_color(uint8_t index)
{
    return index < outfit_palette.size() ? color_from_word(outfit_palette[index]) : Color {};
}

namespace {

// Bits [first, end) of a 32-bit row mask.
uint32_t column_bits(int32_t first, int32_t end)
{
    if (first >= end)
        return 0;
    const uint64_t ones = (uint64_t(1) << (end - first)) - 1;
    return uint32_t(ones << first);
}

// Copies 3..96 bytes with a few fixed-size moves that may overlap, which
// beats a call of memcpy for the short runs of sprite rows.
inline void copy_run(uint8_t* __restrict out, const uint8_t* __restrict in, size_t length)
{
    if (length >= 16) {
        size_t done = 0;
        for (; done + 16 <= length; done += 16)
            std::memcpy(out + done, in + done, 16);
        if (done < length)
            std::memcpy(out + length - 16, in + length - 16, 16);
    } else if (length >= 8) {
        std::memcpy(out, in, 8);
        std::memcpy(out + length - 8, in + length - 8, 8);
    } else if (length >= 4) {
        std::memcpy(out, in, 4);
        std::memcpy(out + length - 4, in + length - 4, 4);
    } else {
        std::memcpy(out, in, 3);
    }
}

// The part of a rectangle inside the target's clip.
ClipBox clipped(const DrawTarget& target, const Rect& rect)
{
    return { std::max(rect.x, target.clip.left), std::max(rect.y, target.clip.top),
        std::min(rect.x + rect.w, target.clip.right), std::min(rect.y + rect.h, target.clip.bottom) };
}

void fill_rect(const DrawTarget& target, const Rect& rect, Color color)
{
    const auto [left, top, right, bottom] = clipped(target, rect);
    if (left >= right || top >= bottom)
        return;
    // The first row is written pixel by pixel, the others are copies of it.
    uint8_t* first = target.surface.row(top) + size_t(left) * 3;
    const size_t length = size_t(right - left) * 3;
    for (size_t i = 0; i < length; i += 3) {
        first[i] = color.red;
        first[i + 1] = color.green;
        first[i + 2] = color.blue;
    }
    for (int32_t y = top + 1; y < bottom; ++y)
        std::memcpy(target.surface.row(y) + size_t(left) * 3, first, length);
}

void dim_rect(const DrawTarget& target, const Rect& rect, uint8_t amount)
{
    const auto [left, top, right, bottom] = clipped(target, rect);
    if (left >= right || top >= bottom)
        return;
    std::array<uint8_t, 256> table;
    for (uint32_t c = 0; c < 256; ++c)
        table[c] = dim_channel(uint8_t(c), amount);
    for (int32_t y = top; y < bottom; ++y) {
        uint8_t* pixel = target.surface.row(y) + size_t(left) * 3;
        for (int32_t i = 0; i < (right - left) * 3; ++i)
            pixel[i] = table[pixel[i]];
    }
}

void draw_skin_piece(const DrawTarget& target, const Image& skin, const command::SkinPiece& piece)
{
    // Columns and rows whose target lies in the clip and whose source lies
    // in the skin picture.
    const int32_t first_column = std::max({ 0, target.clip.left - piece.dst_x, -piece.src_x });
    const int32_t end_column = std::min({ piece.w, target.clip.right - piece.dst_x, skin.width - piece.src_x });
    const int32_t first_row = std::max({ 0, target.clip.top - piece.dst_y, -piece.src_y });
    const int32_t end_row = std::min({ piece.h, target.clip.bottom - piece.dst_y, skin.height - piece.src_y });
    if (first_column >= end_column || first_row >= end_row)
        return;
    for (int32_t r = first_row; r < end_row; ++r) {
        const int32_t source_y = piece.src_y + r;
        const int32_t source_begin = piece.src_x + first_column;
        const int32_t source_end = piece.src_x + end_column;
        uint8_t* out = target.surface.row(piece.dst_y + r) + size_t(piece.dst_x + first_column) * 3;
        const size_t source_index = size_t(source_y) * size_t(skin.width) + size_t(source_begin);
        if (skin.run_opaque(source_y, source_begin, source_end)) {
            std::memcpy(out, skin.rgb.data() + source_index * 3, size_t(end_column - first_column) * 3);
            continue;
        }
        // Copy the opaque stretches between transparent pixels as blocks;
        // pixel k is transparent where the count steps between k and k + 1.
        const uint32_t* counts
            = skin.transparent_count.data() + size_t(source_y) * size_t(skin.width + 1) + size_t(source_begin);
        const uint8_t* rgb = skin.rgb.data() + source_index * 3;
        const int32_t count = end_column - first_column;
        for (int32_t k = 0; k < count;) {
            if (counts[k + 1] != counts[k]) {
                ++k;
                continue;
            }
            int32_t end = k + 1;
            while (end < count && counts[end + 1] == counts[end])
                ++end;
            copy_run(out + size_t(k) * 3, rgb + size_t(k) * 3, size_t(end - k) * 3);
            k = end;
        }
    }
}

void draw_text(const DrawTarget& target, const Font& font, std::string_view text, const command::Text& run)
{
    int32_t pen = run.x;
    for (size_t offset = 0; offset < text.size();) {
        const char32_t c = next_char(text, offset);
        if (c != U' ' && c != U'\n') {
            if (const Glyph* glyph = glyph_for(font, c)) {
                for (const GlyphPixel& pixel : glyph->pixels) {
                    const int32_t x = pen + pixel.x;
                    const int32_t y = run.y + pixel.y;
                    if (x < target.clip.left || x >= target.clip.right || y < target.clip.top
                        || y >= target.clip.bottom)
                        continue;
                    uint8_t* out = target.surface.row(y) + size_t(x) * 3;
                    out[0] = tint_channel(pixel.red, run.color.red);
                    out[1] = tint_channel(pixel.red, run.color.green);
                    out[2] = tint_channel(pixel.red, run.color.blue);
                }
            }
        }
        pen += char_advance(font, c);
    }
}

void draw_picture(const DrawTarget& target, const content::Picture& picture, int32_t x, int32_t y)
{
    const int32_t first_column = std::max(target.clip.left - x, 0);
    const int32_t end_column = std::min(int32_t(picture.width), target.clip.right - x);
    const int32_t first_row = std::max(target.clip.top - y, 0);
    const int32_t end_row = std::min(int32_t(picture.height), target.clip.bottom - y);
    for (int32_t r = first_row; r < end_row; ++r) {
        const uint8_t* in = picture.pixels.data() + (size_t(r) * picture.width + size_t(first_column)) * 4;
        uint8_t* out = target.surface.row(y + r) + size_t(x + first_column) * 3;
        for (int32_t k = first_column; k < end_column; ++k, in += 4, out += 3)
            if (in[3] != 0)
                std::memcpy(out, in, 3);
    }
}

void draw_sprite(const DrawTarget& target, const Assets& assets, uint16_t id, int32_t x, int32_t y)
{
    if (const PreparedSprite* sprite = assets.sprites.prepared(id))
        cpu_blit_prepared_sprite(target, *sprite, x, y);
}

void draw_outfit(const DrawTarget& target, const Assets& assets, const command::Outfit& outfit)
{
    const std::span<const uint8_t> pixels = sprite_pixels(assets, outfit.sprite_id);
    if (pixels.empty())
        return;
    const std::span<const uint8_t> mask = outfit.mask ? sprite_pixels(assets, *outfit.mask) : std::span<const uint8_t> {};
    if (mask.empty()) {
        draw_sprite(target, assets, outfit.sprite_id, outfit.x, outfit.y);
        return;
    }
    std::array<uint8_t, sprite_bytes> coloured;
    std::copy(pixels.begin(), pixels.end(), coloured.begin());
    colorize(coloured, mask, outfit.colors);
    cpu_blit_sprite(target, coloured, outfit.x, outfit.y);
}

// How a map placement puts the map into the window.
enum class PutKind { Nothing, Copy, Stretch, Cut };

PutKind put_kind(const command::PutMap& put)
{
    const Rect& rect = put.rect;
    if (rect.w == map_width && rect.h == map_height)
        return PutKind::Copy;
    if (rect.w > map_width || rect.h > map_height || put.stretch)
        return rect.w > 0 && rect.h > 0 ? PutKind::Stretch : PutKind::Nothing;
    return PutKind::Cut;
}

// Copies a rectangle of the source to (x, y) as cpu_copy_rect does, but
// only into destination rows [first_row, end_row).
void copy_rect_in_rows(RgbSurface& destination, const RgbSurface& source, const Rect& source_rect, int32_t x,
    int32_t y, int32_t first_row, int32_t end_row)
{
    const int32_t top = std::max(y, first_row);
    const int32_t bottom = std::min(y + source_rect.h, end_row);
    if (top < bottom)
        cpu_copy_rect(destination, source, { source_rect.x, source_rect.y + (top - y), source_rect.w, bottom - top }, x,
            top);
}

// The map placement's share of window rows [first_row, end_row); a
// stretch draws from its plan, and `continues` when these rows follow the
// rows it last drew on these lines in the same pass.
void put_map_in_rows(RgbSurface& window, const RgbSurface& map, const command::PutMap& put, const StretchPlan* plan,
    StretchLines& lines, int32_t first_row, int32_t end_row, bool continues)
{
    const Rect& rect = put.rect;
    switch (put_kind(put)) {
    case PutKind::Nothing:
        return;
    case PutKind::Copy:
        copy_rect_in_rows(window, map, { 0, 0, map_width, map_height }, rect.x, rect.y, first_row, end_row);
        return;
    case PutKind::Stretch:
        QM_CHECK(plan);
        if (continues)
            continue_stretch_rows(*plan, lines, map, window, first_row, end_row);
        else
            stretch_rows(*plan, lines, map, window, first_row, end_row);
        return;
    case PutKind::Cut:
        copy_rect_in_rows(window, map, { (map_width - rect.w) / 2, (map_height - rect.h) / 2, rect.w, rect.h }, rect.x,
            rect.y, first_row, end_row);
        return;
    }
}

} // namespace

void cpu_blit_sprite(const DrawTarget& target, std::span<const uint8_t> sprite, int32_t x, int32_t y)
{
    QM_CHECK(sprite.size() == sprite_bytes);
    const int32_t first_column = std::max(target.clip.left - x, 0);
    const int32_t end_column = std::min(target.clip.right - x, 32);
    const int32_t first_row = std::max(target.clip.top - y, 0);
    const int32_t end_row = std::min(target.clip.bottom - y, 32);
    for (int32_t r = first_row; r < end_row; ++r) {
        const uint8_t* in = sprite.data() + (size_t(r) * 32 + size_t(first_column)) * 4;
        uint8_t* out = target.surface.row(y + r) + size_t(x + first_column) * 3;
        for (int32_t k = first_column; k < end_column; ++k, in += 4, out += 3)
            if (in[3] != 0)
                std::memcpy(out, in, 3);
    }
}

namespace {

// Copies the pixels of row `r` of a prepared sprite whose bits are set in
// `mask` into the row `out` of a surface, the sprite's left edge at x. Each
// run of drawn pixels goes as one block.
inline void copy_sprite_row(uint8_t* out, const PreparedSprite& sprite, int32_t r, int32_t x, uint32_t mask)
{
    const uint8_t* in = sprite.rgb.data() + size_t(r) * 96;
    while (mask != 0) {
        const int32_t start = std::countr_zero(mask);
        const int32_t length = std::countr_one(mask >> start);
        copy_run(out + ptrdiff_t(x + start) * 3, in + start * 3, size_t(length) * 3);
        mask &= ~column_bits(start, start + length);
    }
}

// The columns of a sprite at x that lie in the clip, as row-mask bits.
uint32_t visible_columns(const DrawTarget& target, int32_t x)
{
    return column_bits(std::max(target.clip.left - x, 0), std::min(target.clip.right - x, 32));
}

} // namespace

void cpu_blit_prepared_sprite(const DrawTarget& target, const PreparedSprite& sprite, int32_t x, int32_t y)
{
    const int32_t first_row = std::max(target.clip.top - y, 0);
    const int32_t end_row = std::min(target.clip.bottom - y, 32);
    const uint32_t visible = visible_columns(target, x);
    if (visible == 0)
        return;
    for (int32_t r = first_row; r < end_row; ++r)
        if (const uint32_t mask = sprite.row_mask[size_t(r)] & visible)
            copy_sprite_row(target.surface.row(y + r), sprite, r, x, mask);
}

void cpu_blit_prepared_sprite_uncovered(const DrawTarget& target, const PreparedSprite& sprite, int32_t x, int32_t y,
    CoverRows& cover)
{
    const int32_t first_row = std::max(target.clip.top - y, 0);
    const int32_t end_row = std::min(target.clip.bottom - y, 32);
    const uint32_t visible = visible_columns(target, x);
    if (visible == 0)
        return;
    // A visible sprite lies within (-32, width), so its columns sit at
    // places [x + 64, x + 96) of the rows' bits: within a word and the next.
    QM_CHECK(x > -32 && x < target.surface.width && target.surface.width <= cover.width);
    const int32_t place = x + 64;
    const size_t word = size_t(place >> 6);
    const int32_t shift = place & 63;
    for (int32_t r = first_row; r < end_row; ++r) {
        const uint32_t drawn = sprite.row_mask[size_t(r)] & visible;
        if (drawn == 0)
            continue;
        uint64_t* row_cover = cover.row(y + r) + word;
        const uint64_t low = uint64_t(drawn) << shift;
        const uint64_t high = shift == 0 ? 0 : uint64_t(drawn) >> (64 - shift);
        const uint64_t new_low = low & ~row_cover[0];
        const uint64_t new_high = high & ~row_cover[1];
        if ((new_low | new_high) == 0)
            continue;
        row_cover[0] |= low;
        row_cover[1] |= high;
        const uint32_t mask = uint32_t(new_low >> shift | (shift == 0 ? 0 : new_high << (64 - shift)));
        copy_sprite_row(target.surface.row(y + r), sprite, r, x, mask);
    }
}

void reset_cover(CoverRows& cover, int32_t width, int32_t first_row, int32_t end_row)
{
    cover.width = std::max(width, 0);
    cover.first_row = first_row;
    cover.words_per_row = size_t(cover.width + 63) / 64 + 2;
    cover.words.assign(cover.words_per_row * size_t(std::max(end_row - first_row, 0)), 0);
}

void cpu_copy_rect(RgbSurface& destination, const RgbSurface& source, const Rect& source_rect, int32_t x, int32_t y)
{
    // Keep to the source first, then to the destination.
    const Rect from = intersect(source_rect, { 0, 0, source.width, source.height });
    x += from.x - source_rect.x;
    y += from.y - source_rect.y;
    const int32_t first_column = std::max(-x, 0);
    const int32_t end_column = std::min(from.w, destination.width - x);
    const int32_t first_row = std::max(-y, 0);
    const int32_t end_row = std::min(from.h, destination.height - y);
    if (first_column >= end_column)
        return;
    for (int32_t r = first_row; r < end_row; ++r)
        std::memcpy(destination.row(y + r) + size_t(x + first_column) * 3,
            source.row(from.y + r) + size_t(from.x + first_column) * 3, size_t(end_column - first_column) * 3);
}

void colorize(std::span<uint8_t> sprite, std::span<const uint8_t> mask, const command::OutfitColors& colors)
{
    QM_CHECK(sprite.size() >= sprite_bytes && mask.size() >= sprite_bytes);
    const Color head = outfit_color(colors.head);
    const Color body = outfit_color(colors.body);
    const Color legs = outfit_color(colors.legs);
    const Color feet = outfit_color(colors.feet);
    for (size_t i = 0; i < 32 * 32; ++i) {
        const uint8_t* m = mask.data() + i * 4;
        if (m[3] == 0)
            continue;
        const int parts = (m[0] != 0 ? 4 : 0) | (m[1] != 0 ? 2 : 0) | (m[2] != 0 ? 1 : 0);
        const Color* color = parts == 6 ? &head : parts == 4 ? &body : parts == 2 ? &legs : parts == 1 ? &feet : nullptr;
        if (!color)
            continue;
        uint8_t* pixel = sprite.data() + i * 4;
        pixel[0] = tint_channel(pixel[0], color->red);
        pixel[1] = tint_channel(pixel[1], color->green);
        pixel[2] = tint_channel(pixel[2], color->blue);
    }
}

namespace {

// An overload set of lambdas, one for each alternative of a variant.
template<typename... Lambdas>
struct Handlers : Lambdas... {
    using Lambdas::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang 16,
// which builds the fuzz targets).
template<typename... Lambdas>
Handlers(Lambdas...) -> Handlers<Lambdas...>;

// Whether the list starts by filling the whole target, so that clearing it
// first would be overwritten anyway.
bool starts_with_full_fill(const DrawList& list)
{
    if (list.commands.empty())
        return false;
    const auto* fill = std::get_if<command::Fill>(&list.commands.front().kind);
    const Rect whole { 0, 0, list.size.width, list.size.height };
    return fill && intersect(fill->rect, whole) == whole && intersect(list.commands.front().clip, whole) == whole;
}

// The commands of a run that meet each band of rows, in their order, so
// that a band passes over only its own share of the map's thousands of
// sprites instead of looking at every command. The run is sorted in
// chunks of consecutive commands, on the pool when it is long; band k has
// a stretch of `stride` slots (the run's length), in which each chunk
// fills the slots from its first command's position on, so the chunks
// never write the same slots and a band reads its commands chunk after
// chunk, in the run's order. Kept per calling thread and reused, so a
// frame allocates nothing once they have grown.
struct BandLists {
    BandLayout layout;             // The bands, as the pool cuts them.
    BandLayout chunks;             // The run's commands as the sort cut them.
    size_t stride = 0;             // Slots per band in `indices`.
    std::vector<uint32_t> counts;  // Per chunk and band (band fastest), how many slots the chunk filled.
    std::vector<uint32_t> indices; // Positions in the run: band k's from k * stride on.
};

// The window's commands waiting for their pass: positions in the list, and
// a plan for each map placement among them that stretches.
struct WindowRun {
    std::vector<uint32_t> commands;
    std::vector<uint32_t> stretch_commands;     // The stretching placements' positions, in order.
    std::vector<StretchPlan> stretch_plans;     // Their plans, in the same order; kept, never shrunk.
    std::vector<StretchLines> lines;            // Per band of the pass.
    bool has_put = false;                       // A placement reads the map as it is now.
};

// A band's sprites that follow each other among its commands wait here to
// be drawn last first over a cover: the map's floors draw over each other
// many times, and this way each pixel is written once. One for each band of
// a pass, on cache lines of its own, as bands on other threads fill theirs.
struct alignas(64) SpriteRun {
    std::vector<const DrawCommand*> sprites;
    CoverRows cover;
};

// Kept on whole cache lines of its own: the other drawing threads read it
// while the thread that owns it writes its other thread-local state.
struct alignas(64) FrameScratch {
    BandLists map_bands;
    BandLists window_bands;
    WindowRun window;
    std::vector<SpriteRun> sprite_runs; // Per band of the pass being drawn; kept, never shrunk.
};

thread_local FrameScratch frame_scratch;

// Fewer sprites than this go in order: their cover would cost more than
// the writes it saves.
constexpr size_t covered_sprite_run = 8;

// The map's passes take one band a drawing thread: most of the map's
// sprites reach over a band's edge and are started again in the next band,
// and its bands are short, so smaller ones cost more than a slow thread
// holds the pass up.
constexpr int32_t map_bands_per_thread = 1;

// The rows of a piece of the window's last pass: drawn and converted while
// they are in a processor's second-level cache (32 rows of a 1920-pixel
// window take 180 kB).
constexpr int32_t window_piece_rows = 32;

// Calls `visit(position)` for each of the commands of the band holding
// `first_row`, in order. The lists are read once, before the band draws,
// so that a band on another thread does not go back to the calling
// thread's scratch for every command it draws.
template<typename Visit>
void for_each_band_command(const BandLists& lists, int32_t first_row, const Visit& visit)
{
    const size_t band = size_t(lists.layout.band_of(first_row));
    const size_t bands = size_t(lists.layout.count);
    const uint32_t* const slots = lists.indices.data() + band * lists.stride;
    const uint32_t* const counts = lists.counts.data() + band;
    const BandLayout chunks = lists.chunks;
    for (int32_t chunk = 0; chunk < chunks.count; ++chunk) {
        const uint32_t* position = slots + chunks.first_row(chunk);
        const uint32_t* const end = position + counts[size_t(chunk) * bands];
        for (; position != end; ++position)
            visit(*position);
    }
}

} // namespace

// The rows of a surface `height` rows tall that a command may change:
// darkness every row (whatever its clip, as long as that is not empty), a
// map placement its rectangle (it keeps to no clip), the rest the rows
// they cover within their clip: a sprite's or outfit's 32, a text's glyph
// cells, a picture's height, a fill's or skin piece's rectangle. So a band
// meets a name or a button only where it is drawn.
std::pair<int32_t, int32_t> command_rows(const DrawCommand& entry, int32_t height, const DrawList& list,
    const Assets& assets)
{
    // Rows [top, top + count) within [low, high), worked in 64 bits so that
    // no sum of the list's coordinates can overflow.
    const auto span_rows = [](int64_t top, int64_t count, int64_t low, int64_t high) {
        const int64_t first = std::max(top, low);
        const int64_t end = std::min(top + std::max<int64_t>(count, 0), high);
        return std::pair { int32_t(first), int32_t(std::max(first, end)) };
    };
    if (const auto* put = std::get_if<command::PutMap>(&entry.kind))
        return span_rows(put->rect.y, put->rect.h, 0, height);
    if (entry.clip.w <= 0 || entry.clip.h <= 0)
        return { 0, 0 };
    const int64_t top = std::max(entry.clip.y, 0);
    const int64_t bottom = std::min<int64_t>(int64_t(entry.clip.y) + entry.clip.h, height);
    if (top >= bottom)
        return { 0, 0 };
    return std::visit(Handlers {
                          [&](const command::Sprite& kind) { return span_rows(kind.y, 32, top, bottom); },
                          [&](const command::Outfit& kind) { return span_rows(kind.y, 32, top, bottom); },
                          [&](const command::Fill& kind) { return span_rows(kind.rect.y, kind.rect.h, top, bottom); },
                          [&](const command::Dim& kind) { return span_rows(kind.rect.y, kind.rect.h, top, bottom); },
                          [&](const command::SkinPiece& kind) { return span_rows(kind.dst_y, kind.h, top, bottom); },
                          [&](const command::Text& kind) {
                              // Every glyph pixel lies in its cell.
                              const Font& font = font_by_number(assets, kind.font);
                              return span_rows(kind.y, std::max<int64_t>(font.cell_height, font.tallest), top, bottom);
                          },
                          [&](const command::Picture& kind) {
                              QM_CHECK(kind.index < list.pictures.size());
                              return span_rows(kind.y, list.pictures[kind.index]->height, top, bottom);
                          },
                          [&](const command::Darkness&) { return std::pair { 0, height }; },
                          // Never in a band's run: the frame loop handles them.
                          [&](const command::Map&) { return std::pair { 0, 0 }; },
                          [&](const command::PutMap&) { return std::pair { 0, 0 }; },
                      },
        entry.kind);
}

namespace {

// Runs this long are sorted on the pool, a chunk on each thread: the
// map's thousands of sprites take tens of microseconds on one thread, the
// window's few hundred commands less than a pool call costs.
constexpr size_t parallel_sort_commands = 1024;
// The most bands a chunk sorted on the pool counts on its own stack.
constexpr size_t max_parallel_sort_bands = 64;

// Sorts commands [first, end) of a run into the bands, counting in
// `counts` (one per band).
template<typename CommandAt>
void sort_chunk(const CommandAt& command_at, size_t first, size_t end, BandLists& lists, uint32_t* counts,
    const DrawList& list, const Assets& assets)
{
    const BandLayout layout = lists.layout;
    const size_t stride = lists.stride;
    uint32_t* const slots = lists.indices.data() + first;
    for (size_t i = first; i < end; ++i) {
        const auto [top, bottom] = command_rows(command_at(i), layout.rows, list, assets);
        if (top >= bottom)
            continue;
        for (size_t band = size_t(layout.band_of(top)); band <= size_t(layout.band_of(bottom - 1)); ++band)
            slots[band * stride + counts[band]++] = uint32_t(i);
    }
}

// Sorts the run's `count` commands, `command_at(position)`, into the bands
// of `layout`.
template<typename CommandAt>
void sort_into_bands(size_t count, const CommandAt& command_at, const BandLayout& layout, const DrawList& list,
    const Assets& assets, DrawingPool& pool, BandLists& lists)
{
    const size_t bands = size_t(layout.count);
    const bool parallel = count >= parallel_sort_commands && bands <= max_parallel_sort_bands && pool.size() > 0;
    lists.layout = layout;
    lists.chunks = parallel ? pool.layout(int32_t(count))
                            : BandLayout { int32_t(count), count > 0 ? 1 : 0, std::max(int32_t(count), 1) };
    lists.stride = count;
    lists.counts.assign(size_t(lists.chunks.count) * bands, 0);
    // Grown, never shrunk: a frame's sort writes only the slots it fills.
    if (lists.indices.size() < count * bands)
        lists.indices.resize(count * bands);
    if (!parallel) {
        sort_chunk(command_at, 0, count, lists, lists.counts.data(), list, assets);
        return;
    }
    pool.run_rows(lists.chunks, [&](int32_t first, int32_t end) {
        // Counted on the stack and stored once: the chunks' counts lie side
        // by side.
        std::array<uint32_t, max_parallel_sort_bands> counts {};
        sort_chunk(command_at, size_t(first), size_t(end), lists, counts.data(), list, assets);
        const ptrdiff_t chunk = lists.chunks.band_of(first);
        std::copy_n(counts.begin(), bands, lists.counts.begin() + chunk * ptrdiff_t(bands));
    });
}

// The largest part of the window that one of the run's map placements
// writes every pixel of: a copy, a cut or a stretch writes its whole
// rectangle, opaque. The window pass need not clear it: whatever is drawn
// there before the placement, the placement covers.
Rect covered_by_placements(std::span<const DrawCommand> commands, std::span<const uint32_t> run, const RgbSurface& window)
{
    Rect largest {};
    for (const uint32_t position : run) {
        // A placement that draws nothing has no size here.
        const auto* put = std::get_if<command::PutMap>(&commands[position].kind);
        const Rect rect = put ? intersect(put->rect, { 0, 0, window.width, window.height }) : Rect {};
        if (int64_t(rect.w) * rect.h > int64_t(largest.w) * largest.h)
            largest = rect;
    }
    return largest;
}

// Clears rows [first_row, end_row) of the surface.
void clear_rows(RgbSurface& surface, int32_t first_row, int32_t end_row)
{
    if (first_row < end_row)
        std::memset(surface.row(first_row), 0, size_t(end_row - first_row) * size_t(surface.width) * 3);
}

// Clears rows [first_row, end_row) of the surface but for the rectangle.
void clear_rows_around(RgbSurface& surface, int32_t first_row, int32_t end_row, const Rect& keep)
{
    const size_t row_bytes = size_t(surface.width) * 3;
    const int32_t keep_top = std::clamp(keep.y, first_row, end_row);
    const int32_t keep_bottom = std::clamp(keep.y + keep.h, keep_top, end_row);
    clear_rows(surface, first_row, keep_top);
    for (int32_t y = keep_top; y < keep_bottom; ++y) {
        uint8_t* row = surface.row(y);
        std::memset(row, 0, size_t(keep.x) * 3);
        std::memset(row + size_t(keep.x + keep.w) * 3, 0, row_bytes - size_t(keep.x + keep.w) * 3);
    }
    clear_rows(surface, keep_bottom, end_row);
}

} // namespace

namespace {

// Where a frame's window goes when it is finished.
struct WindowBuffer {
    std::span<uint32_t> pixels;
    int32_t width = 0;
};

// Whether the list draws into the map picture or puts it anywhere.
bool uses_map(const DrawList& list)
{
    return std::ranges::any_of(list.commands, [](const DrawCommand& entry) {
        return std::holds_alternative<command::Map>(entry.kind) || std::holds_alternative<command::PutMap>(entry.kind);
    });
}

// With `damage`, only its rows are drawn, over pictures holding the frame
// it was found against; pictures that cannot hold it have the frame drawn
// whole.
void draw_frame(const DrawList& list, const Assets& assets, RgbSurface& window, std::optional<RgbSurface>& map,
    DrawingPool& pool, const WindowBuffer* buffer, const FrameDamage* damage = nullptr)
{
    FrameScratch& scratch = frame_scratch;
    if (damage
        && (window.width != list.size.width || window.height != list.size.height || window.pixels.empty()
            || (uses_map(list) && (!map || map->width != map_width || map->height != map_height))))
        damage = nullptr;
    // The rows of a band to draw: all of them, or those damaged.
    const RowSpan all_rows { 0, std::numeric_limits<int32_t>::max() };
    const RowSpan window_rows = damage ? damage->window : all_rows;
    const RowSpan map_rows = damage ? damage->map : all_rows;
    const auto within = [](RowSpan rows, int32_t& first_row, int32_t& end_row) {
        first_row = std::max(first_row, rows.first);
        end_row = std::min(end_row, rows.end);
        return first_row < end_row;
    };
    // A window of the right size is cleared band by band in the window's
    // first pass, while its rows are drawn anyway.
    bool window_clear_pending = false;
    if (starts_with_full_fill(list) && window.width == list.size.width && window.height == list.size.height)
        ; // Every pixel is written by the first command.
    else if (window.width == list.size.width && window.height == list.size.height && !window.pixels.empty())
        window_clear_pending = true;
    else
        reset_surface(window, list.size.width, list.size.height);
    bool in_map = false;
    bool map_ready = false;
    bool map_clear_pending = false; // The map keeps last frame's pixels until the first pass over it clears them.
    const auto prepare_map = [&] {
        if (map_ready)
            return;
        if (!map)
            map = make_surface(map_width, map_height);
        else if (map->width == map_width && map->height == map_height && !map->pixels.empty())
            map_clear_pending = true;
        else
            reset_surface(*map, map_width, map_height);
        map_ready = true;
    };
    const auto finish_map_clear = [&] {
        int32_t first_row = 0;
        int32_t end_row = map->height;
        if (map_clear_pending && within(map_rows, first_row, end_row))
            clear_rows(*map, first_row, end_row);
        map_clear_pending = false;
    };
    const std::string_view text(reinterpret_cast<const char*>(list.text.data()), list.text.size());
    // One command, within `rows` of its surface. Darkness covers the rows
    // whatever its clip, as long as the clip is not empty.
    const auto draw = [&](const DrawCommand& entry, RgbSurface& surface, int32_t first_row, int32_t end_row) {
        // A band meets only a few of the map's thousands of sprites: pass
        // the others over before any other work.
        const auto* sprite = std::get_if<command::Sprite>(&entry.kind);
        if (sprite && (sprite->y >= end_row || sprite->y + 32 <= first_row))
            return;
        DrawTarget target { surface, clip_box(entry.clip, surface.width, surface.height) };
        if (target.clip.empty())
            return;
        if (const auto* darkness = std::get_if<command::Darkness>(&entry.kind)) {
            if (darkness->light)
                darken_rows(surface, *darkness->light, darkness->scroll_x, darkness->scroll_y, first_row,
                    std::min({ end_row, surface.height, map_height }));
            return;
        }
        target.clip.top = std::max(target.clip.top, first_row);
        target.clip.bottom = std::min(target.clip.bottom, end_row);
        if (target.clip.empty())
            return;
        // Sprites are most of a frame's commands: drawn without the visit.
        if (sprite) {
            draw_sprite(target, assets, sprite->sprite_id, sprite->x, sprite->y);
            return;
        }
        // One handler for each kind and no catch-all, so that a new kind of
        // command does not compile until it is drawn here.
        std::visit(Handlers {
                       [&](const command::Fill& kind) { fill_rect(target, kind.rect, kind.color); },
                       [&](const command::Dim& kind) { dim_rect(target, kind.rect, kind.amount); },
                       [&](const command::SkinPiece& kind) { draw_skin_piece(target, assets.skin.image(), kind); },
                       [&](const command::Sprite& kind) { draw_sprite(target, assets, kind.sprite_id, kind.x, kind.y); },
                       [&](const command::Outfit& kind) { draw_outfit(target, assets, kind); },
                       [&](const command::Text& kind) {
                           QM_CHECK(kind.start <= kind.end && kind.end <= text.size());
                           draw_text(target, font_by_number(assets, kind.font), text.substr(kind.start, kind.end - kind.start), kind);
                       },
                       [&](const command::Picture& kind) {
                           QM_CHECK(kind.index < list.pictures.size());
                           draw_picture(target, *list.pictures[kind.index], kind.x, kind.y);
                       },
                       // Darkness is drawn above, before the band's clip; the
                       // map's begin, end and placement by the frame loop below,
                       // which never passes them here.
                       [](const command::Darkness&) {},
                       [](const command::Map&) { QM_PANIC("a map's begin or end reached the command drawing"); },
                       [](const command::PutMap&) { QM_PANIC("a map's placement reached the command drawing"); },
                   },
            entry.kind);
    };
    // A band's commands go through here: sprites wait in the band's run
    // until another kind of command, or the band's end, draws them.
    const auto draw_waiting_sprites = [&](SpriteRun& run, RgbSurface& surface, int32_t first_row, int32_t end_row) {
        if (run.sprites.size() < covered_sprite_run) {
            for (const DrawCommand* entry : run.sprites)
                draw(*entry, surface, first_row, end_row);
            run.sprites.clear();
            return;
        }
        // The cover holds only the rows the sprites reach.
        int64_t lowest = end_row;
        int64_t highest = first_row;
        for (const DrawCommand* entry : run.sprites) {
            const int64_t y = std::get<command::Sprite>(entry->kind).y;
            lowest = std::min(lowest, y);
            highest = std::max(highest, y + 32);
        }
        const int32_t top = int32_t(std::max<int64_t>(lowest, first_row));
        const int32_t bottom = int32_t(std::max<int64_t>(std::min<int64_t>(highest, end_row), top));
        reset_cover(run.cover, surface.width, top, bottom);
        for (auto it = run.sprites.rbegin(); it != run.sprites.rend(); ++it) {
            const DrawCommand& entry = **it;
            const auto& sprite = std::get<command::Sprite>(entry.kind);
            DrawTarget target { surface, clip_box(entry.clip, surface.width, surface.height) };
            target.clip.top = std::max(target.clip.top, top);
            target.clip.bottom = std::min(target.clip.bottom, bottom);
            if (target.clip.empty())
                continue;
            if (const PreparedSprite* prepared = assets.sprites.prepared(sprite.sprite_id))
                cpu_blit_prepared_sprite_uncovered(target, *prepared, sprite.x, sprite.y, run.cover);
        }
        run.sprites.clear();
    };
    const auto draw_in_band = [&](SpriteRun& run, const DrawCommand& entry, RgbSurface& surface, int32_t first_row,
                                  int32_t end_row) {
        if (std::holds_alternative<command::Sprite>(entry.kind)) {
            run.sprites.push_back(&entry);
            return;
        }
        draw_waiting_sprites(run, surface, first_row, end_row);
        draw(entry, surface, first_row, end_row);
    };
    // The window's commands wait and then go through the pool in one pass,
    // in bands of rows that each draw the commands meeting them, in order
    // (with the clearing first and the map placements among them): a pixel
    // sees the same commands in the same order as when they are drawn one
    // by one. They wait for as long as the map does not change under a
    // placement that reads it, so that a frame's window is one pass.
    WindowRun& run = scratch.window;
    run.commands.clear();
    run.stretch_commands.clear();
    run.has_put = false;
    const std::span<const DrawCommand> commands(list.commands);
    // The last pass also converts each band into the buffer once it is drawn.
    const auto draw_window = [&](const WindowBuffer* finished) {
        if (run.commands.empty() && !window_clear_pending) {
            int32_t first_row = 0;
            int32_t end_row = window.height;
            if (finished && !damage)
                copy_surface_to_buffer(window, finished->pixels, finished->width, pool);
            else if (finished && within(window_rows, first_row, end_row))
                copy_surface_rows_to_buffer(window, finished->pixels, finished->width, first_row, end_row);
            return;
        }
        const BandLayout layout = pool.layout(window.height);
        // The last pass draws each band in pieces and converts each piece
        // while its rows are still in this processor's cache (a whole band of
        // a large window is larger than the cache), so its commands are sorted
        // by piece; the others by band.
        const BandLayout sorted = finished
            ? BandLayout { window.height, (window.height + window_piece_rows - 1) / window_piece_rows, window_piece_rows }
            : layout;
        BandLists& lists = scratch.window_bands;
        sort_into_bands(run.commands.size(), [&](size_t k) -> const DrawCommand& { return commands[run.commands[k]]; },
            sorted, list, assets, pool, lists);
        for (size_t k = 0; k < run.stretch_commands.size(); ++k) {
            const Rect& rect = std::get<command::PutMap>(commands[run.stretch_commands[k]].kind).rect;
            plan_stretch(run.stretch_plans[k], *map, window, rect.x, rect.y, rect.w, rect.h);
        }
        if (run.lines.size() < size_t(layout.count))
            run.lines.resize(size_t(layout.count));
        if (scratch.sprite_runs.size() < size_t(layout.count))
            scratch.sprite_runs.resize(size_t(layout.count));
        const bool clear = window_clear_pending;
        const Rect covered = clear ? covered_by_placements(commands, run.commands, window) : Rect {};
        // One stretching placement among the commands continues its lines
        // from one piece of a band to the next, once it has drawn in the
        // band: the lines left from before are another frame's or band's.
        // With more, each piece of each placement makes its first lines anew.
        const bool one_stretch = run.stretch_commands.size() == 1;
        pool.run_rows(layout, [&](int32_t band_first, int32_t band_end) {
            const size_t band = size_t(layout.band_of(band_first));
            if (!within(window_rows, band_first, band_end))
                return;
            const std::span<const uint32_t> positions = run.commands;
            SpriteRun& sprites = scratch.sprite_runs[band];
            bool stretch_drawn = false;
            for (int32_t first_row = band_first; first_row < band_end;) {
                const int32_t piece = sorted.band_of(first_row);
                const int32_t end_row = std::min(sorted.first_row(piece + 1), band_end);
                if (clear)
                    clear_rows_around(window, first_row, end_row, covered);
                size_t stretches_seen = 0;
                for_each_band_command(lists, first_row, [&](uint32_t k) {
                    const uint32_t position = positions[k];
                    const DrawCommand& entry = commands[position];
                    if (const auto* put = std::get_if<command::PutMap>(&entry.kind)) {
                        draw_waiting_sprites(sprites, window, first_row, end_row);
                        const StretchPlan* plan = nullptr;
                        if (put_kind(*put) == PutKind::Stretch) {
                            while (run.stretch_commands[stretches_seen] != position)
                                ++stretches_seen;
                            plan = &run.stretch_plans[stretches_seen];
                        }
                        put_map_in_rows(window, *map, *put, plan, run.lines[band], first_row, end_row,
                            one_stretch && stretch_drawn);
                        stretch_drawn = stretch_drawn || plan != nullptr;
                        return;
                    }
                    draw_in_band(sprites, entry, window, first_row, end_row);
                });
                draw_waiting_sprites(sprites, window, first_row, end_row);
                if (finished)
                    copy_surface_rows_to_buffer(window, finished->pixels, finished->width, first_row, end_row);
                first_row = end_row;
            }
        });
        window_clear_pending = false;
        run.commands.clear();
        run.stretch_commands.clear();
        run.has_put = false;
    };
    // Before the map's pixels change, the placements waiting must have read it.
    const auto before_map_changes = [&] {
        if (run.has_put)
            draw_window(nullptr);
    };
    for (size_t i = 0; i < commands.size(); ++i) {
        const DrawCommand& entry = commands[i];
        if (const auto* begin = std::get_if<command::Map>(&entry.kind)) {
            in_map = begin->begin;
            if (!in_map)
                continue;
            before_map_changes();
            prepare_map();
            // Every command of the map changes each pixel on its own, so the
            // whole map goes through the pool once, in bands of rows that
            // each run the map's commands meeting them in order. A map that
            // puts itself somewhere goes the plain way below.
            size_t end = i + 1;
            while (end < commands.size() && !std::holds_alternative<command::Map>(commands[end].kind)
                && !std::holds_alternative<command::PutMap>(commands[end].kind))
                ++end;
            if (end < commands.size() && std::holds_alternative<command::PutMap>(commands[end].kind)) {
                finish_map_clear();
                continue;
            }
            const std::span<const DrawCommand> map_run = commands.subspan(i + 1, end - i - 1);
            const bool clear = map_clear_pending;
            map_clear_pending = false;
            RgbSurface& surface = *map;
            BandLists& lists = scratch.map_bands;
            const BandLayout layout = pool.layout(surface.height, map_bands_per_thread);
            sort_into_bands(map_run.size(), [&](size_t k) -> const DrawCommand& { return map_run[k]; }, layout, list,
                assets, pool, lists);
            if (scratch.sprite_runs.size() < size_t(layout.count))
                scratch.sprite_runs.resize(size_t(layout.count));
            pool.run_rows(layout, [&](int32_t first_row, int32_t end_row) {
                SpriteRun& sprites = scratch.sprite_runs[size_t(lists.layout.band_of(first_row))];
                if (!within(map_rows, first_row, end_row))
                    return;
                if (clear)
                    clear_rows(surface, first_row, end_row);
                const std::span<const DrawCommand> run_commands = map_run;
                for_each_band_command(lists, first_row,
                    [&](uint32_t k) { draw_in_band(sprites, run_commands[k], surface, first_row, end_row); });
                draw_waiting_sprites(sprites, surface, first_row, end_row);
            });
            i = end - 1; // The Map end, if any, comes next.
            continue;
        }
        if (const auto* put = std::get_if<command::PutMap>(&entry.kind)) {
            // After the frame's first placement these change nothing.
            prepare_map();
            finish_map_clear();
            run.commands.push_back(uint32_t(i));
            if (put_kind(*put) == PutKind::Stretch) {
                run.stretch_commands.push_back(uint32_t(i));
                if (run.stretch_plans.size() < run.stretch_commands.size())
                    run.stretch_plans.emplace_back();
            }
            run.has_put = true;
            continue;
        }
        if (!in_map) {
            run.commands.push_back(uint32_t(i));
            continue;
        }
        before_map_changes();
        RgbSurface& surface = *map;
        int32_t first_row = 0;
        int32_t end_row = surface.height;
        if (!within(map_rows, first_row, end_row))
            continue;
        if (const auto* darkness = std::get_if<command::Darkness>(&entry.kind)) {
            if (darkness->light && !clip_box(entry.clip, surface.width, surface.height).empty()) {
                if (damage)
                    darken_rows(surface, *darkness->light, darkness->scroll_x, darkness->scroll_y, first_row, end_row);
                else
                    darken(surface, *darkness->light, darkness->scroll_x, darkness->scroll_y, pool);
            }
            continue;
        }
        draw(entry, surface, first_row, end_row);
    }
    draw_window(buffer);
}

} // namespace

void cpu_draw_frame(const DrawList& list, const Assets& assets, RgbSurface& window, std::optional<RgbSurface>& map,
    DrawingPool& pool)
{
    draw_frame(list, assets, window, map, pool, nullptr);
}

void cpu_draw_frame_into_buffer(const DrawList& list, const Assets& assets, RgbSurface& window,
    std::optional<RgbSurface>& map, std::span<uint32_t> buffer, int32_t buffer_width, DrawingPool& pool)
{
    const WindowBuffer target { buffer, buffer_width };
    draw_frame(list, assets, window, map, pool, &target);
}

void cpu_redraw_frame(const DrawList& list, const Assets& assets, RgbSurface& window, std::optional<RgbSurface>& map,
    const FrameDamage& damage, DrawingPool& pool)
{
    draw_frame(list, assets, window, map, pool, nullptr, &damage);
}

void cpu_redraw_frame_into_buffer(const DrawList& list, const Assets& assets, RgbSurface& window,
    std::optional<RgbSurface>& map, const FrameDamage& damage, std::span<uint32_t> buffer, int32_t buffer_width,
    DrawingPool& pool)
{
    const WindowBuffer target { buffer, buffer_width };
    draw_frame(list, assets, window, map, pool, &target, &damage);
}

} // namespace qm::render
