/*
 * Checks the layouts of the help menu, the text window, the bestiary and the hint pages, and what
 * their buttons do. A layout test opens a dialog on a fresh game screen, lays it out and looks
 * widgets up by index, so the order in which a dialog adds its widgets is fixed here too.
 * Selections and typed text live in the screen's dialog input and must be set before the layout or
 * the press that uses them. The effects of a press are read back from the same screen: the open
 * dialog, the queue, the outbox and the help mode.
 */
#include "client/dialogs/help_dialogs.h"

#include "client/dialogs/dialog_actions.h"
#include "client/dialogs/hint_pages.h"
#include "client/input/help_mode.h"
#include "client/screen/game_screen.h"
#include "client/screen/tutorial_hints.h"
#include "client/settings/settings.h"
#include "client/tests/dialog_support.h"
#include "client/ui/help_text.h"
#include "client/ui/pointer_state.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

using testing::expect_texts_fit;
using testing::press_button;
using testing::widget_at;

const render::Assets& assets()
{
    return testing::generated_assets();
}

// Gives the labels in widget order and passes over other widgets. They are views and not copies,
// so the callers keep the layout alive while they use them.
std::vector<std::string_view> button_labels(const DialogLayout& layout)
{
    std::vector<std::string_view> labels;
    for (const DialogWidget& widget : layout.widgets)
        if (const auto* button = std::get_if<widget::Button>(&widget))
            labels.push_back(button->label);
    return labels;
}

TEST(HelpDialogs, HelpMenuColumn)
{
    const DialogLayout layout = testing::open_layout(testing::screen_with_dialog(dialog::Help {}));
    EXPECT_EQ(layout.title, "Help");
    EXPECT_EQ(layout.width, 286);
    EXPECT_EQ(layout.height, 277);
    const std::array<std::string_view, 6> labels { "Client Help", "Hints", "Tutor Help", "Rule Violation", "Manual",
        "FAQ" };
    for (size_t i = 0; i < labels.size(); ++i) {
        // An entry of the menu takes two widgets, its button at 2 * i and its description at 2 * i
        // + 1. The rows are 33 apart: the last of the six, with i 5, has its button at y 197 and
        // is widget 10.
        const auto& button = widget_at<widget::Button>(layout, 2 * i);
        EXPECT_EQ(button.label, labels[i]);
        EXPECT_EQ(button.rect, (render::Rect { 18, 32 + 33 * int32_t(i), 86, 20 }));
        EXPECT_EQ(button.piece, skin::wide_button);
        EXPECT_EQ(widget_at<widget::Label>(layout, 2 * i + 1).rect.x, 18 + 99);
    }
    EXPECT_EQ(widget_at<widget::Label>(layout, 1).text, "Click here to get\ninfo on the client.");
    // The closing button comes after the six entries.
    EXPECT_EQ(button_labels(layout).back(), "Ok");
}

TEST(HelpDialogs, TextWindowHeaders)
{
    // The header depends on three things: whether the text may be changed, whether there is a text
    // and whether its author is known. The author is named only with a text, so the empty writable
    // window by Oskar does not mention him.
    struct Case {
        bool writable;
        std::string text;
        std::string author;
        std::string_view header;
    };
    const Case cases[] = {
        { false, "", "", "It is empty." },
        { false, "Keep out.", "", "You read the following." },
        { false, "Keep out.", "Oskar", "You read the following, written by\nOskar." },
        { true, "", "Oskar", "It is currently empty.\nYou can enter new text." },
        { true, "Notes", "", "You read the following.\nYou can enter new text." },
        { true, "Notes", "Oskar", "You read the following, written by\nOskar.\nYou can enter new text." },
    };
    for (const Case& c : cases) {
        // The third value comes back in the reply to the server and the fifth limits the text's
        // length; neither changes the header.
        dialog::TextWindow window { c.text, c.author, 9, 1949, 200, c.writable };
        EXPECT_EQ(text_window_header(window), c.header) << c.text << " / " << c.author;
    }
}

