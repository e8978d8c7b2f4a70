/*
 * Tests the dialog state of a screen without laying out or drawing anything: one dialog is open,
 * and others wait in a queue. Opening fills the open place or joins the queue, closing brings up
 * the next one, and the time-out check acts on the open dialog alone. Time is the screen's own
 * clock, which the tests set by hand, so no test waits. Closing and timing out also take the focus
 * parts of the screen, because the last dialog to go can hand the keyboard to the input line.
 */
#include "client/screen/dialog.h"

#include "client/screen/game_screen.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

GameScreen fresh_screen()
{
    return new_game_screen(content::AppearanceTable {});
}

Dialog message(std::string title)
{
    return dialog::MessageBox { std::move(title), "text" };
}

// Boils the open dialog down to a string, so that one comparison checks both that a dialog is open
// and which one. Dialogs other than message boxes give their kind as a number, and no dialog gives
// "none", so do not use that as a title in a test.
std::string open_title(const GameScreen& screen)
{
    if (!screen.dialogs.open)
        return "none";
    if (const auto* box = std::get_if<dialog::MessageBox>(&*screen.dialogs.open))
        return box->title;
    return "kind " + std::to_string(int(dialog_kind(*screen.dialogs.open)));
}

// Sets an absolute time, not a step forward: successive calls replace the clock's value instead of
// adding to it.
void set_clock_ms(GameScreen& screen, int64_t ms)
{
    set_clock(screen, std::chrono::milliseconds(ms));
}

// Samples four kinds, not the whole list, so a mismatch confined to another kind passes here.
TEST(DialogModel, KindsFollowTheVariantOrder)
{
    EXPECT_EQ(dialog_kind(dialog::Options {}), DialogKind::Options);
    EXPECT_EQ(dialog_kind(dialog::MoveCount {}), DialogKind::MoveCount);
    EXPECT_EQ(dialog_kind(dialog::WaitNotice {}), DialogKind::WaitNotice);
    EXPECT_EQ(dialog_kind(dialog::ReportForm {}), DialogKind::ReportForm);
}

TEST(DialogModel, QueuedDialogsShowInArrivalOrder)
{
    GameScreen screen = fresh_screen();
    open_dialog(screen.dialogs, message("first"));
    open_dialog(screen.dialogs, message("second"));
    open_dialog(screen.dialogs, message("third"));
    EXPECT_EQ(open_title(screen), "first");
    close_dialog(screen.dialogs, dialog_focus(screen));
    EXPECT_EQ(open_title(screen), "second");
    close_dialog(screen.dialogs, dialog_focus(screen));
    EXPECT_EQ(open_title(screen), "third");
    close_dialog(screen.dialogs, dialog_focus(screen));
    EXPECT_EQ(open_title(screen), "none");
}

// A notice without an end time is dropped for the next dialog and is not put back in the queue.
// With an end time it keeps its place and the newcomer waits.
TEST(DialogModel, UntimedWaitNoticeGivesWayAtOnceTimedOneQueues)
{
    GameScreen screen = fresh_screen();
    open_dialog(screen.dialogs, dialog::WaitNotice { "Connecting", "Your character list is being loaded. Please wait.", {} });
    open_dialog(screen.dialogs, message("Sorry"));
    EXPECT_EQ(open_title(screen), "Sorry");
    EXPECT_TRUE(screen.dialogs.queue.empty());

    GameScreen timed = fresh_screen();
    open_dialog(timed.dialogs, dialog::WaitNotice { "Please wait", "Please wait for your character list.", 2000 });
    open_dialog(timed.dialogs, message("Sorry"));
    EXPECT_EQ(dialog_kind(*timed.dialogs.open), DialogKind::WaitNotice);
    ASSERT_EQ(timed.dialogs.queue.size(), 1u);
}

// The second dialog is needed: closing the first shows it, and it must not inherit the drag offset
// or selection left by its predecessor.
TEST(DialogModel, ShowingADialogResetsTheInputState)
{
    GameScreen screen = fresh_screen();
    open_dialog(screen.dialogs, message("first"));
    open_dialog(screen.dialogs, message("second"));
    screen.dialogs.input.drag_x = 40;
    screen.dialogs.input.selection = 3;
    close_dialog(screen.dialogs, dialog_focus(screen));
    EXPECT_EQ(screen.dialogs.input, DialogInput {});
}

TEST(DialogModel, ClosingTheLastDialogOnAnActiveScreenFocusesTheInputLine)
{
    GameScreen screen = fresh_screen();
    open_dialog(screen.dialogs, message("first"));
    open_dialog(screen.dialogs, message("second"));
    close_dialog(screen.dialogs, dialog_focus(screen));
    // The second dialog has just come up, so the keyboard must not go to the input line yet.
    EXPECT_FALSE(screen.console.input_focus);
    close_dialog(screen.dialogs, dialog_focus(screen));
    EXPECT_TRUE(screen.console.input_focus);
    EXPECT_TRUE(screen.input_seen);

    GameScreen login = fresh_screen();
    // With the screen inactive, closing the last dialog must leave the input line without focus.
    login.screen_active = false;
    open_dialog(login.dialogs, message("first"));
    close_dialog(login.dialogs, dialog_focus(login));
    EXPECT_FALSE(login.console.input_focus);
}

// The hint takes the place of the open list and goes ahead of what was already waiting. Closing it
// brings up the queued message, not the list again.
TEST(DialogModel, ShowNextGoesBeforeTheQueue)
{
    GameScreen screen = fresh_screen();
    open_dialog(screen.dialogs, dialog::HintList {});
    open_dialog(screen.dialogs, message("queued"));
    show_dialog_next(screen.dialogs, dialog_focus(screen), dialog::Hint { 3 });
    EXPECT_EQ(dialog_kind(*screen.dialogs.open), DialogKind::Hint);
    close_dialog(screen.dialogs, dialog_focus(screen));
    EXPECT_EQ(open_title(screen), "queued");
}

