/*
 * Checks how help text with tags in angle brackets becomes positioned runs, and how those runs
 * become a bubble with a size and a place. layout_help_text makes the text and picture runs.
 * help_texts takes an area's text, fixes the bubble's size from a first layout and keeps the runs
 * of a second one at the inner width. place_help_bubble then finds room beside the target. Many
 * expected positions are computed from the font's own measures, so they follow the generated
 * assets, but the bubble sizes are fixed numbers that depend on those assets.
 */
#include "client/tests/screen_support.h"
#include "client/ui/help_bubble.h"
#include "client/ui/help_text.h"
#include "client/ui/skin_names.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

using testing::generated_assets;

// Font 2 is what a run carries when no font tag has been given.
const render::Font& font2() { return help_font(generated_assets(), 2); }

// Takes one letter spacing off the measured width. The result is the distance from a run's x to
// the x of the run after it.
int32_t drawn(const render::Font& font, std::string_view text)
{
    return render::text_width(font, text) - font.spacing;
}

// A width of 0 means that lines are not wrapped.
std::vector<HelpRun> layout(std::string_view text, int32_t width = 0)
{
    return layout_help_text(generated_assets(), text, width);
}

// std::get throws when the run is a picture, so an unexpected picture fails the test instead of
// being read as text.
HelpTextRun text_run(const HelpRun& run)
{
    return std::get<HelpTextRun>(run);
}

TEST(HelpText, TitleColourNewLineAndGap)
{
    const auto runs = layout("<b>Congratulations!\n<br=7><n>Well done.");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(text_run(runs[0]), (HelpTextRun { "Congratulations!", 2, 0, 0, { 255, 128, 128 } }));
    // The line break moves down one line height and the br tag adds its 7 pixels to that. The n
    // tag ends the title colour.
    EXPECT_EQ(text_run(runs[1]), (HelpTextRun { "Well done.", 2, 0, font2().line_height + 7, { 224, 224, 224 } }));
}

TEST(HelpText, TagsAsTable)
{
    struct Case {
        std::string_view text;
        HelpTextRun last; // The last run.
    };
    const int32_t lh = font2().line_height;
    // Columns of the expected run are text, font, x, y and colour. Tag names ignore case. Numbers
    // too large act differently by tag: indent=300, hspace=300 and br=60 have no effect on the
    // position, red=300 wraps to 300 - 256 = 44, and font=9 stays 9 in the run. Colour numbers
    // count through six steps of 51 per channel: 40 = 1 * 36 + 0 * 6 + 4 gives 51, 0, 204. The
    // last row shows that an indent outlives a line break.
    const Case cases[] = {
        { "<INDENT=15>x", { "x", 2, 15, 0, { 224, 224, 224 } } },
        { "<indent=15>x", { "x", 2, 15, 0, { 224, 224, 224 } } },
        { "<indent=300>x", { "x", 2, 0, 0, { 224, 224, 224 } } },
        { "<hspace=20>x", { "x", 2, 20, 0, { 224, 224, 224 } } },
        { "<hspace=300>x", { "x", 2, 0, 0, { 224, 224, 224 } } },
        { "<br=60>x", { "x", 2, 0, 0, { 224, 224, 224 } } },
        { "<br=50>x", { "x", 2, 0, 50, { 224, 224, 224 } } },
        { "<br>x", { "x", 2, 0, 0, { 224, 224, 224 } } },
        { "<H>x", { "x", 2, 0, 0, { 224, 224, 0 } } },
        { "<color=215>x", { "x", 2, 0, 0, { 255, 255, 255 } } },
        { "<color=40>x", { "x", 2, 0, 0, { 51, 0, 204 } } },
        { "<red=300><green=7><blue=0>x", { "x", 2, 0, 0, { 44, 7, 0 } } },
        { "<font=3>x", { "x", 3, 0, 0, { 224, 224, 224 } } },
        { "<font=9>x", { "x", 9, 0, 0, { 224, 224, 224 } } },
        { "<indent=10>\nx", { "x", 2, 10, lh, { 224, 224, 224 } } },
    };
    for (const Case& c : cases) {
        const auto runs = layout(c.text);
        ASSERT_FALSE(runs.empty()) << c.text;
        EXPECT_EQ(text_run(runs.back()), c.last) << c.text;
    }
}