TEST(HelpDialogs, ReadOnlySignShowsOneOkAndALockedText)
{
    const DialogLayout layout
        = testing::open_layout(testing::screen_with_dialog(dialog::TextWindow { "Fennholme, east.", "", 3, 1949, 100, false }));
    EXPECT_EQ(layout.title, "Show Text");
    EXPECT_EQ(layout.width, 286);
    EXPECT_EQ(layout.height, 269);
    // The header stands to the right of the 32 pixel picture. It ends at x 268, as the text area
    // does, which leaves the same 18 pixels on the right as on the left.
    EXPECT_EQ(widget_at<widget::Label>(layout, 0).rect, (render::Rect { 63, 32, 205, 42 }));
    EXPECT_EQ(widget_at<widget::IconView>(layout, 1).rect, (render::Rect { 18, 32, 32, 32 }));
    const auto& area = widget_at<widget::TextArea>(layout, 2);
    EXPECT_EQ(area.rect, (render::Rect { 18, 77, 250, 132 }));
    // A read-only text offers neither editing nor a cursor, and with nothing to discard it needs
    // no Cancel button.
    EXPECT_FALSE(area.editable);
    EXPECT_FALSE(area.cursor);
    EXPECT_EQ(area.text, "Fennholme, east.");
    EXPECT_EQ(button_labels(layout), (std::vector<std::string_view> { "Ok" }));
}

TEST(HelpDialogs, WritableBookShowsOnlyWhatItsLengthAllows)
{
    const std::string text = "\xC3\xA9" + std::string(49, 'a'); // 50 characters, the first of two bytes.
    const DialogLayout layout = testing::open_layout(testing::screen_with_dialog(dialog::TextWindow { text, "", 3, 1949, 10, true }));
    EXPECT_EQ(layout.title, "Edit Text");
    const auto& area = widget_at<widget::TextArea>(layout, 2);
    EXPECT_TRUE(area.editable);
    // The limit of 10 counts characters, not bytes: the two-byte letter and nine more make 11
    // bytes. A cut at 10 bytes would lose one letter too many, and in other texts could split a
    // letter in half.
    EXPECT_EQ(area.text, "\xC3\xA9" + std::string(9, 'a'));
    // The cursor counts characters as well and starts behind the last one shown.
    EXPECT_EQ(area.cursor, 10u);
    EXPECT_EQ(button_labels(layout), (std::vector<std::string_view> { "Cancel", "Ok" }));
}

protocol::BestiaryEntry creature(std::string name, uint32_t kills)
{
    // Hit points, experience, immunities and loot are left unset, which stands for not known yet.
    // The outfit's numbers differ from each other in the look and its colours, so that a mixed-up
    // order shows in the selection test.
    protocol::BestiaryEntry entry;
    entry.name = std::move(name);
    entry.outfit = { 3, 1, 2, 3, 4, 0 };
    entry.kills = kills;
    return entry;
}

TEST(HelpDialogs, BestiaryDetailsByWhatIsKnown)
{
    protocol::BestiaryEntry young = creature("rat", 3);
    // With nothing known, both parts give the number of kills they wait for.
    EXPECT_EQ(bestiary_details(young),
        "Its hit points and experience\nshow at 25 kills.\n\nWhat it is immune to and\nwhat you looted from it\n"
        "show at 250 kills.\n");

    protocol::BestiaryEntry known = creature("rat", 30);
    // The two parts are independent: these values replace the first hint while the second stays.
    known.hit_points = 20;
    known.experience = 5;
    EXPECT_EQ(bestiary_details(known),
        "Hit points: 20\nExperience: 5\n\nWhat it is immune to and\nwhat you looted from it\nshow at 250 kills.\n");

    // An empty list is not the same as an unset one: it means known, and none. The kills are still
    // 30, below the 250 in the text, so the details go by which values are set and not by the kill
    // count.
    known.immunities = std::vector<std::string> {};
    known.loot = std::vector<std::string> {};
    EXPECT_EQ(bestiary_details(known), "Hit points: 20\nExperience: 5\n\nImmune to: nothing\n\nLooted:\nnothing yet\n");

    known.immunities = std::vector<std::string> { "fire", "poison" };
    known.loot = std::vector<std::string> { "cheese", "gold coin" };
    EXPECT_EQ(bestiary_details(known),
        "Hit points: 20\nExperience: 5\n\nImmune to: fire, poison\n\nLooted:\ncheese\ngold coin\n");
}

