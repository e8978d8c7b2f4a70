/*
 * Checks how the lines of a console channel become text on the screen and how pointer positions
 * lead back to them. Lines are wrapped into pieces by measured glyph widths, and the pieces are
 * stacked upwards from the bottom of the rectangle. Drawing, hit tests, selection and copying all
 * count in these pieces. Expected positions are worked out from the font's own metrics, so the
 * tests hold no pixel sizes of glyphs.
 */
#include "client/console/console_layout.h"

#include "client/tests/screen_support.h"
#include "render/assets.h"
#include "render/font.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

const render::Assets& assets()
{
    return testing::generated_assets();
}

// Must be the same font that the layout code picks from the assets, because the tests compare its
// measurements with the positions that the layout returns.
const render::Font& font()
{
    return render::font_by_number(assets(), 4);
}

// Returns a copy, since the channel that owns the line ends with this function. The line is
// stamped 12:00 and has no speaker, so its text without the stamp is exactly the given text.
ChannelLine line_of(std::string_view text, LineKind kind = 1)
{
    Channel channel;
    push_channel_message(channel, kind, std::nullopt, text, 0, 12, 0);
    return channel.lines.front();
}

// The byte positions of a piece count from the start of the text with or without its stamp, so the
// same stamp choice has to go to both calls. With different choices each piece would be cut six
// bytes off.
std::vector<std::string> piece_texts(const ChannelLine& line, int32_t width, StampShown stamp = StampShown::No)
{
    const std::string_view text = channel_line_text(line, stamp);
    std::vector<std::string> out;
    for (const LinePiece& piece : wrap_channel_line(font(), line, width, stamp))
        out.emplace_back(text.substr(piece.first_byte, piece.byte_count));
    return out;
}

// Lines are pushed oldest first, so a line's place in the list is also its index in the channel.
Console console_with_lines(std::initializer_list<std::pair<LineKind, std::string_view>> lines)
{
    Console console = new_console(0);
    for (const auto& [kind, text] : lines)
        push_channel_message(console.channels[0], kind, std::nullopt, text, 0, 12, 0);
    return console;
}

TEST(ConsoleLayout, LongLinesWrapAtBlanksWithTheContinuationIndent)
{
    // Leaves room for the first three words and the blank after them, but not for "delta", so the
    // break falls at that blank. The blank itself ends up in no piece, as the check on the first
    // piece shows.
    const int32_t width = render::text_width(font(), "alpha beta gamma ") + 2;
    const ChannelLine talk = line_of("alpha beta gamma delta epsilon");
    const auto pieces = wrap_channel_line(font(), talk, width, StampShown::No);
    ASSERT_GE(pieces.size(), 2u);
    EXPECT_EQ(piece_texts(talk, width)[0], "alpha beta gamma");
    EXPECT_EQ(pieces[0].indent, 0);
    EXPECT_EQ(pieces[1].indent, 10);
    EXPECT_FALSE(pieces[0].ends_line);
    EXPECT_TRUE(pieces.back().ends_line);
    // Server texts wrap flush left.
    for (const LineKind kind : { 18, 19, 20, 21, 22 })
        EXPECT_EQ(wrap_channel_line(font(), line_of("alpha beta gamma delta epsilon", kind), width, StampShown::No)[1]
                      .indent,
            0)
            << int(kind);
    // Kind 23 lies just past the flush range of 18 to 22 and gets the indent of 10 again.
    EXPECT_EQ(wrap_channel_line(font(), line_of("alpha beta gamma delta epsilon", 23), width, StampShown::No)[1].indent,
        10);
}

