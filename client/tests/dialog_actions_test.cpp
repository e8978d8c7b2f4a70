// The dialog actions' joined table and what its rows do.

#include "client/dialogs/dialog_action_rows.h"
#include "client/dialogs/dialog_actions.h"
#include "client/dialogs/info_dialogs.h"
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
        EXPECT_TRUE(seen.emplace(row.kind, row.label).second)
            << "kind " << int(row.kind) << " label \"" << row.label << "\" has two rows";
        EXPECT_NE(row.run, nullptr);
    }
    EXPECT_FALSE(seen.empty());
}

template<typename C>
bool has_command(const GameScreen& screen)
{
    return std::any_of(screen.commands.begin(), screen.commands.end(),
        [](const protocol::ClientCommand& command) { return std::holds_alternative<C>(command); });
}

// One press of a button: the dialog, what the player did before, the
// label, and what must have happened.
struct PressCase {
    std::string_view name;
    Dialog dialog;
    std::string_view label;
    std::function<void(GameScreen&)> prepare;
    std::function<void(const GameScreen&)> expect;
};

void run_press_cases(const std::vector<PressCase>& cases)
{
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameScreen screen = screen_with_dialog(c.dialog);
        if (c.prepare)
            c.prepare(screen);
        press_button(screen, c.label);
        c.expect(screen);
    }
}

TEST(DialogActions, InformationDialogs)
{
    const auto closed_and_nothing_sent = [](const GameScreen& s) {
        EXPECT_FALSE(s.dialog);
        EXPECT_TRUE(s.commands.empty());
        EXPECT_FALSE(s.quit_requested);
    };
    run_press_cases({
        { "logout logs out", dialog::CloseWarning {}, "Logout", {},
            [](const GameScreen& s) {
                EXPECT_FALSE(s.dialog);
                EXPECT_TRUE(has_command<protocol::client::Logout>(s));
                EXPECT_FALSE(s.quit_requested);
            } },
        { "exit quits without logging out", dialog::CloseWarning {}, "Exit", {},
            [](const GameScreen& s) {
                EXPECT_FALSE(s.dialog);
                EXPECT_TRUE(s.commands.empty());
                EXPECT_TRUE(s.quit_requested);
            } },
        { "cancel only closes", dialog::CloseWarning {}, "Cancel", {}, closed_and_nothing_sent },
        { "labels compare exactly", dialog::CloseWarning {}, "logout", {}, closed_and_nothing_sent },
        { "help leaves the warning open", dialog::CloseWarning {}, "Help", {},
            [](const GameScreen& s) { EXPECT_TRUE(s.dialog); } },
        { "the site's button opens the front page and stays", dialog::About {}, product_site_host,
            [](GameScreen& s) { s.fullscreen = true; },
            [](const GameScreen& s) {
                EXPECT_TRUE(s.dialog);
                EXPECT_EQ(s.links, std::vector<std::string> { product_pages().front_page });
                EXPECT_FALSE(s.fullscreen);
            } },
        { "ok closes the information", dialog::About {}, "Ok", {}, closed_and_nothing_sent },
        { "later declines the update", dialog::UpdateOffer { std::nullopt, "2.1", 10 }, "Later", {},
            [](const GameScreen& s) {
                EXPECT_FALSE(s.dialog);
                EXPECT_FALSE(s.update_requested);
            } },
    });
}

} // namespace
} // namespace qm::client
