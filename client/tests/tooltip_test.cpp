/*
 * Checks tooltip texts, the wait before a tooltip appears and the box it is drawn in. Lookups go
 * from an element, a status icon's number or a console tab to a text, or to nothing. The timing
 * test feeds pointer moves and clock values into the state kept in screen.pointer, while the
 * drawing tests put a text there directly and read the resulting draw commands back. Tests that
 * look up by position take their coordinates from the hit regions or the sidebar of one shared
 * layout, so regions and lookup must be computed with that same layout.
 */
#include "client/frame/tooltip.h"

#include "client/dialogs/login_dialogs.h"
#include "client/input/hit_regions.h"
#include "client/panels/recording_controls.h"
#include "client/screen/game_screen.h"
#include "client/tests/screen_support.h"
#include "client/ui/pointer_state.h"
#include "client/ui/tooltip_wait.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

using testing::generated_assets;

// The pointer positions found by centre_of are valid only in this layout, so the lookups below are
// given the same one.
const ScreenLayout layout = compute_screen_layout(1012, 730, 0, Stretching::Allowed);

GameScreen in_game()
{
    // Tooltips need an active screen: SourcesThatSayNothing ends by clearing this flag and getting
    // no text at a point that gave one before.
    GameScreen screen = new_game_screen(generated_assets().appearances);
    screen.screen_active = true;
    return screen;
}

// The centre of the first region holding the element.
std::optional<render::Point> centre_of(const GameScreen& screen, const UiElement& element)
{
    // Regions are compared by the whole element, payload included, and the first match wins. The
    // halves are integer divisions: a region at x = 10 with w = 5 gives x = 12, which is still
    // inside. An element without a region gives nullopt, so callers assert on the result before
    // using it.
    for (const HitRegion& region : ui_hit_regions(generated_assets(), layout, screen))
        if (region.element == element)
            return render::Point { region.rect.x + region.rect.w / 2, region.rect.y + region.rect.h / 2 };
    return std::nullopt;
}

TEST(Tooltip, ButtonTextsFollowTheScreensState)
{
    GameScreen screen = in_game();
    const element::SideWindowToggle skills { { SideWindowKind::Skills, 0 } };
    EXPECT_EQ(button_tooltip(screen, skills), "Open skills window (Ctrl+S)");
    // Opening the window is the only change between the two checks on `skills`, so the text must
    // be worked out from the open side windows at the time of the call. The VIP button still says
    // "Open", as the state is looked up for each kind.
    open_side_window(screen.panels.side_windows, SideWindowKind::Skills, 0, 100, 60);
    EXPECT_EQ(button_tooltip(screen, skills), "Close skills window (Ctrl+S)");
    EXPECT_EQ(button_tooltip(screen, element::SideWindowToggle { { SideWindowKind::Vip, 0 } }), "Open VIP window (Ctrl+P)");

    struct Case {
        UiElement element;
        // nullopt means that the element has no tooltip at all, which differs from an empty text.
        std::optional<std::string> text;
    };
    // These texts hold for a newly made screen: secure mode on, inventory full size, server
    // messages hidden and no counteroffer. FightMode { 7 } is none of the named modes and shows
    // that the defensive text is what remains when neither of the other two matches.
    const Case cases[] = {
        { element::LogoutButton {}, "Leave the game (Ctrl+Q or Ctrl+L)" },
        { element::FightModeButton { FightMode::Offensive }, "Offensive fighting" },
        { element::FightModeButton { FightMode::Balanced }, "Balanced fighting" },
        { element::FightModeButton { FightMode { 7 } }, "Defensive fighting" },
        { element::ChaseModeButton { ChaseMode::Stand }, "Stand while fighting" },
        { element::ChaseModeButton { ChaseMode::Chase }, "Chase opponent" },
        { element::SecureModeButton {}, "You cannot attack unmarked characters" },
        { element::InventoryToggle {}, "Minimise inventory" },
        { element::ServerMessagesButton {}, "Show server messages in this channel (Ctrl+M)" },
        { element::TradeButton { 0 }, "Accept offer" },
        { element::TradeButton { 1 }, "Cancel offer" },
        { element::SideWindowButton { { SideWindowKind::Battle, 0 }, 2 }, "Close this window" },
        { element::ReplayButton { 4 }, "Stop playing, back to the start screen" },
        { element::HintButton {}, "Receive hint" },
        { element::CompassButton {}, std::nullopt },
        { element::AutomapButton { 2 }, std::nullopt },
        { element::ConsoleResize {}, std::nullopt },
        { element::LoginMenuButton { 0 }, std::nullopt },
    };
    // The number printed on failure is the variant's index, so it tells the kind of element but
    // not its payload: the three fight mode rows print the same one.
    for (const Case& c : cases)
        EXPECT_EQ(button_tooltip(screen, c.element), c.text) << int(c.element.index());

    // Each of these four settings turns one text from the table above into its opposite. The trade
    // state matters to the second trade button: "Cancel offer" becomes "Reject offer" once a
    // counteroffer has come.
    screen.combat.secure = SecureMode::Off;
    screen.panels.inventory_minimised = true;
    screen.console.server_messages_button = true;
    screen.panels.trade_state = TradeState::CounterofferReceived;
    EXPECT_EQ(button_tooltip(screen, element::SecureModeButton {}), "You can attack any character");
    EXPECT_EQ(button_tooltip(screen, element::InventoryToggle {}), "Maximise inventory");
    EXPECT_EQ(button_tooltip(screen, element::ServerMessagesButton {}), "Hide server messages in this channel (Ctrl+M)");
    EXPECT_EQ(button_tooltip(screen, element::TradeButton { 1 }), "Reject offer");
}

