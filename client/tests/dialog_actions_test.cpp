// The dialog actions' joined table and what its rows do.

#include "client/dialogs/dialog_action_rows.h"
#include "client/dialogs/dialog_actions.h"
#include "client/dialogs/info_dialogs.h"
#include "client/dialogs/login_dialogs.h"
#include "client/tests/dialog_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

namespace qm::client {
namespace {

using testing::press_button;
using testing::screen_with_dialog;

// The families' tables are written apart; a (kind, label) answered twice
// would silently run whichever row was joined first.
TEST(DialogActionTable, NoKindAndLabelIsAnsweredTwice)
{
    std::set<std::pair<DialogKind, std::string_view>> seen;
    for (const ActionRow& row : dialog_action_table()) {
        // emplace gives false when the pair is there already, whichever family brought it.
        EXPECT_TRUE(seen.emplace(row.kind, row.label).second)
            << "kind " << int(row.kind) << " label \"" << row.label << "\" has two rows";
        EXPECT_NE(row.run, nullptr);
    }
    // An empty table would pass the loop without a single check.
    EXPECT_FALSE(seen.empty());
}

// True for a command of type C anywhere in the outbox; order and number do not matter.
template<typename C>
bool has_command(const GameScreen& screen)
{
    return std::any_of(screen.outbox.commands.begin(), screen.outbox.commands.end(),
        [](const protocol::ClientCommand& command) { return std::holds_alternative<C>(command); });
}

// One press of a button: the dialog, what the player did before, the
// label, and what must have happened.
struct PressCase {
    std::string_view name;
    Dialog dialog;
    std::string_view label;
    // Runs before the press and may be left empty; expect is called without a check and has to be
    // set.
    std::function<void(GameScreen&)> prepare;
    std::function<void(const GameScreen&)> expect;
    bool shown = true; // The dialog shows a button of that label.
};

// Every case gets a new screen, so nothing one press leaves behind reaches the next.
void run_press_cases(const std::vector<PressCase>& cases)
{
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameScreen screen = screen_with_dialog(c.dialog);
        if (c.prepare)
            c.prepare(screen);
        // A label without a button cannot be pressed, so it goes straight to the label's action,
        // past the search for a button.
        if (c.shown)
            press_button(screen, c.label);
        else
            testing::run_label_action(screen, c.label);
        c.expect(screen);
    }
}

TEST(DialogActions, InformationDialogs)
{
    // Shared by the buttons that merely close; quit_requested is included because Exit, too,
    // closes without sending anything.
    const auto closed_and_nothing_sent = [](const GameScreen& s) {
        EXPECT_FALSE(s.dialogs.open);
        EXPECT_TRUE(s.outbox.commands.empty());
        EXPECT_FALSE(s.login.quit_requested);
    };
    // Logout and Exit differ in what they leave: a command in one case, a quit request in the
    // other. The lower-case logout finds no action of its own, so the dialog closes and no Logout
    // is sent, while Help keeps it open.
    run_press_cases({
        { "logout logs out", dialog::CloseWarning {}, "Logout", {},
            [](const GameScreen& s) {
                EXPECT_FALSE(s.dialogs.open);
                EXPECT_TRUE(has_command<protocol::client::Logout>(s));
                EXPECT_FALSE(s.login.quit_requested);
            } },
        { "exit quits without logging out", dialog::CloseWarning {}, "Exit", {},
            [](const GameScreen& s) {
                EXPECT_FALSE(s.dialogs.open);
                EXPECT_TRUE(s.outbox.commands.empty());
                EXPECT_TRUE(s.login.quit_requested);
            } },
        { "cancel only closes", dialog::CloseWarning {}, "Cancel", {}, closed_and_nothing_sent },
        { "labels compare exactly", dialog::CloseWarning {}, "logout", {}, closed_and_nothing_sent, false },
        { "help leaves the warning open", dialog::CloseWarning {}, "Help", {},
            [](const GameScreen& s) { EXPECT_TRUE(s.dialogs.open); }, false },
        { "the site's button opens the front page and stays", dialog::About {}, product_site_host,
            [](GameScreen& s) { s.outbox.fullscreen = true; },
            [](const GameScreen& s) {
                EXPECT_TRUE(s.dialogs.open);
                EXPECT_EQ(s.outbox.links, std::vector<std::string> { built_in_product_pages().front_page });
                // prepare switched fullscreen on, so false here is the press's doing.
                EXPECT_FALSE(s.outbox.fullscreen);
            } },
        { "ok closes the information", dialog::About {}, "Ok", {}, closed_and_nothing_sent },
        { "later declines the update", dialog::UpdateOffer { std::nullopt, "2.1", 10 }, "Later", {},
            [](const GameScreen& s) {
                EXPECT_FALSE(s.dialogs.open);
                EXPECT_FALSE(s.outbox.update_requested);
            } },
    });
}

} // namespace
} // namespace qm::client

namespace qm::client {
namespace {

// The log-in dialog hands what was typed to the session and keeps no copy
// of the password in the dialog's fields.
TEST(DialogActions, LogInDialogsReachTheSession)
{
    GameScreen screen = testing::screen_with_dialog(account_login_dialog());
    // Set by hand so that LoggingIn below can only come from the press.
    screen.session_phase = SessionPhase::Idle;
    screen.screen_active = false;
    TextField account = new_text_field(account_number_max_length);
    account.text = "1234";
    TextField password = new_text_field(password_max_length);
    password.text = "hunter22";
    // Fields are kept under their widget index, so putting them there stands in for typing.
    screen.dialogs.input.field_states[account_number_widget] = account;
    screen.dialogs.input.field_states[password_widget] = password;
    testing::press_button(screen, "Ok");
    EXPECT_EQ(screen.session_phase, SessionPhase::LoggingIn);
    ASSERT_FALSE(screen.outbox.connection_requests.empty());
    // Null when the last request is of another kind. The pointer leads into the outbox, so it is
    // of no use once screen is replaced further down.
    const auto* log_in = std::get_if<request::LogIn>(&screen.outbox.connection_requests.back());
    ASSERT_NE(log_in, nullptr);
    // The typed digits arrive as a number, the password as the text itself.
    EXPECT_EQ(log_in->account, 1234u);
    EXPECT_EQ(log_in->password, "hunter22");
    ASSERT_TRUE(screen.dialogs.open);
    EXPECT_TRUE(std::holds_alternative<dialog::WaitNotice>(*screen.dialogs.open));
    // The notice has taken the log-in dialog's place, so text found here would be a leftover, the
    // password included.
    for (const auto& [index, field] : screen.dialogs.input.field_states)
        EXPECT_TRUE(field.text.empty()) << "field " << index;

    // Aborting the notice of a connection being made gives the connection up.
    screen = testing::screen_with_dialog(character_list_loading_notice());
    // The new screen needs the phase set again, or Idle after the press would show nothing.
    screen.session_phase = SessionPhase::LoggingIn;
    testing::press_button(screen, "Abort");
    EXPECT_EQ(screen.session_phase, SessionPhase::Idle);
    ASSERT_FALSE(screen.outbox.connection_requests.empty());
    EXPECT_TRUE(std::holds_alternative<request::Disconnect>(screen.outbox.connection_requests.back()));
}

} // namespace
} // namespace qm::client
