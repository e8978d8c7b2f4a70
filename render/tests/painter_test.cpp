/*
 * Tests how drawing calls turn into commands in a draw list. A painter joins a list with an origin
 * and a clip: a push moves its position by the origin and appends a command that carries the clip,
 * while text, images and skin pieces out of the clip's reach are dropped. Characters and pictures
 * are stored beside the commands, which refer to them by range or index. The last tests put a
 * map's commands into a frame, by embedding a finished list or by drawing between a begin and an
 * end call, and require equal lists from both ways.
 */
#include "render/painter.h"

#include "render/tests/synthetic.h"

#include <gtest/gtest.h>

using namespace qm::render;
using namespace qm::render::testing;

namespace {

// Keeps the order of the commands but loses their clips, so a test that cares about a clip looks
// at the list itself. std::get throws on a command of another kind, which fails the test.
std::vector<command::SkinPiece> skin_commands(const DrawList& list)
{
    std::vector<command::SkinPiece> pieces;
    for (const DrawCommand& entry : list.commands)
        pieces.push_back(std::get<command::SkinPiece>(entry.kind));
    return pieces;
}

} // namespace

TEST(Painter, SubPainterNarrowsClipAndMovesOrigin)
{
    DrawList list = make_draw_list({ 200, 100 });
    Painter painter = make_painter(list, nullptr);
    EXPECT_EQ(painter.clip, (Rect { 0, 0, 200, 100 }));
    const Painter panel = sub_painter(painter, { 150, 80, 100, 40 });
    // The panel reaches to (250, 120) but the frame ends at (200, 100), leaving 50 x 20.
    EXPECT_EQ(panel.clip, (Rect { 150, 80, 50, 20 }));
    EXPECT_EQ(panel.origin, (Point { 150, 80 }));
    // The rectangle is in frame coordinates, not relative to the panel's origin: (0, 0, 10, 10)
    // misses the panel's clip and leaves it empty.
    const Painter outside = sub_painter(panel, { 0, 0, 10, 10 });
    EXPECT_EQ(outside.clip.w, 0);
    EXPECT_EQ(outside.clip.h, 0);

    // A copied painter still writes to the same list, as the size check below relies on.
    Painter inner = panel;
    push_fill(inner, { 1, 2, 3, 4 }, { 9, 8, 7 });
    ASSERT_EQ(list.commands.size(), 1u);
    // The fill is moved by the origin, (150 + 1, 80 + 2), and the command takes the painter's clip
    // along.
    EXPECT_EQ(list.commands[0], (DrawCommand { command::Fill { { 9, 8, 7 }, { 151, 82, 3, 4 } }, panel.clip }));
}

TEST(Painter, TextAlignmentAndCullTable)
{
    // Centring uses the drawn extent of 11, right alignment the full width of 12.
    const Font font = test_font(1); // "AA": text_width 12, drawn extent 11.
    const struct {
        int32_t x;
        int32_t y;
        TextAlign align;
        // When false, the text must be culled and drawn_x is not read.
        bool pushed;
        int32_t drawn_x;
    } cases[] = {
        { 150, 10, TextAlign::Left, true, 150 },
        { 150, 10, TextAlign::Centre, true, 145 },   // 150 - 11 / 2.
        { 150, 10, TextAlign::Right, true, 139 },    // 150 + 1 - 12.
        // The clip is x 100..199: a left edge under 16 past its right edge is kept.
        { 215, 10, TextAlign::Left, true, 215 },
        { 216, 10, TextAlign::Left, false, 0 },
        // The end (x + 12) under 32 before its left edge is kept.
        { 100 - 12 - 31, 10, TextAlign::Left, true, 57 },
        { 100 - 12 - 32, 10, TextAlign::Left, false, 0 },
        // Vertically: the clip is y 0..99; the box reaches 16 above and 32 below.
        { 120, -31, TextAlign::Left, true, 120 },
        { 120, -32, TextAlign::Left, false, 0 },
        { 120, 115, TextAlign::Left, true, 120 },
        { 120, 116, TextAlign::Left, false, 0 },
    };
    for (const auto& c : cases) {
        DrawList list = make_draw_list({ 300, 100 });
        Painter painter = make_painter(list, nullptr);
        // Setting the clip directly leaves the origin at (0, 0), so the table's positions are
        // frame positions.
        painter.clip = { 100, 0, 100, 100 };
        push_text(painter, font, "AA", c.x, c.y, { 1, 2, 3 }, c.align);
        ASSERT_EQ(list.commands.size(), c.pushed ? 1u : 0u) << c.x << "," << c.y;
        if (!c.pushed) {
            // Culled text must not leave its characters behind either.
            EXPECT_TRUE(list.text.empty());
            continue;
        }
        const auto& text = std::get<command::Text>(list.commands[0].kind);
        EXPECT_EQ(text.x, c.drawn_x);
        EXPECT_EQ(text.font, 1);
        EXPECT_EQ(text.color, (Color { 1, 2, 3 }));
        // start and end are a half-open range into the characters shared by the whole list.
        EXPECT_EQ(std::string(list.text.begin() + text.start, list.text.begin() + text.end), "AA");
    }
}