TEST(HelpText, MalformedTagsAreText)
{
    for (std::string_view text : { "<x>", "<b", "<br=>", "<font=a>", "a < b", "<>", "<b =1>", "<skin=1 >",
             "<\xc3\x84>", "<b><" }) {
        std::string shown;
        // The text may be split over several runs, so the pieces are joined before comparing.
        for (const HelpRun& run : layout(text))
            shown += text_run(run).text;
        // Only the last sample starts with a complete tag. That tag is consumed and the lone
        // bracket after it remains as text.
        const std::string expected = std::string_view(text).starts_with("<b>") ? "<" : std::string(text);
        EXPECT_EQ(shown, expected) << text;
    }
}

TEST(HelpText, FontNumbersPickFonts)
{
    const render::Assets& assets = generated_assets();
    // Addresses are compared, so it must be the very font in the assets. Numbers count from 1,
    // with 0 treated as 1, and a number beyond the list gives the last font.
    EXPECT_EQ(&help_font(assets, 0), &assets.fonts[0]);
    EXPECT_EQ(&help_font(assets, 1), &assets.fonts[0]);
    EXPECT_EQ(&help_font(assets, 3), &assets.fonts[2]);
    EXPECT_EQ(&help_font(assets, 200), &assets.fonts.back());
}

TEST(HelpText, RunsFollowEachOtherAndPictures)
{
    const auto runs = layout("ab<b>cd<skin=52>ef<skin=262>g");
    // Seven pieces, but five runs: the b tag only changes the colour, and skin=262 yields no
    // picture and takes no width, so "g" starts right where "ef" ends.
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(text_run(runs[0]).x, 0);
    EXPECT_EQ(text_run(runs[1]).x, drawn(font2(), "ab"));
    const auto picture = std::get<HelpPictureRun>(runs[2]);
    EXPECT_EQ(picture, (HelpPictureRun { 52, drawn(font2(), "ab") + drawn(font2(), "cd"), 0 }));
    EXPECT_EQ(text_run(runs[3]).x, picture.x + render::skin_pieces[52].w);
    EXPECT_EQ(text_run(runs[4]).x, text_run(runs[3]).x + drawn(font2(), "ef"));
}

