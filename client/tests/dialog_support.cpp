/*
 * Sets up screens with an open dialog and drives that dialog through the same layout and action
 * code for every test. The open dialog lives in the screen; each helper builds its layout afresh
 * from the generated assets, so a layout is a snapshot that later changes to the screen do not
 * reach. Both action helpers check the label against the buttons of that snapshot before running
 * the action. The fit check measures texts with the dialog fonts against the rectangles in a
 * layout and draws nothing.
 */
#include "client/tests/dialog_support.h"

#include "client/input/dialog_input.h"
#include "render/font.h"

#include <algorithm>

namespace qm::client::testing {

GameScreen screen_with_dialog(Dialog dialog)
{
    GameScreen screen = new_game_screen(content::AppearanceTable {});
    open_dialog(screen.dialogs, std::move(dialog));
    return screen;
}

DialogLayout open_layout(const GameScreen& screen)
{
    return build_dialog(generated_assets(), screen.dialogs, dialog_scene(screen));
}

void press_button(GameScreen& screen, std::string_view label)
{
    ASSERT_TRUE(screen.dialogs.open.has_value());
    // A copy, not a reference: the action gets the screen to change, and replacing or closing the
    // open dialog would leave a reference into it dangling.
    const Dialog dialog = *screen.dialogs.open;
    const DialogLayout layout = open_layout(screen);
    // Only a button the player can see can be pressed: a label the layout
    // lacks (a button renamed on one side) fails here rather than falling
    // through to the action table's fallback.
    const auto buttons = layout_buttons(layout);
    // A fatal assertion only returns from this helper. The calling test runs on, so its later
    // expectations may fail as well.
    ASSERT_TRUE(std::ranges::any_of(buttons, [&](const auto& button) { return button.first == label; }))
        << "the dialog has no button \"" << label << "\"";
    dialog_action(screen, generated_assets(), layout, dialog, label);
}

void run_label_action(GameScreen& screen, std::string_view label)
{
    ASSERT_TRUE(screen.dialogs.open.has_value());
    const Dialog dialog = *screen.dialogs.open;
    const DialogLayout layout = open_layout(screen);
    const auto buttons = layout_buttons(layout);
    // The reverse check of press_button: a label that is on show is refused, so a test cannot skip
    // the visible path by mistake.
    ASSERT_TRUE(std::ranges::none_of(buttons, [&](const auto& button) { return button.first == label; }))
        << "the dialog shows \"" << label << "\": press it";
    dialog_action(screen, generated_assets(), layout, dialog, label);
}

// The labels are views that own no text, so keep the layout alive while the result is in use.
std::vector<std::pair<std::string_view, render::Rect>> layout_buttons(const DialogLayout& layout)
{
    std::vector<std::pair<std::string_view, render::Rect>> buttons;
    for (const DialogWidget& widget : layout.widgets)
        if (const auto* button = std::get_if<widget::Button>(&widget))
            buttons.emplace_back(button->label, button->rect);
    return buttons;
}

void expect_texts_fit(const DialogLayout& layout)
{
    const render::Font& font = dialog_font(generated_assets());
    const render::Font& button_font = dialog_button_font(generated_assets());
    // The title strip leaves 5 pixels either side, and 10 in height.
    EXPECT_LE(ink_width(font, layout.title), layout.width - 10) << layout.title;
    EXPECT_LE(font.tallest, 10);
    for (size_t i = 0; i < layout.widgets.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << layout.title << ", widget " << i);
        const DialogWidget& widget = layout.widgets[i];
        if (const auto* label = std::get_if<widget::Label>(&widget)) {
            size_t start = 0;
            int32_t lines = 0;
            // The test is <= so that empty text and a trailing line break each count a last, empty
            // line. With "a\nb" the starts are 0 and 2, then 4 ends the loop after two lines.
            while (start <= label->text.size()) {
                const size_t end = std::min(label->text.find('\n', start), label->text.size());
                const std::string_view line = std::string_view(label->text).substr(start, end - start);
                EXPECT_LE(ink_width(font, line), label->rect.w) << line;
                ++lines;
                start = end + 1;
            }
            // The last line needs only its tallest glyph, not a full line height. Two lines at
            // height 12 with glyphs of 10 need 22 pixels: 24 <= 22 + 12 - 10.
            EXPECT_LE(lines * font.line_height, label->rect.h + font.line_height - font.tallest) << label->text;
        } else if (const auto* button = std::get_if<widget::Button>(&widget))
            EXPECT_LE(ink_width(button_font, button->label), button->rect.w - 4) << button->label;
        else if (const auto* box = std::get_if<widget::CheckBox>(&widget))
            EXPECT_LE(24 + ink_width(font, box->label), box->rect.w) << box->label;
        else if (const auto* run = std::get_if<widget::ClippedText>(&widget)) {
            const int32_t width = ink_width(font, run->text);
            // For centred text x is the middle, otherwise the left edge. A width of 31 centred on
            // 100 spans 85 to 116.
            const int32_t left = run->align == render::TextAlign::Centre ? run->x - width / 2 : run->x;
            EXPECT_GE(left, run->clip.x) << run->text;
            EXPECT_LE(left + width, run->clip.x + run->clip.w) << run->text;
            // Empty text has no glyphs to cut off, so its height is not checked.
            if (!run->text.empty()) {
                EXPECT_GE(run->y, run->clip.y) << run->text;
                EXPECT_LE(run->y + font.tallest, run->clip.y + run->clip.h) << run->text;
            }
        }
    }
}

} // namespace qm::client::testing
