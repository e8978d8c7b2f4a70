/*
 * Opens the rule-violation and bug-report dialogs on a fresh game screen and checks their layout
 * and what they send. The rights steer the form: bit n of a reason's byte grants action n, and a
 * chosen row is an index into the lists filtered by those rights. Typed text, ticks and chosen
 * rows sit in the screen's dialog input, so a test opens the dialog first, fills that input next
 * and presses a button last. The outcome is read from the outbox, the status line and whether a
 * dialog is still open.
 */
#include "client/dialogs/report_dialogs.h"

#include "client/dialogs/dialog_actions.h"
#include "client/screen/game_screen.h"
#include "client/tests/dialog_support.h"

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

GameScreen screen_with(Dialog dialog, const ReportRights& rights = {})
{
    GameScreen screen = new_game_screen(content::AppearanceTable {});
    screen.world.rights = rights;
    open_dialog(screen.dialogs, std::move(dialog));
    return screen;
}

std::vector<std::string> row_texts(const widget::ListBox& list)
{
    std::vector<std::string> texts;
    for (const ListRow& row : list.rows)
        texts.push_back(row.text);
    return texts;
}

// Stands in for typing: it replaces the whole input state of one widget, so earlier text there is
// lost, and puts the cursor behind the last character.
void type_into(GameScreen& screen, uint64_t widget, std::string text)
{
    TextField field = new_text_field(100);
    // The length is read before the text is moved into the field, since a moved-from string has no
    // size to rely on.
    field.cursor = text.size();
    field.text = std::move(text);
    screen.dialogs.input.field_states[widget] = field;
}

// Builds rights from pairs of reason number and action bits. A reason not listed keeps byte 0 from
// the value initialisation, which grants nothing and keeps it out of the reason list.
ReportRights rights_with(std::initializer_list<std::pair<size_t, uint8_t>> bytes)
{
    ReportRights rights {};
    for (const auto& [reason, byte] : bytes)
        rights[reason] = byte;
    return rights;
}

// The number pairs are half-open ranges. Reason 9 has 0x41, bits 0 and 6, hence actions 0 and 6;
// reason 3 has 0x80, only bit 7, which lies outside the range 0 to 7 but still makes the reason
// count as allowed.
TEST(ReportDialogs, RightsDecideTheOfferedReasonsAndActions)
{
    const ReportRights rights = rights_with({ { 9, 0x41 }, { 3, 0x80 }, { 31, 0xFF } });
    EXPECT_EQ(allowed_reasons(rights, 0, 32), (std::vector<uint8_t> { 3, 9, 31 }));
    EXPECT_EQ(allowed_reasons(rights, 4, 31), (std::vector<uint8_t> { 9 }));
    EXPECT_EQ(allowed_actions(rights, 9, 0, 7), (std::vector<uint8_t> { 0, 6 }));
    EXPECT_EQ(action_names(allowed_actions(rights, 9, 0, 7)),
        (std::vector<std::string_view> { "Notation", "Statement Report" }));
    // Only the IP banishment: the reason shows, with nothing in the form's action list.
    EXPECT_TRUE(allowed_actions(rights, 3, 0, 7).empty());
    EXPECT_EQ(allowed_actions(rights, 31, 5, 8), (std::vector<uint8_t> { 5, 6, 7 }));
    // Numbers past the last name, 32 for reasons and 8 for actions, are dropped, so the result can
    // be shorter than the input.
    EXPECT_EQ(reason_names({ 0, 31, 32 }), (std::vector<std::string_view> { "1a) Offensive name", "Invalid payment" }));
    EXPECT_EQ(action_names({ 7, 8 }), (std::vector<std::string_view> { "IP Banishment" }));
    // Rows count through the allowed reasons 3, 9 and 31: row 1 is reason 9, while row 3 is one
    // past the end and gives nothing.
    EXPECT_EQ(reason_at_row(rights, 1), 9);
    EXPECT_EQ(reason_at_row(rights, 3), std::nullopt);
    EXPECT_EQ(reason_at_row(rights, std::nullopt), std::nullopt);
    EXPECT_TRUE(allowed_reasons(ReportRights {}, 0, 32).empty());
}

