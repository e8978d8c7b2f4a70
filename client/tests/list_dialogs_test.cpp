// The list dialogs and the small entry dialogs: their layouts and what
// their buttons do.

#include "client/dialogs/dialog_actions.h"
#include "client/dialogs/entry_dialogs.h"
#include "client/dialogs/list_dialogs.h"
#include "client/screen/tutorial_hints.h"
#include "client/tests/dialog_support.h"
#include "content/tests/support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

namespace qm::client {
namespace {

using testing::expect_texts_fit;
using testing::layout_buttons;
using testing::open_layout;
using testing::press_button;
using testing::screen_with_dialog;
using testing::widget_at;

// Picks the queued commands of one type out of the outbox, in the order they were pushed, and
// returns copies. Commands of other types are skipped, so a count of one here does not prove that
// nothing else was sent; tests that need that also look at the outbox itself.
template<typename C>
std::vector<C> commands_of(const GameScreen& screen)
{
    std::vector<C> found;
    for (const protocol::ClientCommand& command : screen.outbox.commands)
        if (const auto* c = std::get_if<C>(&command))
            found.push_back(*c);
    return found;
}

// Stands in for typing: it replaces the stored state of one text field and assigns the text
// directly, so no key handling runs. Field states are keyed by the widget's index in the layout,
// and the dialog has to be open before the call.
void type_into(GameScreen& screen, uint64_t widget, std::string text)
{
    // The subscript creates the entry when the widget has no state yet, and the reference writes
    // straight into the dialog's input.
    TextField& field = screen.dialogs.input.field_states[widget];
    field = new_text_field(100);
    field.text = std::move(text);
}

// Builds each dialog's layout once and compares the title and outer size with fixed pixels. A
// change to a shared margin or font shows up here as several failing rows.
TEST(ListDialogs, SizesAndTexts)
{
    struct Case {
        Dialog dialog;
        std::string_view title;
        int32_t width;
        int32_t height;
    };
    // The dialogs are filled by position. For EditList the order is text, list id, list kind, and
    // for MoveCount it is from, to, item id, highest count, stack position; the button tests
    // further down read the same values back by name.
    const Case cases[] = {
        { dialog::EditList { "Aldo\nBrin", 1, 2 }, "Edit List", 286, 269 },
        { dialog::ChannelChoice { { { 1, "Guild" } } }, "New Channel", 236, 255 },
        { dialog::IgnoreLists {}, "Edit Ignore List and White List", 534, 364 },
        { dialog::HintList {}, "Hints for Quillmere", 236, 211 },
        { dialog::RecordingList {}, "Recordings", 336, 253 },
        { dialog::MoveCount { {}, {}, 100, 100, 0 }, "Move Objects", 236, 136 },
        { dialog::AddVip {}, "Add to VIP list", 236, 123 },
        { dialog::ChannelMember { 0 }, "Invite player to private chat channel", 261, 123 },
        // The exclude title is wider than the frame's title strip would be.
        { dialog::ChannelMember { 1 }, "Exclude player from private chat channel", 271, 123 },
        { dialog::MarkEdit {}, "Edit Mark", 286, 189 },
        { dialog::EditVip { 5 }, "Change player in VIP list", 286, 266 },
    };
    for (const Case& c : cases) {
        // Names the dialog in the failure output, since the rows share the same expectations.
        SCOPED_TRACE(c.title);
        GameScreen screen = screen_with_dialog(c.dialog);
        // Set after the dialog is opened and before the layout is built, because the layout reads
        // the options. It gives the ignore-list dialog a row of text to fit.
        screen.settings.options.ignore_list = { "Grumbold" };
        const DialogLayout layout = open_layout(screen);
        EXPECT_EQ(layout.title, c.title);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        expect_texts_fit(layout);
    }
}

// Widgets are addressed by their index in the layout, so inserting a widget into this dialog
// shifts the numbers used here and in the button test that toggles its check boxes.
TEST(ListDialogs, IgnoreListsColumnsAndButtons)
{
    GameScreen screen = screen_with_dialog(dialog::IgnoreLists {});
    // One name more than the seven rows that fit, the smallest list that needs scrolling: 8 - 7
    // gives a highest scroll position of 1.
    for (int k = 0; k < 8; ++k)
        screen.settings.options.ignore_list.push_back("Name " + std::to_string(k));
    const DialogLayout layout = open_layout(screen);
    const auto buttons = layout_buttons(layout);
    // Two "Add" and "Delete" pairs come first, then Cancel and Ok. The assertion stops the test
    // here because indexes 4 and 5 are read next.
    ASSERT_EQ(buttons.size(), 6u);
    // Cancel ends at 478 + 43 = 521, which is 13 short of the dialog's width of 534. Ok ends at
    // 425 + 43 = 468 and so leaves a gap of 10 before Cancel.
    EXPECT_EQ(buttons[4], (std::pair<std::string_view, render::Rect> { "Cancel", { 478, 334, 43, 20 } }));
    EXPECT_EQ(buttons[5], (std::pair<std::string_view, render::Rect> { "Ok", { 425, 334, 43, 20 } }));
    // Eight names show seven rows and scroll by one.
    const auto bar = dialog_scrollbar(layout.widgets[2], dialog_font(testing::generated_assets()));
    // A list whose rows all fit may have no scroll bar, so its presence is settled before the
    // optional is dereferenced.
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->range.visible, 7);
    EXPECT_EQ(bar->range.highest, 1);
    // The left column's labels span the whole content, the right column's only their column.
    EXPECT_EQ(widget_at<widget::Label>(layout, 1).rect.w, 498);
    // The content starts at (18, 32) within the dialog. The right column begins 256 further in and
    // is 242 wide, which brings it to 498, the full content width checked for the left label.
    EXPECT_EQ(widget_at<widget::Label>(layout, 10).rect, (render::Rect { 18 + 256, 32 + 35, 242, 14 }));
    EXPECT_EQ(check_box_states(layout.widgets).size(), 7u);
    // Each list has a small "Add" button; "Delete" is too wide for a small
    // one in the button font, so it is a standard one ending where the
    // small one would, at the list's right edge.
    const render::Font& button_font = dialog_button_font(testing::generated_assets());
    // 34 is the small button's width, of which 4 pixels are not available to the label. If the
    // font changes so that "Delete" fits, this fails first and explains the failures in the loop
    // below.
    EXPECT_GT(ink_width(button_font, "Delete"), 34 - 4);
    // Each tuple holds the indexes of the two buttons and the right edge of their list. For the
    // left list Delete runs from 217 to 260, which is 18 + 242, and Add from 179 to 213, leaving 4
    // pixels between them.
    for (const auto& [add, remove, right] : { std::tuple { 3, 4, 242 }, std::tuple { 12, 13, 498 } }) {
        const auto& add_button = widget_at<widget::Button>(layout, size_t(add));
        const auto& delete_button = widget_at<widget::Button>(layout, size_t(remove));
        EXPECT_EQ(add_button.rect, (render::Rect { 18 + right - 81, 32 + 159, 34, 20 }));
        EXPECT_EQ(add_button.piece, skin::small_button);
        EXPECT_EQ(delete_button.rect, (render::Rect { 18 + right - 43, 32 + 159, 43, 20 }));
        EXPECT_EQ(delete_button.piece, skin::button);
    }
    testing::expect_texts_fit(layout);
}

// A list that was never read and one that was read and found empty are different states, but the
// player gets the same explanation for both.
TEST(ListDialogs, RecordingsListedOrExplained)
{
    struct Case {
        // Holds nullopt while no listing has been stored, as opposed to an empty vector after a
        // listing that found no recordings.
        std::optional<std::vector<RecordingEntry>> entries;
        std::string_view label;
        size_t rows;
    };
    const Case cases[] = {
        { std::nullopt, "No recordings yet. Rec in the game makes one.", 0 },
        { std::vector<RecordingEntry> {}, "No recordings yet. Rec in the game makes one.", 0 },
        { std::vector<RecordingEntry> { { "a.qmrec", 1025 } }, "Select a recording:", 1 },
    };
    for (const Case& c : cases) {
        GameScreen screen = screen_with_dialog(dialog::RecordingList {});
        // The layout takes the rows from the screen's recordings and not from the dialog value, so
        // they can be set after the dialog is opened.
        screen.recordings.entries = c.entries;
        const DialogLayout layout = open_layout(screen);
        EXPECT_EQ(widget_at<widget::Label>(layout, 0).text, c.label);
        EXPECT_EQ(widget_at<widget::ListBox>(layout, recording_list_widget).rows.size(), c.rows);
    }
}

TEST(ListDialogs, HintListShowsEveryTitle)
{
    const DialogLayout layout = open_layout(screen_with_dialog(dialog::HintList {}));
    const auto& list = widget_at<widget::ListBox>(layout, 1);
    // Has to hold before rows[13] is read below. Rows count from 0 and hint numbers from 1, so row
    // 13 shows hint 14.
    ASSERT_EQ(list.rows.size(), size_t(hint_count));
    EXPECT_EQ(list.rows[0].text, hint_title(1));
    EXPECT_EQ(list.rows[13].text, hint_title(14));
}

// The slider and the item picture share one number. Until the slider is moved, the count is the
// full 100 given to the dialog.
TEST(EntryDialogs, MoveCountFollowsTheSlider)
{
    GameScreen screen = screen_with_dialog(dialog::MoveCount { {}, {}, 100, 100, 0 });
    DialogLayout layout = open_layout(screen);
    EXPECT_EQ(widget_at<widget::Slider>(layout, 2).range, (ScrollRange { 1, 100, 100, 11 }));
    EXPECT_EQ(widget_at<widget::ItemCountView>(layout, 0).count, 100);
    // Scroll values are keyed by widget index, and 2 is the slider. A layout is a snapshot of the
    // state it was built from, so it has to be built again to show the 37.
    screen.dialogs.input.scroll_values[2] = 37;
    layout = open_layout(screen);
    EXPECT_EQ(widget_at<widget::ItemCountView>(layout, 0).count, 37);
}

// The selected type is taken in a fixed order: a button the player pressed, then the type of the
// mark being edited, then type 0 for a new mark. A mark of type 9 with choice 2 therefore shows 2.
TEST(EntryDialogs, MarkTypeButtons)
{
    struct Case {
        std::optional<AutomapMark> mark;
        std::optional<uint8_t> choice;
        std::optional<uint8_t> selected;
        std::string text;
    };
    const Case cases[] = {
        { std::nullopt, {}, 0, "" },
        { AutomapMark { "Den", 9, 1, 1 }, {}, 9, "Den" },
        { AutomapMark { "Den", 9, 1, 1 }, 2, 2, "Den" },
        { AutomapMark { "Far", 14, 1, 1 }, {}, std::nullopt, "Far" }, // No button stands for it.
    };
    for (const Case& c : cases) {
        GameScreen screen = screen_with_dialog(dialog::MarkEdit { c.mark, { 100, 100, 7 } });
        screen.dialogs.input.choice = c.choice;
        const DialogLayout layout = open_layout(screen);
        EXPECT_EQ(widget_at<widget::TextInput>(layout, 1).field.text, c.text);
        // Stays empty when no button reports itself selected, which is what the mark of type 14
        // expects.
        std::optional<uint8_t> selected;
        for (uint8_t k = 0; k < mark_type_count; ++k) {
            const auto& button = widget_at<widget::IconButton>(layout, 3 + k);
            // Seven buttons to a row, 20 pixels apart. Type 9 falls in column 2 of row 1, so it
            // sits at x 18 + 40 = 58 and y 32 + 61 + 20 = 113.
            EXPECT_EQ(button.rect, (render::Rect { 18 + 20 * (k % 7), 32 + 61 + 20 * (k / 7), 16, 16 }));
            EXPECT_EQ(button.icon, (widget::IconButtonIcon { 74u + k, 11 }));
            if (button.selected)
                selected = button.value;
        }
        EXPECT_EQ(selected, c.selected);
    }
}

// The dialog holds just the player's id. Name and type are looked up when the layout is built, and
// details stored on this computer take precedence over the type in the VIP list.
TEST(EntryDialogs, VipDetailsStoredOrFromTheVipList)
{
    GameScreen screen = screen_with_dialog(dialog::EditVip { 7 });
    screen.world.vips[7] = { "Brant", true, 3 };
    DialogLayout layout = open_layout(screen);
    EXPECT_EQ(widget_at<widget::Label>(layout, 0).text, "Brant");
    // The type buttons start at widget 3, so the button for type t is widget 3 + t. Type 3 comes
    // from the VIP list entry because no details are stored yet.
    EXPECT_TRUE(widget_at<widget::IconButton>(layout, 3 + 3).selected);
    // Type 0 is a button without a picture, so the icon has to stay optional.
    EXPECT_FALSE(widget_at<widget::IconButton>(layout, 3).icon);
    EXPECT_EQ(widget_at<widget::IconButton>(layout, 3 + 10).icon, (widget::IconButtonIcon { 227, 12 }));
    EXPECT_EQ(widget_at<widget::TextArea>(layout, 15).text, "");
    EXPECT_FALSE(widget_at<widget::CheckBox>(layout, 16).checked);

    // The stored type 5 now wins over the list's 3. The note and the check mark come from the same
    // record, and they were empty and off while it did not exist.
    screen.panels.vip_details[7] = { 5, "Sells furs", true };
    layout = open_layout(screen);
    EXPECT_TRUE(widget_at<widget::IconButton>(layout, 3 + 5).selected);
    EXPECT_EQ(widget_at<widget::TextArea>(layout, 15).text, "Sells furs");
    EXPECT_TRUE(widget_at<widget::CheckBox>(layout, 16).checked);
}

TEST(DialogActions, ListDialogs)
{
    {
        GameScreen screen = screen_with_dialog(dialog::EditList { "Aldo", 77, 3 });
        // Widget 2 is the text area. Its state differs from the "Aldo" the dialog was opened with,
        // so the reply proves that the edited text is sent.
        screen.dialogs.input.field_states[2] = new_text_field(1000);
        screen.dialogs.input.field_states[2].text = "Aldo\nBrin";
        press_button(screen, "Ok");
        const auto sent = commands_of<protocol::client::EditListReply>(screen);
        ASSERT_EQ(sent.size(), 1u);
        // The id 77 and the kind 3 travel through the dialog untouched, so that the reply names
        // the list that was being edited.
        EXPECT_EQ(sent[0].list_kind, 3);
        EXPECT_EQ(sent[0].list_id, 77u);
        EXPECT_EQ(sent[0].text, "Aldo\nBrin");
        EXPECT_FALSE(screen.dialogs.open);
    }
    {
        // Cancel sends nothing.
        GameScreen screen = screen_with_dialog(dialog::EditList { "Aldo", 77, 3 });
        press_button(screen, "Cancel");
        EXPECT_TRUE(screen.outbox.commands.empty());
    }
    {
        GameScreen screen = screen_with_dialog(dialog::IgnoreLists {});
        // Starts from a known set of options that can be built again for comparison, so the checks
        // below hold whatever the default of each option is.
        screen.settings.options = unread_settings().options;
        // The indexes of the dialog's seven check boxes. A box in the toggled set is shown
        // flipped, but the option behind it does not change until Ok.
        for (const uint64_t box : { 0, 5, 7, 8, 9, 14, 16 })
            screen.dialogs.input.toggled.insert(box);
        // Neither button closes the dialog or applies the pending toggles. Comparing the whole
        // options value also shows that the lists themselves stay as they were.
        for (const std::string_view label : { "Add", "Delete" }) {
            press_button(screen, label);
            EXPECT_TRUE(screen.dialogs.open);
            EXPECT_EQ(screen.settings.options, unread_settings().options);
        }
        press_button(screen, "Ok");
        const Options& o = screen.settings.options;
        EXPECT_EQ(o.ignore_active, !unread_settings().options.ignore_active);
        EXPECT_EQ(o.ignore_permanently, !unread_settings().options.ignore_permanently);
        EXPECT_EQ(o.ignore_yelling, !unread_settings().options.ignore_yelling);
        EXPECT_EQ(o.ignore_private_messages, !unread_settings().options.ignore_private_messages);
        EXPECT_EQ(o.white_list_active, !unread_settings().options.white_list_active);
        EXPECT_EQ(o.allow_permanently, !unread_settings().options.allow_permanently);
        EXPECT_EQ(o.allow_vips, !unread_settings().options.allow_vips);
    }
    {
        // The chosen hint first, then the list again.
        GameScreen screen = screen_with_dialog(dialog::HintList {});
        // A dialog already waiting shows where the list is put back: in front of the queue, so
        // About comes last.
        screen.dialogs.queue.push_back(dialog::About {});
        // Selections are rows counted from 0, so row 4 opens hint 5.
        screen.dialogs.input.selection = 4;
        press_button(screen, "Ok");
        ASSERT_TRUE(screen.dialogs.open);
        EXPECT_EQ(*screen.dialogs.open, Dialog { dialog::Hint { 5 } });
        ASSERT_EQ(screen.dialogs.queue.size(), 2u);
        EXPECT_EQ(dialog_kind(screen.dialogs.queue[0]), DialogKind::HintList);
        EXPECT_EQ(dialog_kind(screen.dialogs.queue[1]), DialogKind::About);
        // Without a choice it only closes.
        screen = screen_with_dialog(dialog::HintList {});
        press_button(screen, "Ok");
        EXPECT_FALSE(screen.dialogs.open);
        EXPECT_TRUE(screen.dialogs.queue.empty());
    }
}

// Covers what Open does with a typed name and a selected row. The typed name goes first, and the
// row matters when the field is empty.
TEST(DialogActions, ChannelChoiceOpen)
{
    // The id 0xFFFF marks the player's own private channel. Choosing it sends OpenOwnChannel and
    // not OpenChannel with that id.
    const dialog::ChannelChoice choice { { { 4, "Game Chat" }, { 0xFFFF, "Private Chat Channel" } } };
    struct Case {
        std::string_view name;
        std::string typed;
        std::optional<uint64_t> row;
        // A function for each case, because the cases check different command types. It returns
        // void, which the ASSERT macros require, and a failed one leaves just that function.
        std::function<void(const GameScreen&)> expect;
    };
    const Case cases[] = {
        { "a selected channel", "", 0,
            [](const GameScreen& s) {
                const auto sent = commands_of<protocol::client::OpenChannel>(s);
                ASSERT_EQ(sent.size(), 1u);
                EXPECT_EQ(sent[0].channel_id, 4);
            } },
        { "the own private channel", "", 1,
            [](const GameScreen& s) { EXPECT_EQ(commands_of<protocol::client::OpenOwnChannel>(s).size(), 1u); } },
        { "a typed name wins over the row", "Brant", 0,
            [](const GameScreen& s) {
                const auto sent = commands_of<protocol::client::OpenPrivateChannel>(s);
                ASSERT_EQ(sent.size(), 1u);
                EXPECT_EQ(sent[0].name, "Brant");
                // Counts the whole outbox, so the selected row 0 cannot have opened its channel as
                // well.
                EXPECT_EQ(s.outbox.commands.size(), 1u);
            } },
        { "the own name in another case", "aLBA", {},
            [](const GameScreen& s) {
                // The name is compared without regard to case, so "aLBA" matches "Alba". The
                // refusal goes to the status line and not into a message box.
                EXPECT_TRUE(s.outbox.commands.empty());
                ASSERT_TRUE(s.effects.status_line);
                EXPECT_EQ(s.effects.status_line->text, "You cannot set up a private message channel with yourself.");
            } },
        { "nothing chosen", "", {}, [](const GameScreen& s) { EXPECT_TRUE(s.outbox.commands.empty()); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameScreen screen = screen_with_dialog(choice);
        // The player's own name is found through player_id in the creature list, so both have to
        // be set for the comparison to have a name.
        screen.world.player_id = 9;
        screen.world.creatures[9].id = 9;
        screen.world.creatures[9].name = "Alba";
        // With nothing typed the field gets no state at all, so these cases also cover a field the
        // player never touched.
        if (!c.typed.empty())
            type_into(screen, private_channel_widget, c.typed);
        screen.dialogs.input.selection = c.row;
        press_button(screen, "Open");
        EXPECT_FALSE(screen.dialogs.open);
        c.expect(screen);
    }
}

// Runs against real files in a temporary folder, since Delete has to remove one from disk and Play
// has to return a path to one.
TEST(DialogActions, RecordingsPlayAndDelete)
{
    content::testing::TempFolder folder;
    // Both file endings count as recordings. Each stream is a temporary that closes at the end of
    // its statement, so the file is complete before the folder is listed.
    for (const char* name : { "a.qmrec", "b.jsonl" })
        std::ofstream(folder / name) << "x";
    GameScreen screen = screen_with_dialog(dialog::RecordingList {});
    screen.recordings.folder = folder.path();
    refresh_recording_list(screen.recordings);
    ASSERT_TRUE(screen.recordings.entries);
    ASSERT_EQ(screen.recordings.entries->size(), 2u);
    // Copied before the delete, which lists again and replaces the entries. Reading the name from
    // the list also avoids relying on the order of the two files.
    const std::string first = (*screen.recordings.entries)[0].name;

    // Delete keeps the dialog, clears the selection and lists again.
    screen.dialogs.input.selection = 0;
    press_button(screen, "Delete");
    EXPECT_TRUE(screen.dialogs.open);
    EXPECT_FALSE(screen.dialogs.input.selection);
    EXPECT_FALSE(std::filesystem::exists(folder / first));
    ASSERT_EQ(screen.recordings.entries->size(), 1u);

    // A name the folder refuses starts nothing, and deletes nothing.
    screen.recordings.entries->push_back({ "../escape.qmrec", 1 });
    screen.dialogs.input.selection = 1;
    press_button(screen, "Delete");
    // Still two entries: a fresh listing would have dropped the made-up one, so the refused delete
    // did not list again.
    EXPECT_EQ(screen.recordings.entries->size(), 2u);
    // Counts the files by walking from the first entry to the default-constructed end iterator.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    // A leftover choice from before. Play has to clear it when it refuses the name, or the old
    // file would still be taken as chosen.
    screen.recordings.chosen = folder / "stale";
    screen.dialogs.input.selection = 1;
    press_button(screen, "Play");
    EXPECT_FALSE(screen.dialogs.open);
    EXPECT_FALSE(screen.recordings.chosen);

    // The refused Play closed the dialog, so it is opened again. The entries live in the screen
    // and survive this, with the real file at row 0.
    open_dialog(screen.dialogs, dialog::RecordingList {});
    screen.dialogs.input.selection = 0;
    press_button(screen, "Play");
    ASSERT_TRUE(screen.recordings.chosen);
    EXPECT_EQ(screen.recordings.chosen->filename(), (*screen.recordings.entries)[0].name);
}

TEST(DialogActions, EntryDialogs)
{
    {
        // The starting count of 40 differs from the slider's 17, so the command shows which one
        // was used. The other numbers also differ from each other, so swapped fields would be
        // noticed.
        const dialog::MoveCount move { protocol::ItemPlaceMap { { 10, 20, 7 } }, protocol::ItemPlaceMap { { 11, 20, 7 } },
            300, 40, 2 };
        GameScreen screen = screen_with_dialog(move);
        screen.dialogs.input.scroll_values[2] = 17;
        press_button(screen, "Ok");
        const auto sent = commands_of<protocol::client::MoveThing>(screen);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].count, 17);
        EXPECT_EQ(sent[0].item_id, 300);
        EXPECT_EQ(sent[0].stack_pos, 2);
        EXPECT_EQ(sent[0].from, move.from);
        EXPECT_EQ(sent[0].to, move.to);
    }
    {
        // A thing that cannot be moved is refused as a dragged one is.
        const auto& items = testing::generated_assets().appearances.items;
        // Zero means that none was found. The search starts at item id 100 and stops at the first
        // item that cannot be moved.
        uint16_t fixed = 0;
        for (size_t id = 100; id < items.size() && fixed == 0; ++id)
            if (items[id].not_moveable)
                fixed = uint16_t(id);
        // Without such an item in the generated assets the case would quietly run with id 0, so it
        // fails here.
        ASSERT_NE(fixed, 0);
        GameScreen screen = screen_with_dialog(dialog::MoveCount { {}, {}, fixed, 10, 0 });
        press_button(screen, "Ok");
        EXPECT_TRUE(screen.outbox.commands.empty());
        ASSERT_TRUE(screen.effects.status_line);
        EXPECT_EQ(screen.effects.status_line->text, "You cannot move this object.");
    }
    // The number of commands expected from Add. An empty name sends nothing, yet the dialog closes
    // all the same.
    struct NameCase {
        Dialog dialog;
        std::string typed;
        size_t sent;
    };
    const NameCase names[] = {
        { dialog::AddVip {}, "Brant", 1 },
        { dialog::AddVip {}, "", 0 },
        { dialog::ChannelMember { 0 }, "Brant", 1 },
        { dialog::ChannelMember { 1 }, "Brant", 1 },
        { dialog::ChannelMember { 1 }, "", 0 },
    };
    for (const NameCase& c : names) {
        GameScreen screen = screen_with_dialog(c.dialog);
        type_into(screen, 1, c.typed);
        press_button(screen, "Add");
        EXPECT_FALSE(screen.dialogs.open);
        ASSERT_EQ(screen.outbox.commands.size(), c.sent);
        if (c.sent == 0)
            continue;
        const protocol::ClientCommand& command = screen.outbox.commands[0];
        // std::get throws on another alternative, so these lines check the kind of command as well
        // as the name. Mode 0 invites and mode 1 excludes.
        if (std::holds_alternative<dialog::AddVip>(c.dialog))
            EXPECT_EQ(std::get<protocol::client::AddVip>(command).name, "Brant");
        else if (std::get<dialog::ChannelMember>(c.dialog).mode == 0)
            EXPECT_EQ(std::get<protocol::client::InviteToChannel>(command).name, "Brant");
        else
            EXPECT_EQ(std::get<protocol::client::ExcludeFromChannel>(command).name, "Brant");
    }
    {
        // Player 7 has no details yet. Widget 15 is the note and 16 the check box, which starts
        // unchecked, so toggling it once turns it on.
        GameScreen screen = screen_with_dialog(dialog::EditVip { 7 });
        screen.dialogs.input.choice = 6;
        screen.dialogs.input.toggled.insert(16);
        screen.dialogs.input.field_states[15] = new_text_field(1000);
        screen.dialogs.input.field_states[15].text = "owes me";
        press_button(screen, "Ok");
        // Asked before the subscripts below, because those would create an empty record and hide
        // that nothing was stored.
        ASSERT_TRUE(screen.panels.vip_details.contains(7));
        EXPECT_EQ(screen.panels.vip_details[7].type, 6);
        EXPECT_EQ(screen.panels.vip_details[7].note, "owes me");
        EXPECT_TRUE(screen.panels.vip_details[7].notify);
        EXPECT_TRUE(screen.outbox.commands.empty()); // Kept on this computer.
    }
}

// Marks are stored in automap coordinates, which are field coordinates moved by a fixed offset. A
// new mark converts the dialog's field, while an edited one keeps the coordinates it already has.
TEST(DialogActions, MarksNewAndEdited)
{
    const Position field { 100, 200, 7 };
    {
        GameScreen screen = screen_with_dialog(dialog::MarkEdit { std::nullopt, field });
        type_into(screen, 1, "Den");
        screen.dialogs.input.choice = 4;
        press_button(screen, "Ok");
        const uint16_t x = automap_x(field);
        const uint16_t y = automap_y(field);
        EXPECT_EQ(x, 100 + 0x7F80);
        EXPECT_EQ(y, 200 + 0x7E00);
        // Sectors are 256 fields wide. Here x is 32740 and y is 32456, so the mark belongs to
        // sector 127, 126 on floor 7.
        const auto marks = find_map_sector(screen.automap, x / 256, y / 256, 7);
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0], (AutomapMark { "Den", 4, x, y }));
    }
    {
        // An edited mark replaces every mark on its own field.
        GameScreen screen = screen_with_dialog(dialog::MarkEdit {});
        // Lies at (0x8010, 0x7E10), while the dialog's field converts to (0x7FE4, 0x7EC8). The two
        // differ on purpose: the result shows that the old mark's place is used.
        const AutomapMark old { "Old", 1, 0x8010, 0x7E10 };
        add_automap_mark(screen.automap, 7, old);
        add_automap_mark(screen.automap, 7, AutomapMark { "Also old", 2, 0x8010, 0x7E10 });
        // The screen was made with an empty mark dialog just to have something open. It is closed
        // so that the one holding the old mark opens at once and is not queued.
        close_dialog(screen.dialogs, dialog_focus(screen));
        open_dialog(screen.dialogs, dialog::MarkEdit { old, field });
        type_into(screen, 1, "New");
        press_button(screen, "Ok");
        const auto marks = find_map_sector(screen.automap, 0x80, 0x7E, 7);
        ASSERT_EQ(marks.size(), 1u);
        // No type button was pressed, so the type stays at the old mark's 1.
        EXPECT_EQ(marks[0], (AutomapMark { "New", 1, 0x8010, 0x7E10 }));
    }
    // Coordinates wrap at 16 bits rather than overflow.
    EXPECT_EQ(automap_x({ int16_t(0x7FFF), 0, 0 }), uint16_t(0x7FFF + 0x7F80));
    // As 16 bits -1 is 0xFFFF, and 0xFFFF + 0x7E00 = 0x17DFF, of which the low 16 bits are 0x7DFF.
    EXPECT_EQ(automap_y({ -1, -1, 0 }), uint16_t(0x7DFF));
}

} // namespace
} // namespace qm::client