TEST(HelpDialogs, BestiaryListAndSelection)
{
    // The second name starts with a two-byte letter, to show that the capital in the list is not
    // made from single bytes.
    GameScreen screen = testing::screen_with_dialog(dialog::Bestiary { { creature("rat", 30), creature("\xC3\xA9lan", 2) } });
    DialogLayout layout = testing::open_layout(screen);
    EXPECT_EQ(layout.width, 406);
    EXPECT_EQ(layout.height, 373);
    EXPECT_EQ(widget_at<widget::Label>(layout, 0).text, "Creatures killed:");
    const auto& list = widget_at<widget::ListBox>(layout, 1);
    EXPECT_EQ(list.rect, (render::Rect { 18, 47, 160, 266 }));
    ASSERT_EQ(list.rows.size(), 2u);
    // The first letter is raised for display only; the entry itself holds the name in lower case.
    // The number in brackets is the kill count.
    EXPECT_EQ(list.rows[1].text, "\xC3\x89lan (2)");
    // Without a selection, widget 2 is a text area with this prompt. With one, the same index
    // holds the creature's picture and the details move to index 5.
    EXPECT_EQ(widget_at<widget::TextArea>(layout, 2).text, "Select a creature.");
    EXPECT_EQ(widget_at<widget::TextArea>(layout, 2).rect, (render::Rect { 188, 47, 200, 266 }));

    // A selection past the list shows no details either.
    screen.dialogs.input.selection = 2;
    // The new layout replaces the widgets, so the list reference taken above must not be used from
    // here on.
    layout = testing::open_layout(screen);
    EXPECT_EQ(widget_at<widget::TextArea>(layout, 2).text, "Select a creature.");

    screen.dialogs.input.selection = 0;
    layout = testing::open_layout(screen);
    EXPECT_EQ(widget_at<widget::OutfitView>(layout, 2).rect, (render::Rect { 188, 47, 68, 68 }));
    // The creature's outfit, regrouped: look 3, the four colours, then the last value.
    EXPECT_EQ(widget_at<widget::OutfitView>(layout, 2).look, (OutfitPreviewLook { 3, { 1, 2, 3, 4 }, 0 }));
    EXPECT_EQ(widget_at<widget::Label>(layout, 3).text, "Rat");
    EXPECT_EQ(widget_at<widget::Label>(layout, 4).text, "Killed: 30");
    // The label starts 10 pixels right of the picture, 188 + 68 + 10, and ends at 388, the right
    // edge of the details.
    EXPECT_EQ(widget_at<widget::Label>(layout, 4).rect, (render::Rect { 266, 80, 122, 14 }));
    const auto& details = widget_at<widget::TextArea>(layout, 5);
    // The details start 5 pixels below the picture, 47 + 68 + 5, and end at 313, level with the
    // bottom of the list.
    EXPECT_EQ(details.rect, (render::Rect { 188, 120, 200, 193 }));
    EXPECT_FALSE(details.editable);

    const DialogLayout empty = testing::open_layout(testing::screen_with_dialog(dialog::Bestiary {}));
    EXPECT_EQ(widget_at<widget::Label>(empty, 0).text, "You have killed no creatures yet.");
}

// A long name wraps beside the picture instead of running out of the
// dialog; the kill count follows below it, still beside the picture.
TEST(HelpDialogs, BestiaryNameWrapsBesideThePicture)
{
    struct Case {
        std::string name;
        size_t lines;
    };
    const Case cases[] = {
        { "rat", 1 },
        { "ancient cave spider matriarch", 2 },
        { "the very old and very hungry grey wolf of the far northern hills beyond", 3 },
    };
    for (const Case& c : cases) {
        GameScreen screen = testing::screen_with_dialog(dialog::Bestiary { { creature(c.name, 7) } });
        screen.dialogs.input.selection = 0;
        const DialogLayout layout = testing::open_layout(screen);
        const auto& picture = widget_at<widget::OutfitView>(layout, 2).rect;
        const auto& name = widget_at<widget::Label>(layout, 3);
        const auto& kills = widget_at<widget::Label>(layout, 4);
        // The names hold no line breaks, so those counted here were put in by the layout; one more
        // than the breaks is the number of lines.
        EXPECT_EQ(size_t(std::count(name.text.begin(), name.text.end(), '\n')) + 1, c.lines) << name.text;
        EXPECT_GE(kills.rect.y, name.rect.y + name.rect.h) << c.name;
        EXPECT_GE(name.rect.y, picture.y) << c.name;
        // Even three lines of name and the kill count must end within the picture's 68 pixels,
        // because the details begin just below it.
        EXPECT_LE(kills.rect.y + kills.rect.h, picture.y + picture.h) << c.name;
        EXPECT_EQ(kills.text, "Killed: 7");
    }
}

TEST(HelpDialogs, HintNumbersOutsideTheTableShowItsEnds)
{
    // Hints count from 1, so 0 lies before the table and shows the first page, while 200 lies
    // behind it and shows the last. Number 7 is inside and shows its own.
    EXPECT_EQ(testing::open_layout(testing::screen_with_dialog(dialog::Hint { 0 })).title, "First Login");
    EXPECT_EQ(testing::open_layout(testing::screen_with_dialog(dialog::Hint { 200 })).title, "Level 20 and Security Information");
    EXPECT_EQ(testing::open_layout(testing::screen_with_dialog(dialog::Hint { 7 })).title, "First Experience Points");
}