TEST(ReportDialogs, ViolationRequestAndBugReportLayouts)
{
    const DialogLayout request = testing::open_layout(screen_with(dialog::ViolationRequest {}));
    EXPECT_EQ(request.title, "Report Rule Violation");
    EXPECT_EQ(request.width, 286);
    EXPECT_EQ(request.height, 179);
    EXPECT_EQ(widget_at<widget::Label>(request, 0).text.size(), 165u);
    const auto& line = widget_at<widget::TextInput>(request, 1);
    // The line fills the width between margins of 18: 286 - 2 * 18 = 250.
    EXPECT_EQ(line.rect, (render::Rect { 18, 103, 250, 16 }));
    EXPECT_TRUE(line.focused);
    EXPECT_EQ(line.field.max_length, 255u);

    const DialogLayout bug = testing::open_layout(screen_with(dialog::BugReport {}));
    EXPECT_EQ(bug.title, "Reporting");
    EXPECT_EQ(bug.height, 253);
    const auto& area = widget_at<widget::TextArea>(bug, 1);
    EXPECT_TRUE(area.editable);
    EXPECT_EQ(area.text, "");
    EXPECT_EQ(area.cursor, 0u);
    EXPECT_EQ(area.rect.y, 61);
    // The notice is never cut: the dialog is at least as wide as its text.
    const auto& notice = widget_at<widget::Label>(bug, 0);
    EXPECT_GE(notice.rect.w, dialog_text_label(dialog_font(assets()), 0, 0, notice.text).rect.w);
    EXPECT_EQ(bug.width, notice.rect.w + 36);
}

TEST(ReportDialogs, ReportFormLayout)
{
    // Three reasons with different bits: 0x03 is actions 0 and 1, 0x41 is 0 and 6, and 0xC5 is 0,
    // 2, 6 and 7. They become rows 0, 1 and 2 in order of reason number.
    const ReportRights rights = rights_with({ { 0, 0x03 }, { 9, 0x41 }, { 10, 0xC5 } });
    GameScreen screen = screen_with(dialog::ReportForm {}, rights);
    DialogLayout layout = testing::open_layout(screen);
    EXPECT_EQ(layout.title, "Rule Violation");
    EXPECT_EQ(layout.width, 336);
    EXPECT_EQ(layout.height, 438);
    const auto& name = widget_at<widget::TextInput>(layout, report_name_widget);
    EXPECT_EQ(name.rect, (render::Rect { 18, 47, 300, 16 }));
    EXPECT_TRUE(name.focused);
    EXPECT_EQ(name.field.max_length, 29u);
    const auto& reasons = widget_at<widget::ListBox>(layout, report_reason_widget);
    EXPECT_EQ(reasons.rect, (render::Rect { 18, 139, 300, 77 }));
    EXPECT_EQ(list_visible_rows(reasons.rect), 5);
    EXPECT_EQ(row_texts(reasons),
        (std::vector<std::string> { "1a) Offensive name", "2a) Offensive statement", "2b) Spamming" }));
    const auto& actions = widget_at<widget::ListBox>(layout, report_action_widget);
    EXPECT_EQ(actions.rect, (render::Rect { 18, 246, 300, 49 }));
    EXPECT_EQ(list_visible_rows(actions.rect), 3);
    // The actions belong to a reason, so the list stays empty until a reason row is chosen,
    // whatever the rights grant.
    EXPECT_TRUE(actions.rows.empty());
    EXPECT_EQ(widget_at<widget::CheckBox>(layout, report_ip_ban_widget).label, "IP Address Banishment");
    const auto& comment = widget_at<widget::TextInput>(layout, report_comment_widget);
    EXPECT_EQ(comment.rect, (render::Rect { 18, 362, 300, 16 }));
    EXPECT_FALSE(comment.focused);
    EXPECT_EQ(comment.field.max_length, 100u);
    // Nothing chosen: only the statement is locked, and the IP box is greyed.
    EXPECT_EQ(layout.read_only, (std::set<uint64_t> { 3 }));
    EXPECT_EQ(layout.disabled, (std::set<uint64_t> { 8 }));

    // What a chosen reason row should bring: the texts of the action list and the ids of the
    // greyed widgets, 3 being the statement and 8 the IP box.
    struct Case {
        uint64_t row;
        std::vector<std::string> actions;
        std::set<uint64_t> disabled;
    };
    const Case cases[] = {
        // A name reason has no statement to send.
        { 0, { "Notation", "Name Report" }, { 3, 8 } },
        { 1, { "Notation", "Statement Report" }, { 8 } },
        // The IP banishment right opens the box.
        { 2, { "Notation", "Banishment", "Statement Report" }, {} },
    };
    for (const Case& c : cases) {
        screen.dialogs.input.selection = c.row;
        layout = testing::open_layout(screen);
        EXPECT_EQ(row_texts(widget_at<widget::ListBox>(layout, report_action_widget)), c.actions) << c.row;
        EXPECT_EQ(layout.disabled, c.disabled) << c.row;
    }
}

