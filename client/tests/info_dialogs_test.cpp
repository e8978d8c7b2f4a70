// The close warning, the information box and the update offer: their
// layouts and what their buttons do.

#include "client/dialogs/dialog_actions.h"
#include "client/dialogs/info_dialogs.h"
#include "client/tests/dialog_support.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

using testing::layout_buttons;
using testing::open_layout;
using testing::press_button;
using testing::screen_with_dialog;
using testing::widget_at;

TEST(InfoDialogs, CloseWarningButtonsStandRightToLeft)
{
    const DialogLayout layout = open_layout(screen_with_dialog(dialog::CloseWarning {}));
    EXPECT_EQ(layout.title, "Warning");
    const int32_t w = layout.width;
    const int32_t h = layout.height;
    const std::vector<std::pair<std::string_view, render::Rect>> expected {
        { "Cancel", { w - 56, h - 30, 43, 20 } },
        { "Logout", { w - 109, h - 30, 43, 20 } },
        { "Exit", { w - 162, h - 30, 43, 20 } },
    };
    EXPECT_EQ(layout_buttons(layout), expected);
    // Three lines of text, with the frame around them.
    const auto& text = widget_at<widget::Label>(layout, 0);
    EXPECT_EQ(std::count(text.text.begin(), text.text.end(), '\n'), 2);
    EXPECT_EQ(text.text.size(), 226u);
    EXPECT_EQ(layout.height, text.rect.h + 92);
    EXPECT_EQ(layout.width, std::max(text.rect.w + 36, 162));
    testing::expect_texts_fit(layout);
}

TEST(InfoDialogs, AboutBoxLinesCentredOnTheBox)
{
    const DialogLayout layout = open_layout(screen_with_dialog(dialog::About {}));
    EXPECT_EQ(layout.title, "Info");
    EXPECT_EQ(layout.width, 244);
    EXPECT_EQ(layout.height, 221);
    EXPECT_EQ(widget_at<widget::FrameBox>(layout, 0).rect, (render::Rect { 18, 32, 208, 129 }));
    const char* lines[] = { "", "Hello,", "funny you pressed", "the Info button.", "" };
    for (int i = 0; i < 5; ++i) {
        const auto& line = widget_at<widget::ClippedText>(layout, size_t(1 + i));
        EXPECT_EQ(line.text, lines[i]);
        EXPECT_EQ(line.x, 122);
        EXPECT_EQ(line.y, 32 + 9 + 14 * i);
        EXPECT_EQ(line.clip, (render::Rect { 27, 41, 190, 70 }));
        EXPECT_EQ(line.align, render::TextAlign::Centre);
    }
    const auto& site = widget_at<widget::Button>(layout, 7);
    EXPECT_EQ(site.label, product_site_host);
    EXPECT_EQ(site.rect, (render::Rect { 131, 132, 86, 20 }));
    EXPECT_EQ(site.piece, skin::wide_button);
    // The host is read whole on its button.
    EXPECT_LE(ink_width(dialog_button_font(testing::generated_assets()), site.label), site.rect.w - 6);
    EXPECT_EQ(widget_at<widget::ClippedText>(layout, 8).text, "Official Website");
    testing::expect_texts_fit(layout);
    // The site's button opens the front page, whose host it names.
    EXPECT_NE(built_in_product_pages().front_page.find(product_site_host), std::string::npos);
}

TEST(InfoDialogs, UpdateOfferTextsAndBar)
{
    struct Case {
        std::optional<uint64_t> progress;
        uint64_t size;
        std::string text;
        std::optional<std::pair<int32_t, int32_t>> bar; // Value and maximum.
    };
    const Case cases[] = {
        { std::nullopt, 12'345'678, "Version 2.1 is available (12.3 MB).\nUpdate now? The client starts again.", {} },
        { 0, 12'345'678, "Downloading version 2.1...\n0.0 of 12.3 MB", std::pair { 0, 12056 } },
        { 6'000'000, 12'345'678, "Downloading version 2.1...\n6.0 of 12.3 MB", std::pair { 5859, 12056 } },
        // More bytes than announced show no more than the whole.
        { 20'000'000, 12'345'678, "Downloading version 2.1...\n12.3 of 12.3 MB", std::pair { 12056, 12056 } },
        // A tiny update still has a bar that can fill.
        { 1000, 2047, "Downloading version 2.1...\n0.0 of 0.0 MB", std::pair { 0, 1 } },
        { 0, 0, "Downloading version 2.1...\n0.0 of 0.0 MB", std::pair { 0, 1 } },
        // A size past the bar's 32-bit range saturates.
        { 0, uint64_t(1) << 60, "Downloading version 2.1...\n0.0 of 1152921504606.8 MB",
            std::pair { 0, INT32_MAX } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DialogLayout layout = open_layout(screen_with_dialog(dialog::UpdateOffer { c.progress, "2.1", c.size }));
        EXPECT_EQ(layout.title, "Update");
        const auto& label = widget_at<widget::Label>(layout, 0);
        EXPECT_EQ(label.text, c.text);
        testing::expect_texts_fit(layout);
        if (c.bar) {
            const auto& bar = widget_at<widget::ProgressBar>(layout, 1);
            EXPECT_EQ(bar.value, c.bar->first);
            EXPECT_EQ(bar.maximum, c.bar->second);
            EXPECT_EQ(bar.rect, (render::Rect { 18, 32 + label.rect.h + 13, label.rect.w, 11 }));
            EXPECT_TRUE(layout_buttons(layout).empty());
            EXPECT_EQ(layout.height, label.rect.h + 24 + 92);
        } else {
            const auto buttons = layout_buttons(layout);
            ASSERT_EQ(buttons.size(), 2u);
            EXPECT_EQ(buttons[0].first, "Later");
            EXPECT_EQ(buttons[1].first, "Update");
            EXPECT_EQ(layout.height, label.rect.h + 92);
        }
    }
}

TEST(InfoDialogs, UpdatePressedTwiceStartsThenCloses)
{
    GameScreen screen = screen_with_dialog(dialog::UpdateOffer { std::nullopt, "2.1", 5'000'000 });
    press_button(screen, "Update");
    EXPECT_TRUE(screen.outbox.update_requested);
    ASSERT_TRUE(screen.dialogs.open);
    EXPECT_EQ(std::get<dialog::UpdateOffer>(*screen.dialogs.open).progress, 0u);
    // The download goes on and the dialog shows no button; a second
    // "Update" that comes all the same (a press already on its way) only
    // closes the dialog.
    screen.outbox.update_requested = false;
    testing::run_label_action(screen, "Update");
    EXPECT_FALSE(screen.dialogs.open);
    EXPECT_FALSE(screen.outbox.update_requested);
}

} // namespace
} // namespace qm::client