// The page has no scrollbar: a text that does not fit would be cut off
// for the player.
TEST(HelpDialogs, EveryHintPageFitsItsText)
{
    // The counter is one byte wide, so this loop needs a hint_count below 255: at 255 the counter
    // would wrap to 0 and the loop would not end.
    for (uint8_t hint = 1; hint <= hint_count; ++hint) {
        // An empty text would pass the size checks below without showing anything, so it stops the
        // test here.
        ASSERT_FALSE(hint_text(hint).empty()) << int(hint);
        const DialogLayout layout = testing::open_layout(testing::screen_with_dialog(dialog::Hint { hint }));
        const auto& page = widget_at<widget::RichText>(layout, 0);
        // Measured from the runs the page really holds, with the same assets, and so including the
        // line breaks the layout chose.
        const render::Size extent = help_runs_extent(assets(), page.runs);
        EXPECT_LE(extent.width, hint_page_width) << int(hint);
        EXPECT_LE(extent.height, hint_page_height) << int(hint);
        EXPECT_EQ(page.rect, (render::Rect { 18, 32, extent.width, extent.height })) << int(hint);
        // The page starts 32 below the top, and 60 more are kept under it for the button row, as
        // in the text window and the bestiary: 77 + 132 + 60 is the text window's 269.
        EXPECT_EQ(layout.height, extent.height + 92) << int(hint);
        EXPECT_EQ(button_labels(layout), (std::vector<std::string_view> { "Ok" }));
    }
}

// The first hints teach the controls a new player has: the settings'
// defaults, which are the classic mouse (a right click uses or attacks,
// Ctrl and a click opens the menu) and the walking keys (Enter opens the
// input line before typing). The other modes are named for who changes them.
TEST(HelpDialogs, FirstHintsHoldForTheDefaultControls)
{
    const Settings defaults = settings_file_defaults();
    // If one of these defaults changes, the test stops here, because the sentences looked for
    // below describe exactly these two settings.
    ASSERT_TRUE(defaults.options.classic_control);
    ASSERT_TRUE(defaults.wasd);
    const std::string_view first = hint_text(1);
    // This wording would be wrong for classic control. The sentence about the other mode, checked
    // further down, says "that menu" and so does not trip this check.
    EXPECT_EQ(first.find("right click opens a menu"), std::string_view::npos);
    EXPECT_NE(first.find("A right click uses"), std::string_view::npos);
    EXPECT_NE(first.find("Ctrl with a click opens a menu"), std::string_view::npos);
    EXPECT_NE(first.find("Without \"Classic Control\" a right click opens that menu"), std::string_view::npos);
    EXPECT_NE(first.find("\"WASD Mode\""), std::string_view::npos);
    for (const uint8_t hint : { 1, 2 }) {
        const std::string_view text = hint_text(hint);
        EXPECT_NE(text.find("Enter to open the line"), std::string_view::npos) << int(hint);
        // Telling the player to type at once would be wrong with the walking keys on, where
        // letters walk until Enter has opened the line.
        EXPECT_EQ(text.find("Type into the line"), std::string_view::npos) << int(hint);
    }
}

TEST(HelpDialogs, EveryTextIsShownWhole)
{
    // This entry has 260 kills but no known values, so its details still show both hints, the
    // longer form of the text.
    protocol::BestiaryEntry spider = creature("cave spider", 260);
    const Dialog dialogs[] = {
        dialog::Help {},
        dialog::TextWindow { "", "Oskar of the Eastern Marshes and Beyond", 3, 1949, 100, true },
        dialog::TextWindow { "Keep out.", "", 3, 1949, 100, false },
        dialog::Bestiary {},
        dialog::Bestiary { { spider } },
        dialog::Bestiary { { creature("ancient cave spider matriarch", 2) } },
        dialog::Bestiary { { creature("the very old and very hungry grey wolf of the far northern hills beyond", 1) } },
    };
    for (const Dialog& dialog : dialogs) {
        GameScreen screen = testing::screen_with_dialog(dialog);
        // Opens the details of the first creature, where long names have the least room. In the
        // empty bestiary 0 is already past the end, so its prompt is measured too.
        screen.dialogs.input.selection = 0;
        expect_texts_fit(testing::open_layout(screen));
    }
}