TEST(HelpText, WrapsAtTheBlankAfterTheCrossingWord)
{
    // The limit falls inside "bbb". That word is still finished on its line, which therefore runs
    // past the limit, and the blank after it is dropped at the break.
    const int32_t limit = drawn(font2(), "aaa b");
    const auto runs = layout("aaa bbb ccc", limit);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(text_run(runs[0]).text, "aaa bbb");
    EXPECT_EQ(text_run(runs[1]), (HelpTextRun { "ccc", 2, 0, font2().line_height, { 224, 224, 224 } }));

    // Without a blank there is nowhere to break, so the text stays one run even at 10 pixels.
    const auto unbroken = layout("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 10);
    ASSERT_EQ(unbroken.size(), 1u);
    const auto no_limit = layout("aaa bbb ccc", 0);
    ASSERT_EQ(no_limit.size(), 1u);
    const auto indented = layout("<indent=12>aaa bbb ccc", limit);
    ASSERT_GE(indented.size(), 2u);
    // A wrapped line starts at the indent again, not at 0.
    EXPECT_EQ(text_run(indented[1]).x, 12);
}

TEST(HelpOverlay, EveryAreaHasATitledTextOfTheRightLength)
{
    const uint32_t areas[] = { 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 1000, 1001, 1002, 1100, 1101,
        1102, 1103, 1104, 1105, 1106, 1107, 1108, 1109, 1110, 1111, 1112 };
    for (uint32_t area : areas) {
        const std::string_view text = help_text_of(area);
        EXPECT_TRUE(text.starts_with("<B>")) << area;
        EXPECT_NE(text.find("<N>\n<br=5>"), std::string_view::npos) << area;
        EXPECT_GE(text.size(), 70u) << area;
        EXPECT_LE(text.size(), 1301u) << area;
        const auto bubble = help_texts(generated_assets(), area, { 10, 10, 20, 20 });
        ASSERT_TRUE(bubble) << area;
        // The widest bubble is cut to 322, the one side that is not 3 modulo 4.
        EXPECT_TRUE(bubble->width % 4 == 3 || bubble->width == 322) << area;
        EXPECT_EQ(bubble->height % 4, 3) << area;
        EXPECT_GE(bubble->width, 43);
        EXPECT_LE(bubble->width, 322);
        // Laid out once more at the bubble's inner width; the size stays the
        // one of the first layout.
        EXPECT_EQ(bubble->runs, layout_help_text(generated_assets(), text, bubble->width - 8)) << area;
        const render::Size extent = help_runs_extent(generated_assets(), bubble->runs);
        EXPECT_LE(extent.width, bubble->width - 8) << area; // No text is cut at the bubble's edges.
        EXPECT_LE(extent.height, bubble->height - 8) << area;
    }
    // An unknown area gives no bubble at all, and its text is empty.
    EXPECT_FALSE(help_texts(generated_assets(), 24, {}));
    EXPECT_TRUE(help_text_of(999).empty());
}

TEST(HelpOverlay, TheBubbleKeepsTheSizeOfTheFirstLayout)
{
    // The first layout, 314 pixels wide, decides the size: the smallest side
    // 3 modulo 4 holding it and 8 pixels more, at most 322 wide (area 10's
    // text is 307 x 128 there, 19's 304 x 83, 1100's 285 x 35). Laying the
    // text out again narrower neither widens nor lengthens the bubble.
    struct Case {
        uint32_t area;
        int32_t width;
        int32_t height;
    };
    // Worked through: area 10 needs 307 + 8 = 315 by 128 + 8 = 136, and the next heights that are
    // 3 modulo 4 lead to 139. Area 19 needs 312 by 91, which gives 315 by 91. Area 1100 needs 293
    // by 43, which gives 295 by 43.
    for (const Case& c : { Case { 10, 315, 139 }, Case { 19, 315, 91 }, Case { 1100, 295, 43 } }) {
        const auto bubble = help_texts(generated_assets(), c.area, { 10, 10, 20, 20 });
        ASSERT_TRUE(bubble) << c.area;
        EXPECT_EQ(bubble->width, c.width) << c.area;
        EXPECT_EQ(bubble->height, c.height) << c.area;
    }
}

TEST(HelpOverlay, PlacementCandidatesInOrder)
{
    struct Case {
        render::Rect target;
        int32_t pointer_x;
        render::Point expected;
    };
    // Each target rules out the places tried before the expected one. At x 20 the left side would
    // start at 20 - 103 - 3 = -86, so the bubble goes right, to 20 + 50 + 3 = 73. At y 520 a
    // top-aligned bubble would end at 623, below the 600 pixel screen, so it is aligned to the
    // bottom. In the last two rows the target fills the screen and only pointer_x differs, which
    // picks the corner.
    const Case cases[] = {
        { { 400, 100, 50, 50 }, 0, { 400 - 103 - 3, 100 } },    // left, top-aligned
        { { 20, 100, 50, 50 }, 0, { 73, 100 } },                // right, top-aligned
        { { 400, 520, 50, 50 }, 0, { 294, 570 - 103 } },        // left, bottom-aligned
        { { 0, 0, 800, 100 }, 0, { 3, 103 } },                  // below
        { { 0, 450, 800, 150 }, 0, { 3, 450 - 103 - 3 } },      // above
        { { 0, 0, 800, 600 }, 100, { 800 - 3 - 103, 3 } },      // corner away from the pointer
        { { 0, 0, 800, 600 }, 500, { 3, 3 } },
    };
    for (const Case& c : cases) {
        HelpBubble bubble;
        bubble.width = 103;
        bubble.height = 103;
        bubble.target = c.target;
        const render::Rect placed = place_help_bubble(bubble, 800, 600, c.pointer_x);
        EXPECT_EQ((render::Point { placed.x, placed.y }), c.expected)
            << c.target.x << "," << c.target.y << " " << c.target.w << "x" << c.target.h;
    }
}

TEST(HelpOverlay, NearTheLeftEdgeTheBubbleGoesRight)
{
    const auto bubble = help_texts(generated_assets(), 12, { 2, 200, 30, 30 });
    ASSERT_TRUE(bubble);
    // The bubble is at least 43 wide, so it cannot fit left of x 2.
    const render::Rect placed = place_help_bubble(*bubble, 1012, 730, 10);
    EXPECT_EQ(placed.x, 2 + 30 + 3);
    EXPECT_EQ(placed.y, 200);
}

} // namespace
} // namespace qm::client
