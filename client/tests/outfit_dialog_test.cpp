#include "client/dialogs/outfit_dialog.h"

#include "client/dialogs/dialog_actions.h"
#include "client/screen/game_screen.h"
#include "client/tests/dialog_support.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

using testing::expect_texts_fit;
using testing::press_button;
using testing::widget_at;

using Options = std::vector<dialog::OutfitOption>;

// Outfit appearances by layer count: type n has the layers given at n.
std::vector<content::Appearance> outfits_with_layers(std::initializer_list<uint8_t> layers)
{
    std::vector<content::Appearance> table;
    for (const uint8_t count : layers) {
        content::Appearance appearance;
        appearance.layers = count;
        table.push_back(appearance);
    }
    return table;
}

const dialog::OutfitChoice& open_choice(const GameScreen& screen)
{
    return std::get<dialog::OutfitChoice>(*screen.dialogs.open);
}

TEST(OutfitDialog, AllowedAddonsByListAndLayers)
{
    // Types 0-4 with 0, 1, 2, 3 and 4 layers.
    const auto table = outfits_with_layers({ 0, 1, 2, 3, 4 });
    struct Case {
        uint16_t type;
        Options outfits;
        uint8_t allowed;
    };
    const Case cases[] = {
        { 1, { { "One layer", 3, 1 } }, 0 },  // only the outfit itself: no add-on shows
        { 0, { { "No layers", 3, 0 } }, 0 },  // no layers counts as one
        { 2, { { "Two layers", 3, 2 } }, 1 }, // one layer beyond the first: the first add-on
        { 3, { { "Three layers", 3, 3 } }, 3 },
        { 4, { { "Four layers", 7, 4 } }, 3 }, // never more than the two add-ons the dialog offers
        { 4, { { "Offers one", 2, 4 } }, 2 },  // the list entry's own choice is kept
        { 4, { { "Names none", std::nullopt, 4 } }, 0 },
        { 4, { { "Other type", 3, 3 } }, 0 }, // not in the list
        { 9, { { "Past the table", 3, 9 } }, 0 },
        { 3, { { "First", 1, 3 }, { "Second", 3, 3 } }, 1 }, // the first entry of the type counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(allowed_addons(table, c.type, c.outfits), c.allowed) << c.outfits.front().name;
}

TEST(OutfitDialog, NextAndPreviousOutfit)
{
    const Options consecutive { { "a", std::nullopt, 128 }, { "b", std::nullopt, 129 }, { "c", std::nullopt, 130 },
        { "far", std::nullopt, 140 } };
    const Options with_addons { { "a", 0, 128 }, { "b", std::nullopt, 136 }, { "c", 3, 140 } };
    struct Case {
        const Options* outfits;
        uint16_t current;
        uint16_t next;
        uint16_t previous;
    };
    const Options empty;
    const Case cases[] = {
        // Without add-ons "Next" runs through the consecutive types from the first entry.
        { &consecutive, 128, 129, 140 },
        { &consecutive, 130, 128, 129 },
        { &consecutive, 140, 128, 130 },
        { &consecutive, 5, 6, 140 },
        // With add-ons both step through the list, wrapping.
        { &with_addons, 128, 136, 140 },
        { &with_addons, 140, 128, 136 },
        { &with_addons, 77, 128, 140 },
        { &empty, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(next_outfit_type(c.current, *c.outfits), c.next) << c.current;
        EXPECT_EQ(previous_outfit_type(c.current, *c.outfits), c.previous) << c.current;
    }
}

TEST(OutfitDialog, PlainLayout)
{
    const dialog::OutfitChoice choice { { { "Citizen", std::nullopt, 1 } }, { { 10, 20, 30, 40 }, 1, 0 }, 2 };
    const DialogLayout layout = testing::open_layout(testing::screen_with_dialog(choice));
    EXPECT_EQ(layout.title, "Select Outfit");
    EXPECT_EQ(layout.width, 420);
    EXPECT_EQ(layout.height, 225);
    EXPECT_EQ(widget_at<widget::OutfitView>(layout, 0).rect, (render::Rect { 18, 32, 68, 68 }));
    EXPECT_EQ(widget_at<widget::OutfitView>(layout, 0).look, (OutfitPreviewLook { 1, { 10, 20, 30, 40 }, 0 }));
    const auto& next = widget_at<widget::Button>(layout, 1);
    EXPECT_EQ(next.label, "Next");
    EXPECT_EQ(next.rect, (render::Rect { 31, 104, 43, 20 }));
    // The chosen body part's button is held down.
    const std::array<std::string_view, 4> parts { "Head", "Body", "Legs", "Feet" };
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto& button = widget_at<widget::Button>(layout, 2 + i);
        EXPECT_EQ(button.label, parts[i]);
        EXPECT_EQ(button.rect, (render::Rect { 99, 32 + 24 * int32_t(i), 43, 20 }));
        EXPECT_EQ(button.piece, i == 2 ? 13u : 12u);
    }
    const auto& palette = widget_at<widget::ColourGrid>(layout, 6);
    EXPECT_EQ(palette.x, 155);
    EXPECT_EQ(palette.y, 32);
    EXPECT_EQ(palette.selected, 30);
    EXPECT_EQ(widget_at<widget::Label>(layout, 7).rect.y, 137);
    // No add-on boxes, no name, no "Prev": the label, then the frame's separator.
    EXPECT_TRUE(std::holds_alternative<widget::Separator>(layout.widgets.at(8)));
    EXPECT_TRUE(layout.disabled.empty());
}

TEST(OutfitDialog, ExtendedLayoutGreysWhatTheOutfitCannotWear)
{
    GameScreen screen = testing::screen_with_dialog(dialog::OutfitChoice {
        { { "Citizen", 3, 1 }, { "Hunter", 1, 2 } }, { { 1, 2, 3, 4 }, 1, 1 }, 0 });
    screen.dialogs.input = {};
    // The generated content's outfit 1 has two layers: only the first add-on shows.
    const DialogLayout layout = testing::open_layout(screen);
    EXPECT_EQ(layout.width, 420);
    EXPECT_EQ(layout.height, 265);
    EXPECT_EQ(widget_at<widget::Button>(layout, 1).rect, (render::Rect { 54, 104, 34, 20 }));
    EXPECT_EQ(widget_at<widget::Button>(layout, 1).piece, skin::small_button);
    EXPECT_EQ(widget_at<widget::Label>(layout, 7).rect.y, 177);
    const auto& first = widget_at<widget::CheckBox>(layout, 8);
    EXPECT_EQ(first.label, "Addon 1");
    EXPECT_EQ(first.rect, (render::Rect { 18, 128, 76, 22 }));
    EXPECT_TRUE(first.checked);
    EXPECT_FALSE(widget_at<widget::CheckBox>(layout, 9).checked);
    EXPECT_EQ(widget_at<widget::Label>(layout, 10).text, "Citizen");
    EXPECT_EQ(widget_at<widget::Label>(layout, 10).rect, (render::Rect { 99, 132, 303, 14 }));
    EXPECT_EQ(widget_at<widget::Button>(layout, 11).label, "Prev");
    EXPECT_EQ(widget_at<widget::Button>(layout, 11).rect, (render::Rect { 18, 104, 34, 20 }));
    EXPECT_EQ(layout.disabled, (std::set<uint64_t> { 9 }));

    // A look whose type is not listed has no name and wears nothing more.
    std::get<dialog::OutfitChoice>(*screen.dialogs.open).look.outfit_type = 3;
    const DialogLayout unlisted = testing::open_layout(screen);
    EXPECT_EQ(widget_at<widget::Label>(unlisted, 10).text, "");
    EXPECT_EQ(unlisted.disabled, (std::set<uint64_t> { 8, 9 }));
}

TEST(OutfitDialog, EveryTextIsShownWhole)
{
    expect_texts_fit(testing::open_layout(
        testing::screen_with_dialog(dialog::OutfitChoice { { { "Citizen", std::nullopt, 1 } }, {}, 0 })));
    expect_texts_fit(testing::open_layout(
        testing::screen_with_dialog(dialog::OutfitChoice { { { "Citizen of Fennholme", 3, 1 } }, { {}, 1, 0 }, 0 })));
}

TEST(OutfitDialog, ButtonsChangeTheOpenLookAndOkSendsIt)
{
    // Outfit 1 of the generated content may wear the first add-on, outfit 2 none.
    GameScreen screen = testing::screen_with_dialog(dialog::OutfitChoice {
        { { "Citizen", 3, 1 }, { "Hunter", 3, 2 } }, { { 1, 2, 3, 4 }, 1, 1 }, 0 });

    struct Step {
        std::string_view label;
        uint16_t type;
        uint8_t addons;
        size_t part;
        bool shown = true; // The dialog shows a button of that label.
    };
    const Step steps[] = {
        { "Legs", 1, 1, 2 },
        { "Next", 2, 0, 2 }, // the new outfit cannot wear the add-on: it is dropped
        { "Prev", 1, 0, 2 }, // and does not come back by itself
        { "Feet", 1, 0, 3 },
        { "Head", 1, 0, 0 },
        { "Help", 1, 0, 0, false }, // The dialog has no Help button: the label only keeps it open.
    };
    for (const Step& step : steps) {
        if (step.shown)
            press_button(screen, step.label);
        else
            testing::run_label_action(screen, step.label);
        ASSERT_TRUE(screen.dialogs.open) << step.label;
        const dialog::OutfitChoice& choice = open_choice(screen);
        EXPECT_EQ(choice.look.outfit_type, step.type) << step.label;
        EXPECT_EQ(choice.look.addons, step.addons) << step.label;
        EXPECT_EQ(choice.part, step.part) << step.label;
    }
    EXPECT_TRUE(screen.outbox.commands.empty());

    std::get<dialog::OutfitChoice>(*screen.dialogs.open).look.colours = { 5, 6, 7, 8 };
    press_button(screen, "Ok");
    EXPECT_FALSE(screen.dialogs.open);
    ASSERT_EQ(screen.outbox.commands.size(), 1u);
    EXPECT_EQ(screen.outbox.commands[0], protocol::ClientCommand(protocol::client::SetOutfit { { 1, 5, 6, 7, 8, 0 } }));

    GameScreen cancelled = testing::screen_with_dialog(dialog::OutfitChoice { { { "Citizen", 3, 1 } }, { { 1, 2, 3, 4 }, 1, 1 }, 0 });
    press_button(cancelled, "Cancel");
    EXPECT_FALSE(cancelled.dialogs.open);
    EXPECT_TRUE(cancelled.outbox.commands.empty());
}

} // namespace
} // namespace qm::client