// End times are points on the clock, not durations: a notice opened at 1000 with 3000 closes at
// 3000, not at 4000. The limit itself counts as reached, so 2999 gives None and 3000 gives Closed.
// The list keeps the 31000 it was opened with, although it only came up at 3000.
TEST(DialogModel, CharacterListWaitsBehindTheTimedNoticeAndClosesAtItsOwnTime)
{
    GameScreen screen = fresh_screen();
    set_clock_ms(screen, 1000);
    open_dialog(screen.dialogs, dialog::WaitNotice { "Please wait", "Please wait for your character list.", 3000 });
    open_dialog(screen.dialogs, dialog::CharacterList { 31000 });
    set_clock_ms(screen, 2999);
    EXPECT_EQ(run_dialog_time_outs(screen.dialogs, dialog_focus(screen), screen.session_phase, clock_ms(screen)), DialogTimeOut::None);
    set_clock_ms(screen, 3000);
    EXPECT_EQ(run_dialog_time_outs(screen.dialogs, dialog_focus(screen), screen.session_phase, clock_ms(screen)), DialogTimeOut::Closed);
    EXPECT_EQ(dialog_kind(*screen.dialogs.open), DialogKind::CharacterList);
    set_clock_ms(screen, 30999);
    EXPECT_EQ(run_dialog_time_outs(screen.dialogs, dialog_focus(screen), screen.session_phase, clock_ms(screen)), DialogTimeOut::None);
    set_clock_ms(screen, 31000);
    EXPECT_EQ(run_dialog_time_outs(screen.dialogs, dialog_focus(screen), screen.session_phase, clock_ms(screen)), DialogTimeOut::Closed);
    EXPECT_FALSE(screen.dialogs.open);
}

// The queued list's time, 10, is long past at 5000, yet nothing happens because the message in
// front has no end time.
TEST(DialogModel, OnlyTheOpenDialogsTimeIsChecked)
{
    GameScreen screen = fresh_screen();
    open_dialog(screen.dialogs, message("open"));
    open_dialog(screen.dialogs, dialog::CharacterList { 10 });
    set_clock_ms(screen, 5000);
    EXPECT_EQ(run_dialog_time_outs(screen.dialogs, dialog_focus(screen), screen.session_phase, clock_ms(screen)), DialogTimeOut::None);
    EXPECT_EQ(open_title(screen), "open");
    // An untimed notice never runs out.
    GameScreen untimed = fresh_screen();
    open_dialog(untimed.dialogs, dialog::WaitNotice { "Connecting", "Connecting to the game world. Please wait.", {} });
    set_clock_ms(untimed, 1'000'000);
    EXPECT_EQ(run_dialog_time_outs(untimed.dialogs, dialog_focus(untimed), untimed.session_phase, clock_ms(untimed)), DialogTimeOut::None);
}

// The session phase decides what the same expired dialog reports: Idle asks for a new connection,
// InGame merely closes it.
TEST(DialogModel, WaitingListRetriesOnlyOutsideTheGame)
{
    GameScreen out = fresh_screen();
    out.session_phase = SessionPhase::Idle;
    open_dialog(out.dialogs, dialog::WaitingList { "full", 5000, 5 });
    set_clock_ms(out, 5000);
    EXPECT_EQ(run_dialog_time_outs(out.dialogs, dialog_focus(out), out.session_phase, clock_ms(out)), DialogTimeOut::RetryConnection);
    EXPECT_FALSE(out.dialogs.open);

    GameScreen in = fresh_screen();
    in.session_phase = SessionPhase::InGame;
    open_dialog(in.dialogs, dialog::WaitingList { "full", 5000, 5 });
    set_clock_ms(in, 6000);
    EXPECT_EQ(run_dialog_time_outs(in.dialogs, dialog_focus(in), in.session_phase, clock_ms(in)), DialogTimeOut::Closed);
}

TEST(DialogModel, TimesAreNotCutAt32Bits)
{
    // 30 days: past the largest 32-bit millisecond count.
    GameScreen screen = fresh_screen();
    // The cast on the first factor makes the whole product 64-bit; in plain int it would overflow.
    // The result, 2,592,000,000, is above the signed 32-bit maximum of 2,147,483,647. An end time
    // cut to that type would turn negative and count as already past, so the first check below
    // would report Closed instead of None.
    const int64_t later = int64_t(30) * 24 * 3600 * 1000;
    set_clock_ms(screen, later);
    open_dialog(screen.dialogs, dialog::CharacterList { later + 30000 });
    EXPECT_EQ(run_dialog_time_outs(screen.dialogs, dialog_focus(screen), screen.session_phase, clock_ms(screen)), DialogTimeOut::None);
    set_clock_ms(screen, later + 30000);
    EXPECT_EQ(run_dialog_time_outs(screen.dialogs, dialog_focus(screen), screen.session_phase, clock_ms(screen)), DialogTimeOut::Closed);
}

// Equality goes by content, including the nested statement, so a copy equals its source while an
// empty and a filled form differ.
TEST(DialogModel, CopiesOfAReportFormAreEqual)
{
    const Dialog bare = dialog::ReportForm {};
    const Dialog full = dialog::ReportForm { "Someone", Statement { "Someone", "hello", 77 } };
    EXPECT_EQ(Dialog(bare), bare);
    EXPECT_EQ(Dialog(full), full);
    EXPECT_NE(bare, full);
}

} // namespace
} // namespace qm::client
