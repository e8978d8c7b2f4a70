/*
 * Checks the login screen's menu places, background picture and notice box without opening a
 * window. Each test builds a screen through one helper, then either asks the layout functions for
 * rectangles or paints into a draw list and inspects the recorded commands. Expected text widths
 * come from the generated font, so the numbers written out are only margins, line heights and
 * button steps.
 */
#include "client/session/login_screen.h"

#include "client/screen/game_screen.h"
#include "client/tests/screen_support.h"
#include "render/draw_list.h"
#include "render/scaling.h"
#include "render/surface.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

const render::Assets& assets()
{
    return testing::generated_assets();
}

// Without a recordings folder set here, the menu starts from its five buttons; no value and an
// empty string are separate cases for the message.
GameScreen screen_with(std::optional<std::string> motd)
{
    GameScreen screen = new_game_screen(assets().appearances);
    screen.screen_active = false;
    screen.login.motd_text = std::move(motd);
    return screen;
}

// Takes off the spacing that text_width counts after the last character, giving the width of the
// visible text; empty text has no such spacing to remove, so it is 0 rather than negative.
int32_t width_of(std::string_view text)
{
    const render::Font& font = render::font_by_number(assets(), 0);
    return text.empty() ? 0 : render::text_width(font, text) - font.spacing;
}

TEST(LoginScreen, MenuKeepsItsLastButtonAndGrowsWithRecordings)
{
    GameScreen screen = screen_with(std::nullopt);
    const LoginMenuPlaces five = login_menu_places(screen, 730);
    ASSERT_EQ(five.count, 5u);
    EXPECT_EQ(five.items[4].code, 5);
    EXPECT_EQ(five.items[4].rect, (render::Rect { 75, 730 - 105, 86, 20 }));
    // Buttons stand 30 pixels apart: four steps above the last one's 730 - 105 gives 730 - 225.
    EXPECT_EQ(five.items[0].rect.y, 730 - 225);
    screen.recordings.folder = "/tmp/recordings";
    const LoginMenuPlaces six = login_menu_places(screen, 730);
    ASSERT_EQ(six.count, 6u);
    // The new entry goes in just before the last button, which keeps its place while the others
    // move up one step, so the first is now at 730 - 255.
    EXPECT_EQ(six.items[4].label, "Recordings");
    EXPECT_EQ(six.items[5].rect.y, 730 - 105);
    EXPECT_EQ(six.items[0].rect.y, 730 - 255);
}

// The background picture a login screen of that size draws.
render::SharedPicture drawn_background(const GameScreen& screen, int32_t width, int32_t height)
{
    render::DrawList list = render::make_draw_list({ width, height });
    render::Painter painter = render::make_painter(list, &assets());
    draw_login_screen(painter, screen, width, height);
    // The first picture command is taken as the background, so this holds only while the login
    // screen draws it before any other picture. Returning the shared picture keeps it alive after
    // the list is gone.
    for (const render::DrawCommand& command : list.commands)
        if (const auto* picture = std::get_if<render::command::Picture>(&command.kind))
            return list.pictures.at(picture->index);
    return nullptr;
}

TEST(LoginScreen, BackgroundIsStretchedBilinearlyOnceForEachWindowSize)
{
    const GameScreen screen = screen_with(std::nullopt);
    const render::RgbSurface& colours = *assets().background;
    ASSERT_GT(colours.width, 0);

    // Two sizes in a row show that a stretch kept from the first is not reused for the second.
    for (const auto& [width, height] : { std::pair { 700, 500 }, std::pair { 1012, 730 } }) {
        const render::SharedPicture picture = drawn_background(screen, width, height);
        ASSERT_TRUE(picture) << width;
        ASSERT_EQ(picture->width, uint32_t(width));
        ASSERT_EQ(picture->height, uint32_t(height));
        render::RgbSurface expected = render::make_surface(width, height);
        render::stretch_picture(colours, expected, 0, 0, width, height);
        size_t differing = 0;
        // The expected surface has three bytes a pixel and the drawn picture four, hence the
        // separate strides; the fourth byte must be 255, fully opaque.
        for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
            if (!std::equal(&expected.pixels[i * 3], &expected.pixels[i * 3 + 3], &picture->pixels[i * 4])
                || picture->pixels[i * 4 + 3] != 255)
                ++differing;
        EXPECT_EQ(differing, 0u) << width << " x " << height;
        // Drawn again at that size, the stretch is shared, not made again.
        EXPECT_EQ(drawn_background(screen, width, height), picture);
    }
}