TEST(Tooltip, StatusIconTexts)
{
    EXPECT_EQ(status_icon_text(228u), "You are poisoned");
    EXPECT_EQ(status_icon_text(239u), "You have killed too many unmarked players");
    // The numbers just below 228 and just above 239 have no text, so both ends of the range belong
    // to it.
    EXPECT_FALSE(status_icon_text(227u));
    EXPECT_FALSE(status_icon_text(240u));
}

TEST(Tooltip, ConsoleTabShowsOnlyACutName)
{
    Console console = new_console(0);
    // A copy of the first channel keeps its other fields valid, and being a copy it is not
    // affected when push_back moves the vector's contents.
    Channel cut = console.channels.front();
    cut.name = "A channel with a very long name indeed";
    cut.tab_id = 41;
    console.channels.push_back(cut);
    EXPECT_FALSE(console_tab_tooltip(console, generated_assets(), 0)); // "Default" fits.
    // The lookup goes by tab_id, not by position in the list: the long name sits at index 1 but is
    // asked for as 41. An id without a channel, such as 99, gives nothing.
    EXPECT_EQ(console_tab_tooltip(console, generated_assets(), 41), cut.name);
    EXPECT_FALSE(console_tab_tooltip(console, generated_assets(), 99));
}

TEST(Tooltip, LooksUpOnlyAfterAFullRestAndOnce)
{
    GameScreen screen = in_game();
    screen.pending_hints.blink = 0; // Shows the hint button.
    const auto button = centre_of(screen, element::HintButton {});
    ASSERT_TRUE(button);
    // update_tooltip takes no coordinates, so the position has to be in the pointer state as well
    // as being reported as a move.
    screen.pointer->position = PointerPosition { button->x, button->y };
    // The rest starts at 100 and is full at 110: after 9 ticks there is no text yet, after 10
    // there is.
    note_tooltip_pointer_move(*screen.pointer, button->x, button->y, 100);
    update_tooltip(screen, generated_assets(), layout, 109);
    EXPECT_FALSE(screen.pointer->tooltip);
    update_tooltip(screen, generated_assets(), layout, 110);
    EXPECT_EQ(screen.pointer->tooltip, "Receive hint");
    // The cleared flag is what keeps one rest from causing a lookup on each later update.
    EXPECT_FALSE(screen.pointer->rest_pending);

    // A one-pixel move hides it and waits again.
    screen.pointer->position = PointerPosition { button->x + 1, button->y };
    // The move at 115 drops the text at once, before any update runs, and starts a new wait that
    // would end at 125. The update at 124 is one tick early.
    note_tooltip_pointer_move(*screen.pointer, button->x + 1, button->y, 115);
    EXPECT_FALSE(screen.pointer->tooltip);
    update_tooltip(screen, generated_assets(), layout, 124);
    EXPECT_FALSE(screen.pointer->tooltip);
    // Hiding also cancels the pending rest. Without that, the update at 200 would find the wait
    // long over and bring the text back under a pressed button.
    hide_tooltip(*screen.pointer); // A press: no lookup after the rest.
    update_tooltip(screen, generated_assets(), layout, 200);
    EXPECT_FALSE(screen.pointer->tooltip);
}

