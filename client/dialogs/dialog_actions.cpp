/*
 * Turns a pressed button into an action through one table joined from the dialog families' rows,
 * and holds the log-in family's own rows as well as the layout readers that actions use.
 * dialog_action packs its arguments into an ActionContext, find_action picks a function by kind
 * and label, and that function closes the dialog, adds a step or writes to the outbox. Typed texts
 * come from the layout handed in, while the selection and the stored field texts live in the
 * shared dialog state and are read or wiped before close_dialog.
 */
#include "client/dialogs/dialog_actions.h"

#include "client/dialogs/dialog_action_rows.h"
#include "client/dialogs/entry_dialogs.h"
#include "client/dialogs/help_dialogs.h"
#include "client/dialogs/info_dialogs.h"
#include "client/dialogs/list_dialogs.h"
#include "client/dialogs/options_dialogs.h"
#include "client/dialogs/login_dialogs.h"
#include "client/dialogs/outfit_dialog.h"
#include "client/dialogs/report_dialogs.h"
#include "client/net/outbox.h"
#include "client/screen/login_state.h"
#include "client/session/login_flow.h"

#include <algorithm>
#include <array>
#include <span>

namespace qm::client {

namespace {

// Typed secrets leave memory when the dialog that held them goes.
void wipe_typed_fields(DialogState& dialogs)
{
    // Every stored field is wiped, not just masked ones, so the account name goes along with the
    // password.
    for (auto& [index, field] : dialogs.input.field_states)
        wipe_secret(field.text);
}

void leave_game(ActionContext& c)
{
    push_command(c.parts.outbox, protocol::client::Logout {});
    close_dialog(c.parts);
}

// The texts are copied straight into the step, which wipes them once the
// log-in has taken them.
void log_in(ActionContext& c)
{
    std::vector<std::string> texts = text_input_texts(c.layout.widgets);
    // Makes texts[0] and texts[1] valid whatever the layout holds: with a single text input the
    // second text is empty.
    texts.resize(2);
    wipe_typed_fields(c.parts.dialogs);
    close_dialog(c.parts);
    c.parts.steps.emplace_back(std::in_place_type<screen_step::LogIn>, texts[0], texts[1]);
    // The step was given these strings as lvalues, so the local copies still hold the typed texts
    // and need their own wipe.
    for (std::string& text : texts)
        wipe_secret(text);
}

// There is no close_dialog here, so the log-in dialog and what was typed into it stay while the
// page opens.
void open_registration(ActionContext& c)
{
    open_web_page(c.parts.outbox, c.parts.pages.registration);
}

// Reached through the empty-label row, so it answers "Cancel" and any other log-in label without
// an exact row. The fields are wiped while the dialog state still holds them.
void leave_log_in(ActionContext& c)
{
    wipe_typed_fields(c.parts.dialogs);
    close_dialog(c.parts);
}

void choose_listed_character(ActionContext& c)
{
    // Without a selection the first row is taken. The value is read before close_dialog, because
    // the selection belongs to the open dialog's input.
    const size_t row = size_t(c.parts.dialogs.input.selection.value_or(0));
    close_dialog(c.parts);
    // Guards against a stale row and an empty list: with no characters, row 0 fails 0 < 0 and the
    // dialog just closes.
    if (row < c.parts.login.characters.size())
        c.parts.steps.emplace_back(std::in_place_type<screen_step::ChooseCharacter>, row);
}

// Only the timed notice is closed here; the untimed one stays open and just adds the
// AbortConnection step.
void abort_wait_notice(ActionContext& c)
{
    // A timed notice stands before the character list: aborting it drops
    // the list waiting behind it. An untimed one stands for a connection
    // being made, which is given up.
    if (std::get<dialog::WaitNotice>(c.dialog).closes_at) {
        // Emptied before the close, so nothing is waiting any more when the notice goes.
        c.parts.dialogs.queue.clear();
        close_dialog(c.parts);
    } else
        c.parts.steps.emplace_back(std::in_place_type<screen_step::AbortConnection>);
}

void abort_waiting_list(ActionContext& c)
{
    close_dialog(c.parts);
    c.parts.steps.emplace_back(std::in_place_type<screen_step::WaitForCharacterList>);
}

// The log-in dialogs' and message boxes' actions.
constexpr std::array login_action_rows {
    ActionRow { DialogKind::LeaveGame, "Yes", leave_game },
    ActionRow { DialogKind::AccountLogin, "Ok", log_in },
    ActionRow { DialogKind::AccountLogin, "Create Account", open_registration },
    ActionRow { DialogKind::AccountLogin, "Help", keep_dialog_open_action },
    ActionRow { DialogKind::AccountLogin, "", leave_log_in },
    ActionRow { DialogKind::CharacterList, "Ok", choose_listed_character },
    ActionRow { DialogKind::WaitNotice, "Abort", abort_wait_notice },
    ActionRow { DialogKind::WaitingList, "Abort", abort_waiting_list },
};

} // namespace

// Every family's rows: one line per family.
std::span<const ActionRow> dialog_action_table()
{
    static const std::array tables {
        std::span<const ActionRow>(login_action_rows),
        info_dialog_actions(),
        options_dialog_actions(),
        list_dialog_actions(),
        entry_dialog_actions(),
        outfit_action_rows(),
        help_action_rows(),
        report_action_rows(),
    };
    // Filled once, on the first call, and not changed afterwards, which keeps the returned span
    // valid. The rows are copies, but their labels are still views, so label text must outlive the
    // table, as string literals do.
    static const std::vector<ActionRow> joined = [] {
        std::vector<ActionRow> rows;
        for (std::span<const ActionRow> table : tables)
            rows.insert(rows.end(), table.begin(), table.end());
        return rows;
    }();
    return joined;
}

namespace {

// More specific rows (with a label) are found before a kind's catch-all row
// (empty label), wherever they stand.
ActionFunction find_action(DialogKind kind, std::string_view label)
{
    const std::span<const ActionRow> rows = dialog_action_table();
    // For AccountLogin, "Help" stops at its own row here, while "Cancel" finds none and goes on to
    // the catch-all search, which gives leave_log_in.
    const auto exact = std::find_if(rows.begin(), rows.end(),
        [&](const ActionRow& row) { return row.kind == kind && !row.label.empty() && row.label == label; });
    if (exact != rows.end())
        return exact->run;
    const auto any = std::find_if(rows.begin(), rows.end(),
        [&](const ActionRow& row) { return row.kind == kind && row.label.empty(); });
    if (any != rows.end())
        return any->run;
    // A kind with a catch-all row never gets this far, so its "Help" button needs a row of its own
    // to stay open, as AccountLogin has.
    return label == "Help" ? keep_dialog_open_action : close_dialog_action;
}

} // namespace

void close_dialog_action(ActionContext& c)
{
    close_dialog(c.parts);
}

// Doing nothing is the answer: the dialog stays as it is, whereas a label without any row would
// close it.
void keep_dialog_open_action(ActionContext&) { }

void dialog_action(DialogParts& parts, const render::Assets& assets, const DialogLayout& layout, const Dialog& dialog,
    std::string_view label)
{
    // The context holds references to the caller's objects, so an action must not keep it beyond
    // the call.
    ActionContext context { parts, assets, layout, dialog, label };
    find_action(dialog_kind(dialog), label)(context);
}

std::vector<bool> check_box_states(const std::vector<DialogWidget>& widgets)
{
    std::vector<bool> states;
    for (const DialogWidget& widget : widgets)
        if (const auto* box = std::get_if<widget::CheckBox>(&widget))
            states.push_back(box->checked);
    return states;
}

// The lower bound is tested first, because number - 1 would wrap round for 0. With states {true,
// false}, box 1 gives true and boxes 0, 2 and 3 give false.
bool check_box_checked(const std::vector<bool>& states, size_t number)
{
    return number >= 1 && number <= states.size() && states[number - 1];
}

std::vector<std::string> text_input_texts(const std::vector<DialogWidget>& widgets)
{
    std::vector<std::string> texts;
    for (const DialogWidget& widget : widgets)
        if (const auto* input = std::get_if<widget::TextInput>(&widget))
            texts.push_back(input->field.text);
    return texts;
}

// No text input at all gives nullopt, which differs from an input left blank, which gives an empty
// string.
std::optional<std::string> first_text_input(const std::vector<DialogWidget>& widgets)
{
    for (const DialogWidget& widget : widgets)
        if (const auto* input = std::get_if<widget::TextInput>(&widget))
            return input->field.text;
    return std::nullopt;
}

std::optional<std::string> first_text_area(const std::vector<DialogWidget>& widgets)
{
    for (const DialogWidget& widget : widgets)
        if (const auto* area = std::get_if<widget::TextArea>(&widget))
            return area->text;
    return std::nullopt;
}

// The result counts from 0, and a repeated label gives its first place.
std::optional<size_t> label_index(const std::vector<std::string_view>& labels, std::string_view label)
{
    const auto found = std::find(labels.begin(), labels.end(), label);
    if (found == labels.end())
        return std::nullopt;
    return size_t(found - labels.begin());
}

bool has_cancel_button(const std::vector<DialogWidget>& widgets)
{
    return std::any_of(widgets.begin(), widgets.end(), [](const DialogWidget& widget) {
        const auto* button = std::get_if<widget::Button>(&widget);
        return button && button->label == "Cancel";
    });
}

Dialog motd_box()
{
    return message_box_dialog("Message of the Day", "No current information.");
}

void open_web_page(Outbox& outbox, std::string_view address)
{
    outbox.fullscreen = false;
    outbox.links.emplace_back(address);
}

} // namespace qm::client