TEST(ConsoleLayout, AWordWiderThanTheRectangleIsCut)
{
    // Exactly five glyphs wide. With no blank to break at, the twelve letters are cut at the
    // width, and since no piece can hold more than five, at least three pieces result.
    const int32_t width = render::text_width(font(), "aaaaa");
    const ChannelLine line = line_of("aaaaaaaaaaaa");
    const auto texts = piece_texts(line, width);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "aaaaa");
    std::string joined;
    for (const auto& text : texts)
        joined += text;
    // A cut inside a word drops nothing, unlike a break at a blank, so the pieces joined together
    // give the whole word back.
    EXPECT_EQ(joined, "aaaaaaaaaaaa");
    // Nothing fits at all: no pieces, no endless loop.
    EXPECT_TRUE(wrap_channel_line(font(), line, 0, StampShown::No).empty());
}

TEST(ConsoleLayout, LineFeedsEndPiecesAndTwoShowNoEmptyLine)
{
    const ChannelLine line = line_of("one\n\ntwo");
    const auto pieces = wrap_channel_line(font(), line, 400, StampShown::No);
    EXPECT_EQ(piece_texts(line, 400), (std::vector<std::string> { "one", "two" }));
    // Both pieces end a line although they come from one message: a line feed counts as an end
    // just like the end of the text. Copying relies on this flag to decide where to put a line
    // break.
    EXPECT_TRUE(pieces[0].ends_line);
    EXPECT_TRUE(pieces[1].ends_line);
}

TEST(ConsoleLayout, TimeStampsAreShownOnlyWhenAskedFor)
{
    const ChannelLine line = line_of("hello");
    EXPECT_EQ(piece_texts(line, 400, StampShown::No), (std::vector<std::string> { "hello" }));
    EXPECT_EQ(piece_texts(line, 400, StampShown::Yes), (std::vector<std::string> { "12:00 hello" }));
}