TEST(Tooltip, SourcesThatSayNothing)
{
    GameScreen screen = in_game();
    screen.pending_hints.blink = 0;
    const auto button = centre_of(screen, element::HintButton {});
    ASSERT_TRUE(button);
    // This first lookup proves that the point does have a text, so the silence at the same point
    // further down can only come from the changed state.
    EXPECT_EQ(tooltip_at(screen, generated_assets(), layout, button->x, button->y), "Receive hint");
    // Even a menu without items silences what lies beneath it.
    screen.popup_menu = OpenPopupMenu {};
    EXPECT_FALSE(tooltip_at(screen, generated_assets(), layout, button->x, button->y));
    // The menu has to go again, or the checks below would see nothing for the wrong reason.
    screen.popup_menu.reset();
    // The compass and the mini-map's buttons lie inside the mini-map box.
    EXPECT_FALSE(tooltip_at(screen, generated_assets(), layout, layout.sidebar.x + 160, layout.sidebar.y + 20));
    // A status icon has no hit region, but its meaning shows.
    screen.world.icons = 0x01;
    EXPECT_EQ(tooltip_at(screen, generated_assets(), layout, layout.sidebar.x + 12, layout.sidebar.y + 304),
        "You are poisoned");
    // The same height but further right, past the one icon that is set: the text belongs to the
    // icon's place and not to the whole row.
    EXPECT_FALSE(tooltip_at(screen, generated_assets(), layout, layout.sidebar.x + 160, layout.sidebar.y + 304));
    screen.screen_active = false;
    EXPECT_FALSE(tooltip_at(screen, generated_assets(), layout, button->x, button->y));
}

// The tooltip's dimmed box, and the font its text is written in.
struct DrawnTooltip {
    render::Rect box;
    // A start value the tests don't expect, so that a tooltip drawn without text fails the font
    // check.
    uint8_t font = 255;
};

// The list is new and only draw_tooltip writes to it, so the commands found belong to the tooltip.
// Should there be several of a kind, the last one counts.
DrawnTooltip drawn_tooltip(const GameScreen& screen, int32_t width, int32_t height)
{
    render::DrawList list = render::make_draw_list({ width, height });
    render::Painter painter = render::make_painter(list, &generated_assets());
    draw_tooltip(painter, screen, width, height);
    DrawnTooltip drawn;
    for (const render::DrawCommand& command : list.commands) {
        if (const auto* dim = std::get_if<render::command::Dim>(&command.kind)) {
            EXPECT_EQ(dim->amount, 179);
            drawn.box = dim->rect;
        }
        if (const auto* text = std::get_if<render::command::Text>(&command.kind))
            drawn.font = text->font;
    }
    return drawn;
}

render::Rect drawn_box(const GameScreen& screen, int32_t width, int32_t height)
{
    return drawn_tooltip(screen, width, height).box;
}

TEST(Tooltip, WrittenInTheFirstFontOfTheList)
{
    GameScreen screen = in_game();
    screen.pointer->tooltip = "Open options";
    // Text and position are set by hand, which leaves out the rest and the lookup.
    screen.pointer->tooltip_position = { 300, 300 };
    const DrawnTooltip drawn = drawn_tooltip(screen, 800, 600);
    EXPECT_EQ(drawn.font, 1) << "\"font-1\", not the default font";
    // The box is the text plus 8 pixels each way, so 75 by 21 means a text of 67 by 13 in this
    // font. The two fonts differ by only a pixel or two here, which is why exact sizes are
    // compared.
    EXPECT_EQ(drawn.box.w, 75) << "77 in the default font";
    EXPECT_EQ(drawn.box.h, 21) << "22 in the default font";
}