// What a button of the help menu leaves behind.
struct HelpMenuEffect {
    std::string_view label;
    std::optional<DialogKind> open; // The dialog shown afterwards.
    std::vector<DialogKind> queued; // Waiting behind it.
    std::vector<protocol::ClientCommand> commands;
    std::vector<std::string> links;
    // False also for the dialogs that merely close or give way to another; of the cases below,
    // only "Client Help" turns the mode on.
    bool help_mode = false;
    bool shown = true; // The menu shows a button of that label.
};

TEST(HelpDialogs, HelpMenuActions)
{
    // "Manual" and "FAQ" both lead to this page. It is taken from the built-in pages, so the test
    // does not repeat the address.
    const std::string information = built_in_product_pages().information;
    const HelpMenuEffect cases[] = {
        { "Client Help", std::nullopt, {}, {}, {}, true },
        // The hint list shows first; the menu comes back after it.
        { "Hints", DialogKind::HintList, { DialogKind::Help }, {}, {}, false },
        { "Tutor Help", std::nullopt, {}, { protocol::client::OpenChannel { 7 } }, {}, false },
        { "Rule Violation", DialogKind::ViolationRequest, {}, {}, {}, false },
        { "Manual", std::nullopt, {}, {}, { information }, false },
        { "FAQ", std::nullopt, {}, {}, { information }, false },
        { "Ok", std::nullopt, {}, {}, {}, false },
        { "client help", std::nullopt, {}, {}, {}, false, false }, // Labels compare exactly.
    };
    for (const HelpMenuEffect& c : cases) {
        GameScreen screen = testing::screen_with_dialog(dialog::Help {});
        // Starts as true, so that a button which leaves full screen can be told from one that does
        // not touch it.
        screen.outbox.fullscreen = true;
        if (c.shown)
            press_button(screen, c.label);
        else
            testing::run_label_action(screen, c.label);
        EXPECT_EQ(screen.dialogs.open ? std::optional(dialog_kind(*screen.dialogs.open)) : std::nullopt, c.open) << c.label;
        std::vector<DialogKind> queued;
        // The queue is compared in order and by kind only; the contents of the waiting dialogs are
        // not looked at.
        for (const Dialog& waiting : screen.dialogs.queue)
            queued.push_back(dialog_kind(waiting));
        EXPECT_EQ(queued, c.queued) << c.label;
        EXPECT_EQ(screen.outbox.commands, c.commands) << c.label;
        EXPECT_EQ(screen.outbox.links, c.links) << c.label;
        // A page opens outside the game's window.
        EXPECT_EQ(screen.outbox.fullscreen, c.links.empty()) << c.label;
        EXPECT_EQ(!std::holds_alternative<help_mode::Off>(screen.pointer->help_mode), c.help_mode) << c.label;
    }
}

TEST(HelpDialogs, TextWindowOkSendsOnlyWhatWasWritable)
{
    GameScreen book = testing::screen_with_dialog(dialog::TextWindow { "Day one.", "", 12, 1949, 200, true });
    // The field has the same limit of 200 as the window, so the typed text is not cut.
    TextField typed = new_text_field(200);
    typed.text = "Day one.\nDay two.";
    // The key is the text area's index in the layout, widget 2 as in the layout tests above. If
    // the dialog gains a widget before it, this number must change too.
    book.dialogs.input.field_states[2] = typed;
    press_button(book, "Ok");
    EXPECT_FALSE(book.dialogs.open);
    ASSERT_EQ(book.outbox.commands.size(), 1u);
    // The reply carries the window's own 12, by which it is matched to the request, and the typed
    // text instead of the one first shown.
    EXPECT_EQ(book.outbox.commands[0], protocol::ClientCommand { (protocol::client::TextWindowReply { 12, "Day one.\nDay two." }) });

    GameScreen cancelled = testing::screen_with_dialog(dialog::TextWindow { "Day one.", "", 12, 1949, 200, true });
    press_button(cancelled, "Cancel");
    EXPECT_FALSE(cancelled.dialogs.open);
    EXPECT_TRUE(cancelled.outbox.commands.empty());

    // Differs from the book in its last value only, apart from the text: the same "Ok" closes the
    // window but sends no reply, since nothing could be written.
    GameScreen sign = testing::screen_with_dialog(dialog::TextWindow { "Keep out.", "", 12, 1949, 200, false });
    press_button(sign, "Ok");
    EXPECT_FALSE(sign.dialogs.open);
    EXPECT_TRUE(sign.outbox.commands.empty());
}

} // namespace
} // namespace qm::client