TEST(Painter, TextNeedsTextAndAClip)
{
    const Font font = test_font();
    DrawList list = make_draw_list({ 100, 100 });
    Painter painter = make_painter(list, nullptr);
    push_text(painter, font, "", 10, 10, {}, TextAlign::Left);
    // Zero width alone makes the clip empty; its height is still 100.
    painter.clip.w = 0;
    push_text(painter, font, "A", 10, 10, {}, TextAlign::Left);
    EXPECT_TRUE(list.commands.empty());

    // Origin applies after alignment; ranges follow one another.
    Painter moved = sub_painter(make_painter(list, nullptr), { 5, 6, 50, 50 });
    // Takes characters 0 to 2 of the list, so the next text has to start at 2.
    push_text(moved, font, "AB", 0, 0, {}, TextAlign::Left);
    push_text(moved, font, "A", 20, 0, {}, TextAlign::Right);
    ASSERT_EQ(list.commands.size(), 2u);
    const auto& second = std::get<command::Text>(list.commands[1].kind);
    // Origin 5, position 20, then plus 1 minus the width 6 for right alignment: 20.
    EXPECT_EQ(second.x, 5 + 20 + 1 - 6);
    EXPECT_EQ(second.y, 6);
    EXPECT_EQ(second.start, 2u);
    EXPECT_EQ(second.end, 3u);
}

TEST(Painter, TiledSkinPieceRowsAndColumns)
{
    // Piece 12 is 43 x 20 at (2, 138).
    const struct {
        int32_t w;
        int32_t h;
        // The phase is how far into the piece the first tile starts. Phase 40 of a 43 wide piece
        // leaves 3 columns for the first tile; a full 43 and a cut 4 follow to fill 50.
        int32_t phase_x;
        int32_t phase_y;
        // Each entry is the target position, the position in the skin, then the size.
        std::vector<command::SkinPiece> pieces;
    } cases[] = {
        { 43, 20, 5, 5, { { 10, 20, 2, 138, 43, 20 } } }, // Its own size: one command, phases ignored.
        { 43, 45, 0, 4, { { 10, 20, 2, 142, 43, 16 }, { 10, 36, 2, 138, 43, 20 }, { 10, 56, 2, 138, 43, 9 } } },
        { 50, 20, 40, 0, { { 10, 20, 42, 138, 3, 20 }, { 13, 20, 2, 138, 43, 20 }, { 56, 20, 2, 138, 4, 20 } } },
        { 0, 20, 0, 0, {} },
        { 43, -1, 0, 0, {} },
    };
    for (const auto& c : cases) {
        DrawList list = make_draw_list({ 300, 300 });
        Painter painter = make_painter(list, nullptr);
        painter.origin = { 4, 5 };
        // With the origin (4, 5) the cover starts at (10, 20), the first tile's position in the
        // table.
        push_skin_piece_tiled(painter, 12, 6, 15, c.w, c.h, c.phase_x, c.phase_y);
        const auto pieces = skin_commands(list);
        // Has to stop the test on a wrong count, since the loop indexes both lists by the same i.
        ASSERT_EQ(pieces.size(), c.pieces.size()) << c.w << "x" << c.h;
        for (size_t i = 0; i < pieces.size(); ++i)
            EXPECT_EQ(pieces[i], c.pieces[i]) << c.w << "x" << c.h << " tile " << i;
    }
}