TEST(ConsoleLayout, ColoursByKind)
{
    struct Case {
        LineKind kind;
        render::Color colour;
    };
    // The last five kinds share one colour. Kind 200 stands for numbers without an entry of their
    // own, which fall back to that colour too.
    const Case cases[] = {
        { 1, { 240, 240, 0 } }, { 5, { 240, 240, 0 } }, { 8, { 240, 240, 0 } }, { 4, { 96, 248, 248 } },
        { 6, { 240, 240, 240 } }, { 21, { 240, 240, 240 } }, { 23, { 240, 240, 240 } }, { 12, { 240, 180, 0 } },
        { 16, { 255, 102, 0 } }, { 17, { 255, 102, 0 } }, { 22, { 0, 240, 0 } }, { 24, { 160, 160, 255 } },
        { 0, { 248, 96, 96 } }, { 9, { 248, 96, 96 } }, { 18, { 248, 96, 96 } }, { 25, { 248, 96, 96 } },
        { 200, { 248, 96, 96 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(console_line_colour(c.kind), c.colour) << int(c.kind);
}

TEST(ConsoleLayout, FewLinesSitAtTheBottom)
{
    const Console console = console_with_lines({ { 1, "first" }, { 22, "second" } });
    const render::Rect rect { 9, 26, 400, 100 };
    const ConsoleLayout layout = layout_console(assets(), console, rect);
    ASSERT_EQ(layout.lines.size(), 2u);
    const int32_t fitting = (100 - font().tallest) / font().line_height;
    // With only two lines the current bottom line is the last one, index 1, although that lies
    // below the lower bound.
    EXPECT_EQ(layout.range, (ScrollRange { fitting, 1, 1, fitting }));
    EXPECT_EQ(layout.lines[1].colour, render::Color(0, 240, 0));

    render::DrawList list = render::make_draw_list({ 800, 600 });
    render::Painter painter = render::make_painter(list, &assets());
    draw_console(painter, console, layout, rect);
    std::vector<int32_t> tops;
    for (const auto& command : list.commands)
        if (const auto* text = std::get_if<render::command::Text>(&command.kind)) {
            tops.push_back(text->y);
            EXPECT_EQ(command.clip, rect);
        }
    // Drawing runs from the newest line upwards, so the first text command is the one at the
    // bottom.
    EXPECT_EQ(tops, (std::vector<int32_t> { 26 + 100 - font().tallest, 26 + 100 - font().tallest - font().line_height }));
}

TEST(ConsoleLayout, ScrollingKeepsLineZeroAtTheTop)
{
    Console console = new_console(0);
    for (int i = 0; i < 30; ++i)
        push_channel_message(console.channels[0], 1, std::nullopt, std::to_string(i), 0, 0, 0);
    const render::Rect rect { 0, 0, 400, 100 };
    const int32_t fitting = (100 - font().tallest) / font().line_height;
    console.scroll = 0;
    EXPECT_EQ(layout_console(assets(), console, rect).range.current, fitting);
    console.scroll = 12;
    EXPECT_EQ(layout_console(assets(), console, rect).range.current, 12);
    console.scroll = 500;
    EXPECT_EQ(layout_console(assets(), console, rect).range.current, 29);
}

TEST(ConsoleLayout, CopyingJoinsWrappedPiecesAndBreaksBetweenLines)
{
    const int32_t width = render::text_width(font(), "alpha beta ") + 2;
    Console console = console_with_lines({ { 1, "alpha beta gamma" }, { 1, "next" } });
    // The selection functions take no rectangle as an argument, so the width for wrapping has to
    // be set here before they are called.
    console.text_rect = { 0, 0, width, 200 };
    select_all_console(console, assets());
    ASSERT_TRUE(console_has_selection(console, assets()));
    // The pieces are "alpha beta", "gamma" and "next". The first two belong to one line and are
    // joined with nothing between them, not even the blank lost at the break; only a piece that
    // ends its line is followed by a line feed.
    EXPECT_EQ(console_selection_text(console, assets()), "alpha betagamma\nnext");

    // A part of the middle: from inside the first piece to inside the last.
    console.selection = ConsoleSelection { { 2, 3 }, { 0, 6 } };
    // Points hold a piece index and a character. The anchor {2, 3} lies after the caret {0, 6},
    // and the text is still copied from top to bottom: "beta" from character 6, all of "gamma",
    // then "nex".
    EXPECT_EQ(console_selection_text(console, assets()), "betagamma\nnex");
    // Empty and invalid selections copy nothing.
    console.selection = ConsoleSelection { { 1, 2 }, { 1, 2 } };
    EXPECT_FALSE(console_has_selection(console, assets()));
    console.selection = ConsoleSelection { { 0, 0 }, { 9, 0 } };
    // There are only pieces 0 to 2, so a point in piece 9 makes the whole selection invalid; it is
    // not shortened to fit. The same goes for character 99 below.
    EXPECT_EQ(console_selection_text(console, assets()), std::nullopt);
    console.selection = ConsoleSelection { { 0, 0 }, { 0, 99 } };
    EXPECT_EQ(console_selection_text(console, assets()), std::nullopt);
}

TEST(ConsoleLayout, SelectAllOnAnEmptyChannelKeepsTheSelection)
{
    Console console = new_console(0);
    console.text_rect = { 0, 0, 300, 100 };
    console.selection = ConsoleSelection { { 1, 1 }, { 2, 2 } };
    select_all_console(console, assets());
    EXPECT_EQ(console.selection, (ConsoleSelection { { 1, 1 }, { 2, 2 } }));
}

TEST(ConsoleLayout, PointerToLineAndCharacter)
{
    const Console console = console_with_lines({ { 1, "zero" }, { 1, "one" }, { 1, "two" } });
    const render::Rect rect { 10, 20, 300, 100 };
    // The rectangle covers rows 20 to 119, so the bottom line starts one glyph height above 120.
    // Row 119 still hits it, while 120 is already outside.
    const int32_t bottom_top = 20 + 100 - font().tallest;
    const int32_t step = font().line_height;
    EXPECT_EQ(console_line_at(assets(), console, rect, bottom_top), 2u);
    EXPECT_EQ(console_line_at(assets(), console, rect, 119), 2u);
    EXPECT_EQ(console_line_at(assets(), console, rect, bottom_top - 1), 1u);
    EXPECT_EQ(console_line_at(assets(), console, rect, bottom_top - step), 1u);
    EXPECT_EQ(console_line_at(assets(), console, rect, bottom_top - 2 * step), 0u);
    EXPECT_EQ(console_line_at(assets(), console, rect, 21), 0u); // Above the lines: the oldest.
    EXPECT_EQ(console_line_at(assets(), console, rect, 19), std::nullopt);
    EXPECT_EQ(console_line_at(assets(), console, rect, 120), std::nullopt);

    const ConsoleLayout layout = layout_console(assets(), console, rect);
    const auto hit = [&](int32_t x, int32_t y) {
        return console_char_at(font(), layout.lines, layout.range.current, rect, x, y);
    };
    // A hit holds the line, the character and the length of that line, here 3 for "two".
    EXPECT_EQ(hit(10, bottom_top), (ConsoleCharHit { 2, 0, 3 }));
    EXPECT_EQ(hit(10 + render::text_width(font(), "tw"), bottom_top + 2), (ConsoleCharHit { 2, 2, 3 }));
    // Far to the right the character is held at the line's length, which is the position behind
    // its last glyph.
    EXPECT_EQ(hit(5000, bottom_top), (ConsoleCharHit { 2, 3, 3 }));
    EXPECT_EQ(hit(10, bottom_top - 1), (ConsoleCharHit { 1, 0, 3 }));
    // Above the text area: towards line 0, character 0.
    EXPECT_EQ(hit(200, -500), (ConsoleCharHit { 0, 0, 4 }));
    // With no lines there is nothing to hold the pointer to, so the result is empty even for a
    // point inside the range.
    EXPECT_FALSE(console_char_at(font(), {}, -1, rect, 0, 0));
}

TEST(ConsoleLayout, SelectionDragAndHighlight)
{
    Console console = console_with_lines({ { 1, "zero" }, { 1, "one" }, { 1, "two" } });
    const render::Rect rect { 0, 0, 300, 100 };
    console.text_rect = { 0, 0, 300, 100 };
    const int32_t bottom_top = 100 - font().tallest;
    const int32_t step = font().line_height;
    // Pressing sets the anchor at the start of "one", and dragging far right on the row below
    // moves only the caret.
    begin_console_selection(console, assets(), rect, 0, bottom_top - step);
    extend_console_selection(console, assets(), rect, 5000, bottom_top);
    ASSERT_TRUE(console.selection);
    EXPECT_EQ(console.selection->anchor, (ConsolePoint { 1, 0 }));
    EXPECT_EQ(console.selection->caret, (ConsolePoint { 2, 3 }));
    EXPECT_EQ(console_selection_text(console, assets()), "one\ntwo");
    console.selecting = false;
    // Once the selecting flag is off, further pointer moves must leave the caret where it was.
    extend_console_selection(console, assets(), rect, 0, bottom_top);
    EXPECT_EQ(console.selection->caret, (ConsolePoint { 2, 3 }));

    render::DrawList list = render::make_draw_list({ 800, 600 });
    render::Painter painter = render::make_painter(list, &assets());
    draw_console(painter, console, layout_console(assets(), console, rect), rect);
    std::vector<render::Rect> fills;
    for (const auto& command : list.commands)
        if (const auto* fill = std::get_if<render::command::Fill>(&command.kind)) {
            EXPECT_EQ(fill->color, render::Color(128, 128, 128));
            fills.push_back(fill->rect);
        }
    ASSERT_EQ(fills.size(), 2u);
    // Bottom line first: only glyph-high; the middle line reaches the next.
    EXPECT_EQ(fills[0], (render::Rect { 0, bottom_top, render::text_width(font(), "two") - font().spacing, font().tallest }));
    EXPECT_EQ(fills[1], (render::Rect { 0, bottom_top - step, render::text_width(font(), "one") - font().spacing, step }));
}

} // namespace
} // namespace qm::client