TEST(ReportDialogs, EveryTextIsShownWhole)
{
    expect_texts_fit(testing::open_layout(screen_with(dialog::ViolationRequest {})));
    expect_texts_fit(testing::open_layout(screen_with(dialog::BugReport {})));
    // 0xFF grants each action, so with row 0 chosen the action list is full and its longest name
    // is measured too.
    GameScreen form = screen_with(dialog::ReportForm { "Brant", std::nullopt }, rights_with({ { 10, 0xFF } }));
    form.dialogs.input.selection = 0;
    expect_texts_fit(testing::open_layout(form));
}

TEST(ReportDialogs, ReportFormFromAConsoleLine)
{
    // A statement is speaker, text and number. The speaker fills the name line and locks it, so
    // the focus passes on to the comment.
    const dialog::ReportForm form { std::nullopt, Statement { "Brant", "buy gold", 77 } };
    const DialogLayout layout = testing::open_layout(screen_with(form, rights_with({ { 9, 0x41 } })));
    const auto& name = widget_at<widget::TextInput>(layout, report_name_widget);
    EXPECT_EQ(name.field.text, "Brant");
    EXPECT_EQ(name.field.cursor, 5u);
    EXPECT_FALSE(name.focused);
    const auto& statement = widget_at<widget::TextInput>(layout, report_statement_widget);
    EXPECT_EQ(statement.field.text, "buy gold");
    // It can be selected and copied, never lengthened.
    EXPECT_EQ(statement.field.max_length, 8u);
    EXPECT_TRUE(widget_at<widget::TextInput>(layout, report_comment_widget).focused);
    EXPECT_EQ(layout.read_only, (std::set<uint64_t> { 1, 3 }));

    // A given name wins over the speaker.
    const dialog::ReportForm named { "Alba", Statement { "Brant", "buy gold", 77 } };
    const DialogLayout named_layout = testing::open_layout(screen_with(named));
    EXPECT_EQ(widget_at<widget::TextInput>(named_layout, report_name_widget).field.text, "Alba");
}

struct ReportCase {
    std::string_view what;
    std::string name;
    // A row of the filtered reason list, not a reason number; likewise the action row counts only
    // the actions granted for that reason.
    std::optional<uint64_t> reason_row;
    std::optional<uint64_t> action_row;
    std::string comment;
    std::optional<Statement> statement;
    bool tick_ip_ban;
    std::string_view status; // Empty: none.
    std::optional<protocol::client::ReportViolation> sent;
};

