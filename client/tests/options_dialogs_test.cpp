// The options menu and pages: their layouts, what their buttons store, and
// what reaches the settings file.

#include "client/dialogs/dialog_actions.h"
#include "client/dialogs/options_dialogs.h"
#include "client/settings/settings_file.h"
#include "client/tests/dialog_support.h"
#include "content/tests/support.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

using testing::expect_texts_fit;
using testing::layout_buttons;
using testing::open_layout;
using testing::press_button;
using testing::screen_with_dialog;
using testing::widget_at;

// Each case opens a fresh screen on one page and reads its finished layout, so a page that gains
// or loses a row shows up here as a changed height. The texts are checked on that same layout,
// which means a longer wording can fail the test while the sizes still match.
TEST(OptionsDialogs, PageSizesAndTexts)
{
    struct Case {
        Dialog dialog;
        std::string_view title;
        int32_t width;
        int32_t height;
    };
    const Case cases[] = {
        { dialog::Options {}, "Options", 286, 294 },
        { dialog::GeneralOptions {}, "General Options", 236, 279 },
        { dialog::ConsoleOptions {}, "Console Options", 296, 254 },
        { dialog::NetworkOptions {}, "Network Options", 236, 114 },
        { dialog::HotkeyOptions {}, "Hotkey Options", 236, 344 },
        { dialog::GraphicsOptions {}, "Graphics Options", 376, 301 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const DialogLayout layout = open_layout(screen_with_dialog(c.dialog));
        EXPECT_EQ(layout.title, c.title);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        expect_texts_fit(layout);
    }
}

// A label follows each button, so the page buttons take even widget indices: General is 0 with its
// label at 1, Graphics 2 with its label at 3. The separator at 10 breaks the pattern and puts Motd
// at 11 with its label at 12. A widget inserted in the column shifts the index of every later one.
TEST(OptionsDialogs, MenuColumnIndices)
{
    const DialogLayout layout = open_layout(screen_with_dialog(dialog::Options {}));
    const std::pair<size_t, std::string_view> buttons[] = { { 0, "General" }, { 2, "Graphics" }, { 4, "Console" },
        { 6, "Network" }, { 8, "Hotkeys" }, { 11, "Motd" } };
    // Offsets below y 32. The rows are 33 apart up to Hotkeys at 132; the separator takes 165, and
    // Motd sits 17 below it at 182.
    const int32_t ys[] = { 0, 33, 66, 99, 132, 182 };
    for (size_t k = 0; k < std::size(buttons); ++k) {
        const auto& button = widget_at<widget::Button>(layout, buttons[k].first);
        EXPECT_EQ(button.label, buttons[k].second);
        EXPECT_EQ(button.rect, (render::Rect { 18, 32 + ys[k], 86, 20 }));
        // The labels start at x 117, which leaves 13 between them and the buttons' right edge at
        // 18 + 86 = 104.
        EXPECT_EQ(widget_at<widget::Label>(layout, buttons[k].first + 1).rect.x, 18 + 99);
    }
    EXPECT_EQ(widget_at<widget::Separator>(layout, 10), (widget::Separator { 18, 32 + 165, 250 }));
}

// Box 0 is classic control, 1 the walking keys, 3 the new hints and 4 the creature info; the two
// options set to false share 2 and 5. Later tests toggle boxes by these indices, so reordering the
// page means changing them too.
TEST(OptionsDialogs, GeneralPageShowsTheOptions)
{
    GameScreen screen = screen_with_dialog(dialog::GeneralOptions {});
    screen.settings.options.classic_control = true;
    // The walking-keys box shows whether a key map is present, so clearing the map is how it gets
    // unticked here.
    screen.key_map.reset();
    screen.settings.options.auto_chase_off = false;
    screen.settings.options.show_new_hints = true;
    screen.settings.options.creature_info = 1; // Bars only still counts as shown.
    screen.settings.options.textual_effects = false;
    const DialogLayout layout = open_layout(screen);
    const std::vector<bool> expected { true, false, false, true, true, false };
    // Comparing the whole list of states also fixes the number of boxes at six.
    EXPECT_EQ(check_box_states(layout.widgets), expected);
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(widget_at<widget::CheckBox>(layout, k).rect, (render::Rect { 18, 32 + 33 * int32_t(k), 200, 22 }));
}

// The slider runs from 10 to 241, and its last position means no limit, stored as 0. Until the
// slider is moved, the stored cap places it: 60 shows 60 and 0 shows 241. A moved slider wins over
// the stored cap and is clamped into the range, so 5 becomes 10, and 900 becomes 241 and is stored
// as 0.
TEST(OptionsDialogs, GraphicsFrameCapSliderAndText)
{
    struct Case {
        uint32_t cap;                       // Stored frame cap.
        std::optional<int32_t> slider;      // Where the player moved the slider.
        int32_t shown;                      // The slider's value.
        std::string_view text;
        uint32_t stored;                    // What "Ok" stores.
    };
    const Case cases[] = {
        { 0, {}, 241, "No limit", 0 },
        { 60, {}, 60, "60 fps", 60 },
        { 60, 10, 10, "10 fps", 10 },
        { 60, 5, 10, "10 fps", 10 },
        { 60, 240, 240, "240 fps", 240 },
        { 60, 241, 241, "No limit", 0 },
        { 60, 900, 241, "No limit", 0 },
    };
    for (const Case& c : cases) {
        // The trace shows -1 for a slider that was not moved, a value outside the slider's range.
        SCOPED_TRACE(::testing::Message() << c.cap << " " << c.slider.value_or(-1));
        GameScreen screen = screen_with_dialog(dialog::GraphicsOptions {});
        screen.graphics.frame_cap = c.cap;
        // An entry in scroll_values counts as a move by the player. It has to stay absent for the
        // other cases, or the layout would not fall back on the stored cap.
        if (c.slider)
            screen.dialogs.input.scroll_values[graphics_cap_widget] = *c.slider;
        const DialogLayout layout = open_layout(screen);
        const auto& slider = widget_at<widget::Slider>(layout, graphics_cap_widget);
        EXPECT_EQ(slider.rect, (render::Rect { 18 + 66, 32 + 62, 274, 12 }));
        EXPECT_EQ(slider.range, (ScrollRange { 10, 241, c.shown, 10 }));
        EXPECT_EQ(widget_at<widget::ClippedText>(layout, 6).text, c.text);
        // "Ok" works from the same raw input as the layout, so the clamping must hold on this path
        // too; otherwise 900 would end up as the stored cap.
        press_button(screen, "Ok");
        EXPECT_EQ(screen.graphics.frame_cap, c.stored);
    }
}

// Row 0 stands for no fixed scale, and rows 1 to 4 for 1.0, 1.5, 2.0 and 3.0. The selection is
// derived from the stored scale until the player picks a row, and from then on the pick decides
// both what is shown and what is stored.
TEST(OptionsDialogs, GraphicsScaleRowFollowsTheScaleUntilChosen)
{
    struct Case {
        std::optional<double> scale;
        // Being optional, this tells a pick of row 0 from no pick at all: with 2.5 stored, picking
        // row 0 clears the scale, while no pick leaves it at 2.5.
        std::optional<uint64_t> picked;
        std::optional<uint64_t> shown;
        std::optional<double> stored;
    };
    const Case cases[] = {
        { std::nullopt, {}, 0, std::nullopt },
        { 1.0, {}, 1, 1.0 },
        { 1.5, {}, 2, 1.5 },
        { 2.0, {}, 3, 2.0 },
        { 3.0, {}, 4, 3.0 },
        { 2.5, {}, std::nullopt, 2.5 }, // No row stands for it, and "Ok" keeps it.
        { 2.5, 0, 0, std::nullopt },
        { std::nullopt, 4, 4, 3.0 },
    };
    for (const Case& c : cases) {
        // In the trace -1 means no stored scale and 9 means no pick, since the rows end at 4.
        SCOPED_TRACE(::testing::Message() << c.scale.value_or(-1) << " " << c.picked.value_or(9));
        GameScreen screen = screen_with_dialog(dialog::GraphicsOptions {});
        screen.graphics.scale = c.scale;
        screen.dialogs.input.selection = c.picked;
        const DialogLayout layout = open_layout(screen);
        const auto& list = widget_at<widget::ListBox>(layout, graphics_scale_widget);
        EXPECT_EQ(list.selection, c.shown);
        EXPECT_EQ(list.rows.size(), 5u);
        // What gets stored follows the pick, not the row on display. With 2.5 and no pick the list
        // shows nothing selected, and treating that as row 0 would wipe the stored scale.
        press_button(screen, "Ok");
        EXPECT_EQ(screen.graphics.scale, c.stored);
    }
}

// Widgets 1, 2 and 3 are the CPU, Integrated and Discrete buttons, and a button is disabled when
// its renderer is missing from the offered ones. With Discrete alone on offer, that gives { 1, 2
// }.
TEST(OptionsDialogs, RendererButtonsFollowTheAvailableRenderers)
{
    struct Case {
        std::vector<RendererChoice> available;
        std::set<uint64_t> disabled;
    };
    using enum RendererChoice;
    const Case cases[] = {
        { { Cpu }, { 2, 3 } },
        { { Cpu, Integrated }, { 3 } },
        { { Cpu, Integrated, Discrete }, {} },
        { { Discrete }, { 1, 2 } },
    };
    for (const Case& c : cases) {
        GameScreen screen = screen_with_dialog(dialog::GraphicsOptions {});
        screen.dialogs.offered_renderers = c.available;
        // Discrete is stored in every case, also in the first two where its button is disabled, so
        // being greyed and being shown as chosen are checked independently of each other.
        screen.graphics.renderer = RendererChoice::Discrete;
        const DialogLayout layout = open_layout(screen);
        EXPECT_EQ(layout.disabled, c.disabled);
        // The stored choice shows even where it cannot be used now.
        EXPECT_EQ(widget_at<widget::Button>(layout, 3).piece, 19u);
        EXPECT_EQ(widget_at<widget::Button>(layout, 1).piece, skin::wide_button);
    }
    // A choice made in the dialog shows in place of the stored one.
    GameScreen screen = screen_with_dialog(dialog::GraphicsOptions {});
    // A renderer button marks a choice and must not close the dialog. The assertion after it stops
    // the test if it does, because the lines below need an open dialog to lay out.
    press_button(screen, "CPU");
    ASSERT_TRUE(screen.dialogs.open);
    const DialogLayout layout = open_layout(screen);
    EXPECT_EQ(widget_at<widget::Button>(layout, 1).piece, 19u);
    EXPECT_EQ(widget_at<widget::Button>(layout, 3).piece, skin::wide_button);
}

// The vsync box has two states but the present mode has three. A box left alone keeps the mode, so
// Unlimited and Mailbox both survive "Ok". Ticking it gives Vsync, and unticking it gives Mailbox
// rather than Unlimited.
TEST(OptionsDialogs, GraphicsOkStoresTheBoxesAndRenderer)
{
    struct Case {
        PresentMode before;
        bool vsync_toggled;
        PresentMode after;
    };
    const Case cases[] = {
        { PresentMode::Vsync, false, PresentMode::Vsync },
        { PresentMode::Vsync, true, PresentMode::Mailbox },
        { PresentMode::Unlimited, false, PresentMode::Unlimited },
        { PresentMode::Mailbox, false, PresentMode::Mailbox },
        { PresentMode::Unlimited, true, PresentMode::Vsync },
    };
    for (const Case& c : cases) {
        GameScreen screen = screen_with_dialog(dialog::GraphicsOptions {});
        screen.graphics.present_mode = c.before;
        // The toggled set holds boxes flipped from their stored state, not boxes that are ticked.
        // Inserting 8, the vsync box, therefore unticks it when the mode is Vsync and ticks it
        // when the mode is Unlimited.
        if (c.vsync_toggled)
            screen.dialogs.input.toggled.insert(8);
        // These two boxes are flipped in every case, so the filter, connection info and frame rate
        // checks below must hold whatever the present mode is.
        screen.dialogs.input.toggled.insert(11);
        screen.dialogs.input.toggled.insert(13);
        // Pressed after the boxes were flipped, this also shows that the flips outlast a renderer
        // choice. If the press cleared them, the second case would end at Vsync instead of
        // Mailbox.
        press_button(screen, "Integrated");
        press_button(screen, "Ok");
        EXPECT_FALSE(screen.dialogs.open);
        EXPECT_EQ(screen.graphics.present_mode, c.after);
        EXPECT_EQ(screen.graphics.renderer, RendererChoice::Integrated);
        EXPECT_EQ(screen.graphics.filter, ScaleFilter::Nearest);
        EXPECT_FALSE(screen.graphics.connection_info);
        EXPECT_TRUE(screen.graphics.framerate);
    }
}

// One screen goes through both hotkey pages, and each block starts from the input the one before
// it left, so their order matters. Both pages have their heading at index 0 and the text field at
// 3. Index 7 is the hint on the plain page but the "Record Key" button on the walking-keys page,
// where the key's name follows at 8.
TEST(OptionsDialogs, HotkeyPagesRowsAndGreying)
{
    GameScreen screen = screen_with_dialog(dialog::HotkeyOptions {});
    // Row 0 gets a text and a set flag while row 5 stays empty; the blocks below rely on that
    // contrast.
    screen.settings.options.hotkeys[0] = { "hello", true };
    screen.settings.options.wasd_hotkeys[1] = { "exura", false };
    screen.settings.options.wasd_hotkey_keys[1] = 'Q';

    // The plain page without a selection: the F-key hint, nothing greyed.
    DialogLayout layout = open_layout(screen);
    EXPECT_EQ(widget_at<widget::Label>(layout, 0).text, "Available hotkeys:");
    const auto& list = widget_at<widget::ListBox>(layout, 1);
    // Row 0 is read next, so a wrong row count has to stop the test here.
    ASSERT_EQ(list.rows.size(), HOTKEY_COUNT);
    EXPECT_EQ(list.rows[0], (ListRow { "F1: hello", true }));
    EXPECT_TRUE(list.active);
    EXPECT_EQ(widget_at<widget::Label>(layout, 7).text, "F1 to F12, with Shift or Control.");
    EXPECT_EQ(widget_at<widget::Label>(layout, 7).rect.y, 32 + 235);
    EXPECT_TRUE(layout.disabled.empty());
    EXPECT_FALSE(widget_at<widget::TextInput>(layout, 3).focused);

    // A selected empty hotkey greys its send box, which shows unchecked.
    screen.dialogs.input.selection = 5;
    screen.dialogs.input.toggled.insert(hotkey_send_widget);
    layout = open_layout(screen);
    EXPECT_EQ(layout.disabled, (std::set<uint64_t> { hotkey_send_widget }));
    EXPECT_FALSE(widget_at<widget::CheckBox>(layout, hotkey_send_widget).checked);
    EXPECT_TRUE(widget_at<widget::TextInput>(layout, 3).focused);

    // The selected hotkey's own flag shows, whatever was toggled.
    screen.dialogs.input.selection = 0;
    layout = open_layout(screen);
    EXPECT_TRUE(widget_at<widget::CheckBox>(layout, hotkey_send_widget).checked);
    EXPECT_EQ(widget_at<widget::TextInput>(layout, 3).field.text, "hello");

    // The walking-keys page opens at its first row, nothing carried over.
    screen.dialogs.input.field_states[3].text = "typed";
    press_button(screen, "WASD Mode");
    EXPECT_EQ(screen.dialogs.input.hotkey_page, 1);
    EXPECT_EQ(screen.dialogs.input.selection, 0u);
    EXPECT_TRUE(screen.dialogs.input.field_states.empty());
    layout = open_layout(screen);
    EXPECT_EQ(widget_at<widget::Label>(layout, 0).text, "Hotkeys in WASD mode:");
    EXPECT_EQ(widget_at<widget::Button>(layout, 6).piece, 19u);
    EXPECT_EQ(widget_at<widget::Button>(layout, 5).piece, skin::wide_button);
    EXPECT_EQ(widget_at<widget::Button>(layout, 7).label, "Record Key");
    // Of the walking-keys rows only row 1 was given a key above, so row 0 has none to name.
    EXPECT_EQ(widget_at<widget::Label>(layout, 8).text, "No key");
    screen.dialogs.input.selection = 1;
    EXPECT_EQ(widget_at<widget::Label>(open_layout(screen), 8).text, key_combo_text('Q'));
    press_button(screen, "Record Key");
    EXPECT_TRUE(screen.dialogs.input.record_key);
    layout = open_layout(screen);
    EXPECT_EQ(widget_at<widget::Label>(layout, 8).text, "Press a key...");
    EXPECT_EQ(widget_at<widget::Button>(layout, 7).piece, 19u);
    // Row 1 is still selected, which on the plain page was enough to focus the field. While a key
    // is awaited the field must give up the focus, or the key could be typed into it.
    EXPECT_FALSE(widget_at<widget::TextInput>(layout, 3).focused);

    // Without a selection the key cannot be recorded and no key is named.
    screen.dialogs.input.record_key = false;
    screen.dialogs.input.selection.reset();
    layout = open_layout(screen);
    // This asks for the one index rather than comparing the whole set, so other widgets may be
    // greyed here as well.
    EXPECT_TRUE(layout.disabled.contains(7));
    EXPECT_EQ(widget_at<widget::Label>(layout, 8).text, "");
}

// The menu comes back behind every page, so closing a page returns to it.
TEST(DialogActions, OptionsMenu)
{
    // "Motd" leads to a message box instead of an options page, which is why the loop treats that
    // kind separately.
    const std::pair<std::string_view, DialogKind> pages[] = {
        { "General", DialogKind::GeneralOptions },
        { "Graphics", DialogKind::GraphicsOptions },
        { "Console", DialogKind::ConsoleOptions },
        { "Network", DialogKind::NetworkOptions },
        { "Hotkeys", DialogKind::HotkeyOptions },
        { "Motd", DialogKind::MessageBox },
    };
    for (const auto& [label, kind] : pages) {
        SCOPED_TRACE(label);
        GameScreen screen = screen_with_dialog(dialog::Options {});
        press_button(screen, label);
        ASSERT_TRUE(screen.dialogs.open);
        EXPECT_EQ(dialog_kind(*screen.dialogs.open), kind);
        // The menu waits in the queue while the page is open. Exactly one entry is expected, since
        // a second would leave another dialog to close after the menu.
        ASSERT_EQ(screen.dialogs.queue.size(), 1u);
        EXPECT_EQ(dialog_kind(screen.dialogs.queue.front()), DialogKind::Options);
        if (kind == DialogKind::MessageBox) {
            EXPECT_EQ(*screen.dialogs.open, motd_box());
        }
        // The message of the day has only its "Ok".
        press_button(screen, kind == DialogKind::MessageBox ? "Ok" : "Cancel");
        ASSERT_TRUE(screen.dialogs.open);
        EXPECT_EQ(dialog_kind(*screen.dialogs.open), DialogKind::Options);
    }
    // Nothing is queued behind the menu itself, so its "Ok" leaves no dialog open.
    GameScreen screen = screen_with_dialog(dialog::Options {});
    press_button(screen, "Ok");
    EXPECT_FALSE(screen.dialogs.open);
}

// A toggle flips a box rather than setting it, so the values expected after "Ok" are the opposites
// of what the screen held before. Each block builds its own screen to keep one page's input away
// from the next.
TEST(DialogActions, OptionPagesStoreTheirBoxes)
{
    {
        GameScreen screen = screen_with_dialog(dialog::GeneralOptions {});
        // With no key map the walking-keys box starts unticked, so flipping it is a tick and must
        // produce the map that wasd_key_map() gives.
        screen.key_map.reset();
        for (const uint64_t box : { 0, 1, 2, 3, 4, 5 })
            screen.dialogs.input.toggled.insert(box);
        press_button(screen, "Ok");
        EXPECT_FALSE(screen.dialogs.open);
        EXPECT_TRUE(screen.settings.options.classic_control);
        ASSERT_TRUE(screen.key_map);
        EXPECT_EQ(*screen.key_map, wasd_key_map());
        EXPECT_FALSE(screen.settings.options.auto_chase_off);
        EXPECT_TRUE(screen.settings.options.show_new_hints);
        // This option is a number, not a flag: 1 already counts as shown, so unticking the box has
        // to store 0.
        EXPECT_EQ(screen.settings.options.creature_info, 0);
        EXPECT_FALSE(screen.settings.options.textual_effects);
    }
    {
        // Unticking the walking keys drops the key map; ticking keeps one already there.
        GameScreen screen = screen_with_dialog(dialog::GeneralOptions {});
        screen.key_map = wasd_key_map();
        screen.dialogs.input.toggled.insert(1);
        press_button(screen, "Ok");
        EXPECT_FALSE(screen.key_map);
    }
    {
        GameScreen screen = screen_with_dialog(dialog::ConsoleOptions {});
        // The copy is taken before the press because "Ok" changes the screen's console in place.
        // Comparing against its opposites keeps the block independent of the default values.
        const Console before = screen.console;
        for (const uint64_t box : { 0, 1, 2, 3, 4 })
            screen.dialogs.input.toggled.insert(box);
        press_button(screen, "Ok");
        EXPECT_EQ(screen.console.show_info, !before.show_info);
        EXPECT_EQ(screen.console.show_events, !before.show_events);
        EXPECT_EQ(screen.console.show_status, !before.show_status);
        EXPECT_EQ(screen.console.time_stamps, !before.time_stamps);
        EXPECT_EQ(screen.console.private_in_view, !before.private_in_view);
    }
    {
        GameScreen screen = screen_with_dialog(dialog::NetworkOptions {});
        screen.dialogs.input.toggled.insert(0);
        // The same flip is tried with both buttons: "Cancel" must leave the option false, and "Ok"
        // after reopening the page stores it as true.
        press_button(screen, "Cancel");
        EXPECT_FALSE(screen.settings.options.test_server);
        open_dialog(screen.dialogs, dialog::NetworkOptions {});
        screen.dialogs.input.toggled.insert(0);
        press_button(screen, "Ok");
        EXPECT_TRUE(screen.settings.options.test_server);
    }
    for (const Dialog& page : { Dialog { dialog::GeneralOptions {} }, Dialog { dialog::ConsoleOptions {} },
             Dialog { dialog::NetworkOptions {} } }) {
        GameScreen screen = screen_with_dialog(page);
        // Help queues a link in the outbox and leaves the page open. Comparing the whole list
        // shows that one press queues exactly one link.
        press_button(screen, "Help");
        EXPECT_TRUE(screen.dialogs.open);
        EXPECT_EQ(screen.outbox.links, std::vector<std::string> { built_in_product_pages().information });
    }
}

// The edit tables are working copies held in the dialog's input. "Ok" puts each one in place of
// its stored table, and a table without a working copy is left alone.
TEST(DialogActions, HotkeyEditsReplaceTheTablesOnlyOnOk)
{
    GameScreen screen = screen_with_dialog(dialog::HotkeyOptions {});
    screen.dialogs.input.hotkey_edit = std::vector<Hotkey>(HOTKEY_COUNT, Hotkey { "x", false });
    screen.dialogs.input.hotkey_keys_edit = std::vector<KeyCode>(HOTKEY_COUNT, KeyCode('K'));
    // The copy carries the same pending edits, so "Cancel" can be tried on it while the first
    // screen keeps its edits for "Ok".
    GameScreen cancelled = screen;
    press_button(cancelled, "Cancel");
    EXPECT_EQ(cancelled.settings.options.hotkeys[3].text, "");

    press_button(screen, "Ok");
    EXPECT_FALSE(screen.dialogs.open);
    // Twelve F keys, alone, with Shift and with Control, make 36 hotkeys, so index 35 shows that
    // the replacement reaches the end of the table.
    EXPECT_EQ(screen.settings.options.hotkeys[35].text, "x");
    EXPECT_EQ(screen.settings.options.wasd_hotkey_keys[0], KeyCode('K'));
    // The table not edited stays as it was.
    EXPECT_EQ(screen.settings.options.wasd_hotkeys, unread_settings().options.wasd_hotkeys);
}

// What the pages store is what the settings file holds afterwards.
TEST(OptionsDialogs, SavedOptionsReadBackFromTheSettingsFile)
{
    content::testing::TempFolder folder;
    GameScreen screen = screen_with_dialog(dialog::Options {});
    // The path names a file that does not exist yet, which the check before the menu's "Ok" relies
    // on.
    screen.settings_path = folder / "settings.kdl";

    press_button(screen, "General");
    // The toggles are set after the page opens because an index has meaning just for the open
    // page: 3 is the hints box here and the time stamps box on the console page.
    screen.dialogs.input.toggled = { 0, 3 }; // Classic control, hints.
    press_button(screen, "Ok");
    press_button(screen, "Console");
    screen.dialogs.input.toggled = { 3 }; // Time stamps.
    press_button(screen, "Ok");
    ASSERT_TRUE(screen.dialogs.open);
    ASSERT_EQ(dialog_kind(*screen.dialogs.open), DialogKind::Options);
    EXPECT_FALSE(std::filesystem::exists(*screen.settings_path)); // Only the menu's "Ok" writes.
    press_button(screen, "Ok");

    LoadedSettings loaded = load_settings(*screen.settings_path);
    // Checking the origin first tells a file that could not be read from one that holds a wrong
    // value.
    EXPECT_EQ(loaded.origin, SettingsOrigin::File);
    EXPECT_EQ(loaded.settings.options.classic_control, !unread_settings().options.classic_control);
    EXPECT_EQ(loaded.settings.options.show_new_hints, !unread_settings().options.show_new_hints);
    EXPECT_TRUE(loaded.settings.messages.time_stamps);

    // Opened without the menu behind it, this page writes the file on its own "Ok", unlike the
    // pages reached through the menu above.
    open_dialog(screen.dialogs, dialog::HotkeyOptions {});
    // "Ok" replaces the whole table, so the edit starts as a copy of the stored hotkeys; otherwise
    // the entries not edited here would be lost.
    screen.dialogs.input.hotkey_edit = std::vector<Hotkey>(screen.settings.options.hotkeys.begin(), screen.settings.options.hotkeys.end());
    (*screen.dialogs.input.hotkey_edit)[2] = { "good morning", true };
    press_button(screen, "Ok");
    loaded = load_settings(*screen.settings_path);
    ASSERT_GT(loaded.settings.options.hotkeys.size(), 2u);
    EXPECT_EQ(loaded.settings.options.hotkeys[2].send_at_once, true);
    EXPECT_EQ(loaded.settings.options.hotkeys[2].text, "good morning");

    open_dialog(screen.dialogs, dialog::GraphicsOptions {});
    // Position 241 is the slider's "No limit" and is stored as 0, and row 2 of the scale list is
    // 1.5.
    screen.dialogs.input.scroll_values[graphics_cap_widget] = 241;
    screen.dialogs.input.selection = 2;
    press_button(screen, "Ok");
    loaded = load_settings(*screen.settings_path);
    EXPECT_EQ(loaded.graphics.frame_cap, 0u);
    EXPECT_EQ(loaded.graphics.scale, 1.5);
    // The graphics save keeps what the earlier saves wrote.
    EXPECT_TRUE(loaded.settings.messages.time_stamps);
    EXPECT_EQ(loaded.settings.options.hotkeys[2].text, "good morning");
}

} // namespace
} // namespace qm::client