TEST(LoginScreen, NoticeBoxFromTheMessageOfTheDay)
{
    // A missing message and an empty one both give no box at all.
    EXPECT_FALSE(login_notice_layout(assets(), screen_with(std::nullopt), 1012));
    EXPECT_FALSE(login_notice_layout(assets(), screen_with(""), 1012));

    const GameScreen screen = screen_with("Welcome to the island.\n\nNews at https://quillmere.org/news.");
    const auto layout = login_notice_layout(assets(), screen, 1012);
    ASSERT_TRUE(layout);
    // The blank line between the two paragraphs counts as a line of its own and takes its full
    // height.
    ASSERT_EQ(layout->lines.size(), 3u);
    EXPECT_EQ(layout->lines[1], "");
    const int32_t widest = std::max(width_of("Welcome to the island."), width_of("News at https://quillmere.org/news."));
    // The 8 is a margin of 4 on each side of the widest line; the height is three lines of 11 plus
    // 7, so 40.
    EXPECT_EQ(layout->w, widest + 8);
    EXPECT_EQ(layout->h, 11 * 3 + 7);
    EXPECT_EQ(layout->x, 1012 - layout->w - 2);
    EXPECT_EQ(layout->y, 2);

    // The full stop is not part of the link, its rectangle or its underline.
    const auto links = login_notice_links(assets(), screen, 1012);
    ASSERT_EQ(links.size(), 1u);
    // The link's left edge uses the full text_width of the words before it, since the spacing
    // after their last character does lie before the link. Its top is the box's 2, a margin of 3
    // and two lines of 11, so 27.
    EXPECT_EQ(links[0], (render::Rect { layout->x + 4 + render::text_width(render::font_by_number(assets(), 0), "News at "),
                            2 + 3 + 22, width_of("https://quillmere.org/news"), 11 }));
    EXPECT_EQ(login_notice_link_text(assets(), screen, 1012, 0), "https://quillmere.org/news");
    // An index past the last link gives no text instead of failing.
    EXPECT_EQ(login_notice_link_text(assets(), screen, 1012, 1), std::nullopt);

    render::DrawList list = render::make_draw_list({ 1012, 730 });
    render::Painter painter = render::make_painter(list, &assets());
    draw_login_notice(painter, screen, 1012);
    std::vector<render::command::Fill> fills;
    for (const render::DrawCommand& command : list.commands)
        if (const auto* fill = std::get_if<render::command::Fill>(&command.kind))
            fills.push_back(*fill);
    // The underline is the only fill the notice draws: one pixel high, in the last row of the
    // link's 11.
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, (render::Rect { links[0].x, links[0].y + 10, links[0].w, 1 }));
    EXPECT_EQ(fills[0].color, (render::Color { 112, 160, 255 }));
}

TEST(LoginScreen, WideNoticeStaysAtTheLeftEdgeAndCapitalSchemesAreNoLinks)
{
    const GameScreen screen = screen_with(std::string(300, 'W') + " HTTPS://no.example http:// x");
    const auto layout = login_notice_layout(assets(), screen, 640);
    ASSERT_TRUE(layout);
    // Right alignment would put the box at 640 - w - 2, which drops below 2 once it is wider than
    // 636; the left edge then wins and the box runs off to the right.
    EXPECT_EQ(layout->x, 2);
    const auto links = login_notice_links(assets(), screen, 640);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(login_notice_link_text(assets(), screen, 640, 0), "http://");
}

} // namespace
} // namespace qm::client