// When several things are missing, one message is left. With name, reason and comment all missing
// it is the one about the comment; with a comment typed it is the one about the reason, ahead of
// the name. The other failing cases break one rule at a time to show its message.
TEST(ReportDialogs, ChecksInOrderAndTheCommandSent)
{
    // Reason rows: 0 → reason 0 (0x03), 1 → reason 9 (0x41), 2 → reason 10 (0xC5), 3 → reason 12 (0x80).
    const ReportRights rights = rights_with({ { 0, 0x03 }, { 9, 0x41 }, { 10, 0xC5 }, { 12, 0x80 } });
    const Statement spam { "Brant", "buy gold", 77 };
    // Number 0 marks a statement that cannot be referred to: a statement report on it is refused,
    // and 0 is also what a command carries when it has no statement.
    const Statement unnumbered { "Brant", "buy gold", 0 };
    using protocol::client::ReportViolation;
    // Action rows depend on the reason: reason 9 has actions 0 and 6, so action row 1 is action 6,
    // while for reason 10 with 0, 2 and 6 the same row is action 2. Reason 12 has only bit 7, so
    // its action list is empty and row 0 picks nothing.
    const ReportCase cases[] = {
        { "nothing filled in", "", std::nullopt, std::nullopt, "", std::nullopt, false, "You must enter a comment.",
            std::nullopt },
        { "the later message stays", "", std::nullopt, std::nullopt, "spam", std::nullopt, false,
            "No reason has been selected.", std::nullopt },
        { "no name", "", 1, 0, "spam", std::nullopt, false, "No playername given.", std::nullopt },
        { "a reason row past the list", "Brant", 4, 0, "spam", std::nullopt, false, "No reason has been selected.",
            std::nullopt },
        { "only the IP right", "Brant", 3, 0, "spam", std::nullopt, false, "No action has been selected.",
            std::nullopt },
        { "no comment", "Brant", 1, 0, "", std::nullopt, false, "You must enter a comment.", std::nullopt },
        { "a statement report without a statement", "Brant", 1, 1, "spam", std::nullopt, false,
            "No statement has been selected.", std::nullopt },
        { "a statement the server did not number", "", 1, 1, "spam", unnumbered, false,
            "You cannot report this statement.", std::nullopt },
        { "a notation", "Brant", 1, 0, "spam", std::nullopt, false, "", ReportViolation { "Brant", 9, 0, "spam", 0, false } },
        { "a statement report", "", 1, 1, "spam in trade", spam, false, "",
            ReportViolation { "Brant", 9, 6, "spam in trade", 77, false } },
        { "with IP banishment", "", 2, 1, "again", spam, true, "",
            ReportViolation { "Brant", 10, 2, "again", 77, true } },
        // A name reason greys out the statement and the IP box ticked before: neither is sent.
        { "a name report", "", 0, 1, "rude name", spam, true, "",
            ReportViolation { "Brant", 0, 1, "rude name", 0, false } },
    };
    for (const ReportCase& c : cases) {
        GameScreen screen = screen_with(dialog::ReportForm { std::nullopt, c.statement }, rights);
        screen.dialogs.input.selection = c.reason_row;
        screen.dialogs.input.second_selection = c.action_row;
        // With a statement the form takes the name from the speaker, so those reports are expected
        // to name "Brant" though nothing was typed.
        if (!c.statement)
            type_into(screen, report_name_widget, c.name);
        type_into(screen, report_comment_widget, c.comment);
        // The tick is planted directly, so it is also there in the name report case, where the
        // chosen reason greys the box.
        if (c.tick_ip_ban)
            screen.dialogs.input.toggled.insert(report_ip_ban_widget);
        press_button(screen, "Ok");
        // Only a report that went out closes the form; a failed one keeps
        // it open with the comment typed, for the player to mend.
        EXPECT_EQ(screen.dialogs.open.has_value(), !c.sent) << c.what;
        if (!c.sent) {
            EXPECT_EQ(dialog_kind(*screen.dialogs.open), DialogKind::ReportForm) << c.what;
            ASSERT_TRUE(screen.dialogs.input.field_states.contains(report_comment_widget)) << c.what;
            EXPECT_EQ(screen.dialogs.input.field_states.at(report_comment_widget).text, c.comment) << c.what;
            EXPECT_EQ(screen.dialogs.input.selection, c.reason_row) << c.what;
        }
        // No status line and an empty one read alike here, which lets an empty expected text stand
        // for none.
        const std::string status = screen.effects.status_line ? screen.effects.status_line->text : std::string();
        EXPECT_EQ(status, c.status) << c.what;
        if (c.sent) {
            ASSERT_EQ(screen.outbox.commands.size(), 1u) << c.what;
            EXPECT_EQ(screen.outbox.commands[0], protocol::ClientCommand(*c.sent)) << c.what;
        } else
            EXPECT_TRUE(screen.outbox.commands.empty()) << c.what;
    }
}

// Pressing Send on an empty report closes the dialog just as Cancel does, without a command; only
// a written text goes out.
TEST(ReportDialogs, BugReportSendsOnlyAWrittenText)
{
    GameScreen screen = screen_with(dialog::BugReport {});
    type_into(screen, 1, "The door in the north does not open.");
    press_button(screen, "Send");
    EXPECT_FALSE(screen.dialogs.open);
    ASSERT_EQ(screen.outbox.commands.size(), 1u);
    EXPECT_EQ(screen.outbox.commands[0],
        protocol::ClientCommand(protocol::client::BugReport { "The door in the north does not open." }));

    for (const std::string_view label : { "Send", "Cancel" }) {
        GameScreen empty = screen_with(dialog::BugReport {});
        press_button(empty, label);
        EXPECT_FALSE(empty.dialogs.open) << label;
        EXPECT_TRUE(empty.outbox.commands.empty()) << label;
    }

    // The request's line has nowhere to go: both buttons only close it.
    for (const std::string_view label : { "Ok", "Cancel" }) {
        GameScreen request = screen_with(dialog::ViolationRequest {});
        type_into(request, 1, "Someone is blocking the temple door.");
        press_button(request, label);
        EXPECT_FALSE(request.dialogs.open) << label;
        EXPECT_TRUE(request.outbox.commands.empty()) << label;
    }
}

} // namespace
} // namespace qm::client