TEST(Painter, TiledSkinPieceSkipsTilesOutsideTheClip)
{
    // Piece 8 is 96 x 1: a 3-row cover with the clip on the middle row only.
    DrawList list = make_draw_list({ 300, 300 });
    Painter painter = make_painter(list, nullptr);
    painter.clip = { 100, 11, 100, 1 };
    // The tiles start at x 0, 96 and 192. The first ends at 95, left of the clip, and rows 10 and
    // 12 miss it, so two of nine tiles remain.
    push_skin_piece_tiled(painter, 8, 0, 10, 250, 3, 0, 0);
    const auto pieces = skin_commands(list);
    ASSERT_EQ(pieces.size(), 2u);
    // A tile that touches the clip is kept whole: it still starts at 96 although the clip starts
    // at 100.
    EXPECT_EQ(pieces[0], (command::SkinPiece { 96, 11, 2, 197, 96, 1 }));
    EXPECT_EQ(pieces[1], (command::SkinPiece { 192, 11, 2, 197, 58, 1 }) );
    EXPECT_EQ(list.commands[0].clip, painter.clip);
}

TEST(Painter, SkinLayoutPlacesPiecesAndCulls)
{
    DrawList list = make_draw_list({ 100, 100 });
    Painter painter = make_painter(list, nullptr);
    painter.origin = { 10, 10 };
    // An entry is the piece, its position, its size and its phases; a size of 0 x 0 stands for the
    // piece's own size.
    const SkinPlacement layout[] = {
        { 0, 0, 0, 0, 0, 0, 0 },      // Piece 0: skipped.
        { 152, 0, 0, 0, 0, 0, 0 },    // Empty: nothing, at its own size...
        { 152, 0, 0, 30, 30, 0, 0 },  // ...or tiled.
        { 1, 5, 6, 0, 0, 0, 0 },      // 11 x 19 at its own size.
        { 1, 200, 0, 0, 0, 0, 0 },    // Outside the clip.
        { 8, -20, 0, 96, 1, 0, 0 },   // Tiled, though of its own size: one command.
    };
    // Origin, offset and entry position add up: the piece at (5, 6) lands at (10 + 1 + 5, 10 + 2 +
    // 6) = (16, 18).
    push_skin_pieces(painter, layout, 1, 2);
    const auto pieces = skin_commands(list);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], (command::SkinPiece { 16, 18, 290, 12, 11, 19 }));
    EXPECT_EQ(pieces[1], (command::SkinPiece { -9, 12, 2, 197, 96, 1 }));
}

TEST(Painter, ImagesAreKeptOnlyWhenVisible)
{
    DrawList list = make_draw_list({ 100, 100 });
    Painter painter = make_painter(list, nullptr);
    const auto picture = std::make_shared<const qm::content::Picture>(blank_picture(10, 10));
    push_image(painter, picture, -10, 0); // Touches no pixel.
    // One column and five rows of the 10 x 10 picture are still inside.
    push_image(painter, picture, -9, 95);
    // One reference here and one in the list: the culled push must not hold on to the picture.
    EXPECT_EQ(picture.use_count(), 2);
    ASSERT_EQ(list.commands.size(), 1u);
    EXPECT_EQ(std::get<command::Picture>(list.commands[0].kind), (command::Picture { 0, -9, 95 }));
}