TEST(Tooltip, BoxStaysInsideTheWindow)
{
    GameScreen screen = in_game();
    screen.pointer->tooltip = "Open options";
    const render::Font& font = render::font_by_number(generated_assets(), 1);
    // One letter spacing is taken off, as the box doesn't count the gap after the last letter.
    const int32_t tw = render::text_width(font, "Open options") - font.spacing;
    const int32_t th = render::text_max_height(font, "Open options");

    screen.pointer->tooltip_position = { 300, 300 };
    // The box stands on the pointer: with a text 13 high its top is at 300 - 13 - 8 = 279 and its
    // left edge at the pointer's x.
    EXPECT_EQ(drawn_box(screen, 800, 600), (render::Rect { 300, 300 - th - 8, tw + 8, th + 8 }));
    screen.pointer->tooltip_position = { 795, 5 }; // Right edge and top: pushed inside, down to y = 1.
    // With a text 67 wide, x becomes 800 - 67 - 9 = 724, so the box ends at 799 and leaves one
    // pixel free. The top would be 5 - 21 = -16 and is raised to 1.
    EXPECT_EQ(drawn_box(screen, 800, 600), (render::Rect { 800 - tw - 9, 1, tw + 8, th + 8 }));
    screen.pointer->tooltip_position = { 40, 5 }; // Wider than the window: at x = 1.
    // The window is 8 pixels narrower than the box. Pushing it in from the right would give x =
    // -9, so the limit stops at 1.
    EXPECT_EQ(drawn_box(screen, tw, 600).x, 1);
    screen.pointer->tooltip_position = { -4, 5 };
    // The limit only lowers x: -4 is already below it and stays, whereas a negative y is raised.
    EXPECT_EQ(drawn_box(screen, tw, 600).x, -4);
}

} // namespace
} // namespace qm::client

namespace qm::client {
namespace {

TEST(Tooltip, RecButtonAndCutDialogRows)
{
    GameScreen screen = in_game();
    screen.recordings.folder = "/nowhere";
    // The button's text follows these controls: "Start" while they hold no recording name, "Stop"
    // with the name in brackets once they do.
    screen.recordings.controls = RecordingControls {};
    const auto rec = centre_of(screen, element::RecButton {});
    ASSERT_TRUE(rec);
    EXPECT_EQ(tooltip_at(screen, generated_assets(), layout, rec->x, rec->y), "Start recording this game");
    screen.recordings.controls->recording_name = "2026-12-16 09-10.rec";
    EXPECT_EQ(tooltip_at(screen, generated_assets(), layout, rec->x, rec->y), "Stop recording (2026-12-16 09-10.rec)");

    // A character list row too long for its list shows whole under the pointer;
    // a short one says nothing.
    const std::string long_name = "Aldebrand Fenwick of the Northern Marches and the Isles";
    screen.login.characters = { { long_name, "Vestra", 0x7F000001, 7172, std::nullopt }, { "Ann", "Vestra", 0x7F000001, 7172, std::nullopt } };
    open_dialog(screen.dialogs, character_list_dialog(0));
    std::vector<std::optional<std::string>> texts;
    // The regions are computed anew because the dialog has just been opened. Two pixels in from a
    // region's corner is a point inside it.
    for (const HitRegion& region : ui_hit_regions(generated_assets(), layout, screen))
        if (const auto* widget = std::get_if<element::DialogElement>(&region.element); widget && widget->widget == character_list_widget)
            texts.push_back(tooltip_at(screen, generated_assets(), layout, region.rect.x + 2, region.rect.y + 2));
    // With no region found the search below would fail too, but without telling that the list
    // itself is missing.
    ASSERT_FALSE(texts.empty());
    // One row with the long name is enough. Rows may give no text, so the optional is tested
    // before it is searched.
    EXPECT_NE(std::find_if(texts.begin(), texts.end(), [&](const auto& text) { return text && text->find("Aldebrand") != std::string::npos; }),
        texts.end());
}

} // namespace
} // namespace qm::client
