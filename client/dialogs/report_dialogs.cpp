/*
 * Builds the rule violation and bug report dialogs and sends what they hold. The lists show only
 * what the player's rights allow, so a selected row is not itself a reason or action number: it is
 * turned into one by building the same list again from the rights. "Ok" on the report form takes
 * the texts from the layout and the rows from the dialog's input, puts problems on the status
 * line, and queues a command only when the form is complete. The push order of the form's widgets
 * must match the `report_*_widget` indices that read them.
 */
#include "client/dialogs/report_dialogs.h"

#include "client-state/state.h"
#include "client/dialogs/dialog_actions.h"
#include "client/net/outbox.h"
#include "client/view/effects_state.h"
#include "render/font.h"

namespace qm::client {

// The position is the action's number, which is sent with the report, and also its bit in a
// reason's rights byte: "Banishment" is 2 and is allowed by 1 << 2 = 4. Reordering the names would
// show one action and send another.
const std::array<std::string_view, report_action_count> report_action_names {
    "Notation",
    "Name Report",
    "Banishment",
    "Name Report + Banishment",
    "Banishment + Final Warning",
    "Name Report + Banishment + Final Warning",
    "Statement Report",
    "IP Banishment",
};

// The position is the reason's number: it is sent with the report and indexes `ReportRights`.
// `reason_concerns_statement` relies on positions too, so entries must not move.
const std::array<std::string_view, report_reason_count> report_reason_names {
    "1a) Offensive name",
    "1b) Name containing part of sentence",
    "1b) Name with nonsensical letter combination",
    "1b) Invalid name format",
    "1c) Name not describing person",
    "1c) Name of celebrity",
    "1c) Name referring to country",
    "1c) Name to fake player identity",
    "1c) Name to fake official position",
    "2a) Offensive statement",
    "2b) Spamming",
    "2c) Advertisement not related to game",
    "2c) Real money advertisement",
    "2d) Non-English public statement",
    "2d) Off-topic public statement",
    "2e) Inciting rule violation",
    "3a) Bug abuse",
    "3b) Game weakness abuse",
    "3c) Macro use",
    "3d) Using unofficial software to play",
    "3e) Hacking",
    "3f) Multi-clienting",
    "3g) Account trading",
    "3g) Account sharing",
    "4a) Threatening gamemaster",
    "4b) Pretending to have official position",
    "4b) Pretending to have influence on gamemaster",
    "4c) False report to gamemaster",
    "Excessive unjustified player killing",
    "Destructive behaviour",
    "Spoiling auction",
    "Invalid payment",
};

namespace {

// The rights of the actions that can concern a statement: notation,
// banishment and the statement report itself.
constexpr uint8_t statement_action_rights = 0x45;
// Bit 7, the position of "IP Banishment" in `report_action_names`. The form has a check box for
// it.
constexpr uint8_t ip_banishment_right = 0x80;

// Reasons about what someone said: the statement goes with the report.
bool reason_concerns_statement(uint8_t reason)
{
    // 9 to 27 runs from "2a) Offensive statement" to "4c) False report to gamemaster", and 29 is
    // "Destructive behaviour". The reasons below 9 are about names.
    return (reason >= 9 && reason <= 27) || reason == 29;
}

template<size_t N>
std::vector<std::string_view> names_of(const std::array<std::string_view, N>& table, const std::vector<uint8_t>& indices)
{
    // An index past the table is left out, so the result can be shorter than `indices`. The views
    // point at the text of the static tables.
    std::vector<std::string_view> names;
    for (const uint8_t index : indices)
        if (index < table.size())
            names.push_back(table[index]);
    return names;
}

template<typename W>
const W* widget_at(const DialogLayout& layout, uint64_t index)
{
    // Null both for an index past the end and for a widget of another kind, so one check by the
    // caller covers both.
    return index < layout.widgets.size() ? std::get_if<W>(&layout.widgets[size_t(index)]) : nullptr;
}

std::vector<ListRow> rows_of(const std::vector<std::string_view>& names)
{
    std::vector<ListRow> rows;
    rows.reserve(names.size());
    for (const std::string_view name : names)
        rows.push_back({ std::string(name), false });
    return rows;
}

widget::TextInput text_input(std::string text, uint64_t max_length, render::Rect rect, bool focused)
{
    TextField field = new_text_field(max_length);
    // Counted before the text is moved away, and in characters; the cursor starts at the end of
    // the text.
    field.cursor = render::char_count(text);
    field.text = std::move(text);
    return { std::move(field), rect, focused, false };
}

void send_bug_report(ActionContext& c)
{
    // An empty report sends nothing, but the dialog closes either way.
    const std::optional<std::string> text = first_text_area(c.layout.widgets);
    if (text && !text->empty())
        push_command(c.parts.outbox, protocol::client::BugReport { *text });
    close_dialog(c.parts);
}

void confirm_report_form(ActionContext& c)
{
    const auto& form = std::get<dialog::ReportForm>(c.dialog);
    // A form that fails its checks stays open with everything typed, so
    // that the player mends what the status line names instead of starting
    // over.
    if (check_violation_report(c.parts, c.layout, form.statement ? form.statement->id : 0))
        close_dialog(c.parts);
}

constexpr std::array report_rows {
    ActionRow { DialogKind::BugReport, "Send", send_bug_report },
    ActionRow { DialogKind::ReportForm, "Ok", confirm_report_form },
};

} // namespace

std::vector<uint8_t> allowed_reasons(const ReportRights& rights, size_t first, size_t end)
{
    // The range excludes `end` and is cut at the table's size. A reason is listed as soon as one
    // of its action bits is set: rights of { 0, 5, 0, 1 } give reasons 1 and 3.
    std::vector<uint8_t> reasons;
    for (size_t reason = first; reason < std::min(end, rights.size()); ++reason)
        if (rights[reason] != 0)
            reasons.push_back(uint8_t(reason));
    return reasons;
}

std::vector<uint8_t> allowed_actions(const ReportRights& rights, uint8_t reason, size_t first, size_t end)
{
    std::vector<uint8_t> actions;
    if (reason >= rights.size())
        return actions;
    // A reason's rights are read as eight bits, so the range stops at 8. Rights of 0x45 over the
    // full range give actions 0, 2 and 6.
    for (size_t action = first; action < std::min<size_t>(end, 8); ++action)
        if ((rights[reason] >> action) & 1)
            actions.push_back(uint8_t(action));
    return actions;
}

std::vector<std::string_view> action_names(const std::vector<uint8_t>& actions)
{
    return names_of(report_action_names, actions);
}

std::vector<std::string_view> reason_names(const std::vector<uint8_t>& reasons)
{
    return names_of(report_reason_names, reasons);
}

std::optional<uint8_t> reason_at_row(const ReportRights& rights, std::optional<uint64_t> row)
{
    // Rows count allowed reasons only: if just 0, 9 and 28 are allowed, row 1 is reason 9. The
    // range must be the one `report_form_content` lists, or the row picked and the reason sent
    // would differ.
    const std::vector<uint8_t> reasons = allowed_reasons(rights, 0, report_reason_count);
    if (!row || *row >= reasons.size())
        return std::nullopt;
    return reasons[size_t(*row)];
}

bool check_violation_report(DialogParts& parts, const DialogLayout& layout, uint32_t statement_id)
{
    const ReportRights& rights = parts.world.rights;
    const DialogInput& input = parts.dialogs.input;
    const std::optional<uint8_t> reason = reason_at_row(rights, input.selection);
    std::optional<uint8_t> action;
    // The action list depends on the reason, so its row means something only once the reason is
    // known. A row past the list, as when another reason allows fewer actions, leaves `action`
    // empty.
    if (reason && input.second_selection) {
        const std::vector<uint8_t> actions = allowed_actions(rights, *reason, 0, offered_action_end);
        if (*input.second_selection < actions.size())
            action = actions[size_t(*input.second_selection)];
    }
    std::string name;
    std::string comment;
    if (const auto* field = widget_at<widget::TextInput>(layout, report_name_widget))
        name = field->field.text;
    if (const auto* field = widget_at<widget::TextInput>(layout, report_comment_widget))
        comment = field->field.text;

    // Each message replaces the one before, so of several failures the last one found stays on the
    // status line: with neither a name nor a comment, it is the one about the comment.
    const auto say = [&](std::string text) { parts.effects.status_line = StatusLine { std::move(text), parts.now }; };
    if (name.empty())
        say("No playername given.");
    if (!reason)
        say("No reason has been selected.");
    // Actions are chosen for a reason: without one, the reason is what is missing.
    if (reason && !action)
        say("No action has been selected.");
    if (comment.empty())
        say("You must enter a comment.");

    const auto* statement = widget_at<widget::TextInput>(layout, report_statement_widget);
    // An empty `action` compares unequal, so these checks run only for a chosen statement report.
    if (action == statement_report_action) {
        if (layout.widgets.size() <= 4 || statement == nullptr || statement->field.text.empty()) {
            say("No statement has been selected.");
            return false;
        }
        // `confirm_report_form` passes 0 when the form was opened without a statement.
        if (statement_id == 0) {
            say("You cannot report this statement.");
            return false;
        }
    }
    // The messages were set above; this decides the outcome. Past this point `reason` and `action`
    // both hold a value and can be dereferenced.
    if (!reason || !action || name.empty() || comment.empty())
        return false;

    // What the form greys out for the chosen reason is not sent: neither a
    // statement that does not belong with it, nor an IP banishment ticked
    // under another reason and left ticked.
    const auto* ip_ban = widget_at<widget::CheckBox>(layout, report_ip_ban_widget);
    const bool ip_banishment
        = ip_ban != nullptr && ip_ban->checked && !layout.disabled.contains(report_ip_ban_widget);
    const uint32_t sent_statement = layout.disabled.contains(report_statement_widget) ? 0 : statement_id;
    push_command(parts.outbox,
        protocol::client::ReportViolation { name, *reason, *action, comment, sent_statement, ip_banishment });
    // True tells `confirm_report_form` to close the dialog; closing is not done here.
    return true;
}

DialogContent violation_request_content()
{
    DialogContent content;
    content.title = "Report Rule Violation";
    content.buttons = { "Cancel", "Ok" };
    content.width = 250;
    content.height = 87;
    push_widget(content.widgets,
        widget::Label { "Please state the rule violation in one\nclear sentence and wait for a reply\nfrom a "
                        "gamemaster.\nPlease note that your message will\ndisappear if you close this channel.",
            { 0, 0, 250, 70 } });
    // The field has the focus from the start. It begins at 71 and is 16 high, which makes up the
    // content's height of 87.
    push_widget(content.widgets, text_input({}, 255, { 0, 71, 250, 16 }, true));
    return content;
}

DialogContent bug_report_content(const render::Font& font)
{
    widget::Label notice = fitted_label(font,
        "Please use this dialog only to report bugs.\nDo not report rule violations here!", { 0, 0, 250, 28 });
    DialogContent content;
    content.title = "Reporting";
    content.buttons = { "Cancel", "Send" };
    // Read before the notice is moved into the widgets; the text area below takes the same width.
    // The height is the area's top and its own height, 29 + 132 = 161.
    content.width = notice.rect.w;
    content.height = 161;
    push_widget(content.widgets, std::move(notice));
    widget::TextArea area;
    area.rect = { 0, 29, content.width, 132 };
    area.editable = true;
    push_widget(content.widgets, std::move(area));
    return content;
}

DialogContent report_form_content(const dialog::ReportForm& form, const ReportRights& rights,
    std::optional<uint64_t> reason_row)
{
    DialogContent content;
    content.title = "Rule Violation";
    content.buttons = { "Cancel", "Ok" };
    content.width = 300;
    content.height = 346;

    // A form opened for a player or a statement has its name filled in and read-only, and starts
    // in the comment field; otherwise it starts in the name field. A given name wins over the
    // statement's speaker.
    const bool named = form.name || form.statement;
    std::string shown_name = form.name ? *form.name : form.statement ? form.statement->speaker
                                                                     : std::string();
    std::string statement_text = form.statement ? form.statement->text : std::string();
    // Taken before the text is moved into its field, whose length limit it becomes.
    const uint64_t statement_length = render::char_count(statement_text);
    const std::optional<uint8_t> reason = reason_at_row(rights, reason_row);

    auto& widgets = content.widgets;
    push_widget(widgets, widget::Label { "Name", { 0, 0, 300, 14 } });
    push_widget(widgets, text_input(std::move(shown_name), 29, { 0, 15, 300, 16 }, !named));
    push_widget(widgets, widget::Label { "Statement", { 0, 46, 300, 14 } });
    push_widget(widgets, text_input(std::move(statement_text), statement_length, { 0, 61, 300, 16 }, false));
    push_widget(widgets, widget::Label { "Reason", { 0, 92, 300, 14 } });
    widget::ListBox reasons;
    reasons.rows = rows_of(reason_names(allowed_reasons(rights, 0, report_reason_count)));
    reasons.rect = { 0, 107, 300, 77 };
    push_widget(widgets, std::move(reasons));
    push_widget(widgets, widget::Label { "Action", { 0, 199, 300, 14 } });
    widget::ListBox actions;
    // Without a reason the action list stays empty, since each reason allows its own actions.
    if (reason)
        actions.rows = rows_of(action_names(allowed_actions(rights, *reason, 0, offered_action_end)));
    actions.rect = { 0, 214, 300, 49 };
    push_widget(widgets, std::move(actions));
    push_widget(widgets, widget::CheckBox { "IP Address Banishment", { 0, 278, 300, 22 }, false });
    push_widget(widgets, widget::Label { "Comment", { 0, 315, 300, 14 } });
    push_widget(widgets, text_input({}, 100, { 0, 330, 300, 16 }, named));

    content.read_only.insert(report_statement_widget);
    if (named)
        content.read_only.insert(report_name_widget);
    // `reason` comes from a list cut at the size of `rights`, so the index is in range. Without a
    // reason the rights count as 0, which disables the IP banishment box.
    const uint8_t reason_rights = reason ? rights[*reason] : 0;
    if ((reason_rights & ip_banishment_right) == 0)
        content.disabled.insert(report_ip_ban_widget);
    // The statement stays enabled until a reason is chosen. Then it needs both an allowed action
    // that can concern a statement and a reason about one: reason 9 with rights 0x04 keeps it,
    // reason 3 disables it. `check_violation_report` reads this state and sends the id 0 for a
    // disabled statement.
    if (reason && ((reason_rights & statement_action_rights) == 0 || !reason_concerns_statement(*reason)))
        content.disabled.insert(report_statement_widget);
    return content;
}

std::span<const ActionRow> report_action_rows()
{
    return report_rows;
}

} // namespace qm::client