TEST(Painter, EmbeddedMapListMovesRangesAndDropsItsMapCommands)
{
    const Font font = test_font();
    const auto picture = std::make_shared<const qm::content::Picture>(blank_picture(2, 2));
    DrawList frame = make_draw_list({ 800, 600 });
    Painter painter = make_painter(frame, nullptr);
    push_text(painter, font, "hello", 10, 10, {}, TextAlign::Left);
    push_image(painter, picture, 0, 0);

    DrawList map = make_draw_list({ 480, 352 });
    Painter map_painter = make_painter(map, nullptr);
    push_command(map_painter, command::Map { true });
    push_text(map_painter, font, "abcde", 0, 0, {}, TextAlign::Left);
    push_image(map_painter, picture, 1, 1);
    push_sprite(map_painter, 7, 32, 64);
    push_command(map_painter, command::Map { false });

    embed_map_list(painter, std::move(map));
    // Five, not seven: the map list's own two Map commands are replaced by the pair that embedding
    // adds.
    ASSERT_EQ(frame.commands.size(), 2u + 5u);
    EXPECT_EQ(frame.commands[2], (DrawCommand { command::Map { true }, { 0, 0, 480, 352 } }));
    // Five characters of "hello" come first, so the map's range 0 to 5 becomes 5 to 10.
    EXPECT_EQ(std::get<command::Text>(frame.commands[3].kind).start, 5u);
    EXPECT_EQ(std::get<command::Text>(frame.commands[3].kind).end, 10u);
    // The same picture pushed in both lists is stored twice, so the map's index 0 moves to 1.
    EXPECT_EQ(std::get<command::Picture>(frame.commands[4].kind).index, 1u);
    EXPECT_EQ(frame.commands[5], (DrawCommand { command::Sprite { 7, 32, 64 }, { 0, 0, 480, 352 } }));
    // The closing command has the frame's clip, while the map's own had 480 x 352.
    EXPECT_EQ(frame.commands[6], (DrawCommand { command::Map { false }, { 0, 0, 800, 600 } }));
    EXPECT_EQ(std::string(frame.text.begin(), frame.text.end()), "helloabcde");
    EXPECT_EQ(frame.pictures.size(), 2u);
}

TEST(Painter, MapDrawnInPlaceEqualsAnEmbeddedMapList)
{
    // A frame with text and a picture already in it, drawn into from a
    // sub-painter with an origin of its own, as the screen's view is.
    const Font font = test_font();
    const auto picture = std::make_shared<const qm::content::Picture>(blank_picture(2, 2));
    const auto start_frame = [&](DrawList& frame) {
        Painter painter = make_painter(frame, nullptr);
        push_text(painter, font, "hello", 10, 10, {}, TextAlign::Left);
        push_image(painter, picture, 0, 0);
        return sub_painter(painter, { 5, 7, 600, 400 });
    };
    // The map's coordinates start at its own corner. The sprite begins left of it and the outfit
    // right of its 480 columns, yet both are expected in the list.
    const auto draw_map = [&](Painter& map) {
        push_text(map, font, "abcde", 470, 340, {}, TextAlign::Left);
        push_image(map, picture, 1, 1);
        push_sprite(map, 7, -31, 64);
        push_outfit(map, 9, { 1, 2, 3, 4 }, 10, 500, 30);
        push_darkness(map, uniform_light({ 9, 8, 7 }), 3, -2);
    };

    DrawList embedded_frame = make_draw_list({ 800, 600 });
    Painter outer = start_frame(embedded_frame);
    DrawList map = make_draw_list({ 480, 352 });
    Painter map_painter = make_painter(map, nullptr);
    draw_map(map_painter);
    embed_map_list(outer, std::move(map));

    DrawList in_place_frame = make_draw_list({ 800, 600 });
    Painter frame_painter = start_frame(in_place_frame);
    // Drawing goes straight into the frame, so ranges and indexes need no shift; the map must not
    // inherit the frame painter's origin (5, 7), or the lists would differ.
    Painter in_place = begin_map_drawing(frame_painter);
    EXPECT_EQ(in_place.list, &in_place_frame);
    draw_map(in_place);
    end_map_drawing(frame_painter);

    EXPECT_EQ(in_place_frame, embedded_frame);
    EXPECT_EQ(in_place_frame.commands.size(), 2u + 7u);
    // The closing clip is the whole frame, not the sub-painter's 600 x 400.
    EXPECT_EQ(in_place_frame.commands.back(), (DrawCommand { command::Map { false }, { 0, 0, 800, 600 } }));
}
