/*
 * Each builder lays out a list dialog from current data, and each action later reads the player's
 * answer back from the laid-out widgets or from the one shared `selection`. A selection is a bare
 * row number, so rows must keep the order of the data they came from, and the actions check the
 * number against that data before using it. Most actions end by closing the dialog; deleting a
 * recording keeps it open and reads the folder again. Results leave through the outbox, the
 * options, the dialog queue or the chosen recording.
 */
#include "client/dialogs/list_dialogs.h"

#include "client-state/recording/file.h"
#include "client/console/console.h"
#include "client/dialogs/dialog_actions.h"
#include "client/net/outbox.h"
#include "client/screen/recording_state.h"
#include "client/screen/tutorial_hints.h"
#include "client/ui/skin_names.h"
#include "client/view/effects_state.h"

#include <array>
#include <filesystem>

namespace qm::client {

namespace {

// Longest name, in characters, that the private channel field takes.
constexpr uint64_t typed_name_max_length = 29;

widget::ListBox list_box(render::Rect rect, std::vector<ListRow> rows)
{
    widget::ListBox list;
    list.rect = rect;
    list.rows = std::move(rows);
    return list;
}

// The reply carries the type and id the dialog was opened with, so it names the list it belongs
// to. The text comes from the laid-out text area, not from `list.text`, which still holds what the
// dialog was opened with.
void send_edited_list(ActionContext& c)
{
    const auto& list = std::get<dialog::EditList>(c.dialog);
    push_command(c.parts.outbox,
        protocol::client::EditListReply { list.list_type, list.list_id, first_text_area(c.layout.widgets).value_or("") });
    close_dialog(c.parts);
}

// A typed name opens a private channel with that player; otherwise the
// selected row's channel opens.
void open_chosen_channel(ActionContext& c)
{
    // The typed name wins over a selected row. With neither a name nor a valid row, the press just
    // closes the dialog.
    const std::string name = first_text_input(c.layout.widgets).value_or("");
    const auto& choice = std::get<dialog::ChannelChoice>(c.dialog);
    const std::optional<uint64_t> row = c.parts.dialogs.input.selection;
    if (!name.empty()) {
        // The comparison ignores case, so a player cannot get past it by typing their own name in
        // capitals. While the own name is unknown the check is skipped and the request goes out. A
        // refused name still closes the dialog, and the reason appears in the status line.
        const std::optional<std::string_view> own = c.parts.own_name;
        if (own && names_equal_ignore_case(name, *own))
            c.parts.effects.status_line
                = StatusLine { "You cannot set up a private message channel with yourself.", c.parts.now };
        else
            push_command(c.parts.outbox, protocol::client::OpenPrivateChannel { name });
    } else if (row && *row < choice.channels.size()) {
        // The id 0xFFFF marks the entry for the player's own channel, which is opened by a
        // separate command without an id.
        const uint16_t id = choice.channels[size_t(*row)].id;
        if (id == 0xFFFF)
            push_command(c.parts.outbox, protocol::client::OpenOwnChannel {});
        else
            push_command(c.parts.outbox, protocol::client::OpenChannel { id });
    }
    close_dialog(c.parts);
}

void store_ignore_options(ActionContext& c)
{
    // In the dialog's order of boxes: the ignore column, then the white list's.
    static constexpr std::array flags { &Options::ignore_active, &Options::ignore_permanently,
        &Options::ignore_yelling, &Options::ignore_private_messages, &Options::white_list_active,
        &Options::allow_permanently, &Options::allow_vips };
    // States and flags are matched by position: the third box, "Ignore Yelling", goes to the third
    // flag. Adding or moving a check box in `ignore_lists_content` needs the same change in
    // `flags`, or a state lands in the wrong option.
    store_check_boxes(c.parts.options, flags, check_box_states(c.layout.widgets));
    close_dialog(c.parts);
}

// The chosen hint shows first and the list comes back after it.
void show_chosen_hint(ActionContext& c)
{
    if (const auto row = c.parts.dialogs.input.selection; row && *row < hint_count) {
        // Both go to the front of the queue, so the one pushed last comes out first: the list is
        // pushed before the hint. Hints count from 1 and rows from 0, so row 4 shows hint 5.
        c.parts.dialogs.queue.push_front(dialog::HintList {});
        c.parts.dialogs.queue.push_front(dialog::Hint { uint8_t(*row + 1) });
    }
    close_dialog(c.parts);
}

// The selected recording's path, when the list is known, the row lies in
// it and the folder accepts its name.
std::optional<std::filesystem::path> selected_recording(const Recordings& recordings, std::optional<uint64_t> row)
{
    // The order of the tests matters: the folder, the entries and the row are each known to be
    // present before the size is read and the row compared with it.
    if (!recordings.folder || !recordings.entries || !row || *row >= recordings.entries->size())
        return std::nullopt;
    return state::recording_path(*recordings.folder, (*recordings.entries)[size_t(*row)].name);
}

void play_recording(ActionContext& c)
{
    // The result is stored even when it is empty, so pressing the button without a valid row
    // clears an earlier choice instead of playing it again.
    c.parts.recordings.chosen = selected_recording(c.parts.recordings, c.parts.dialogs.input.selection);
    close_dialog(c.parts);
}

void delete_recording(ActionContext& c)
{
    // The selection is taken and cleared in one step because the rows shift after a deletion. With
    // row 2 of five deleted, the old row 3 becomes row 2, and a second press with the old number
    // would delete that one too.
    const std::optional<uint64_t> row = std::exchange(c.parts.dialogs.input.selection, std::nullopt);
    if (const auto path = selected_recording(c.parts.recordings, row)) {
        std::error_code ignored;
        // With an error code passed in, a failed removal is reported there instead of thrown. The
        // list is read again either way, so a file that could not be removed shows up again.
        std::filesystem::remove(*path, ignored);
        refresh_recording_list(c.parts.recordings);
    }
}

// A caption alone does not pick an action: "Ok" and "Delete" stand under several kinds with
// different functions. "Play" and "Ok" do the same for recordings.
constexpr std::array list_rows {
    ActionRow { DialogKind::EditList, "Ok", send_edited_list },
    ActionRow { DialogKind::ChannelChoice, "Open", open_chosen_channel },
    ActionRow { DialogKind::IgnoreLists, "Ok", store_ignore_options },
    // The buttons have no effect yet: there is no field to name whom to add.
    ActionRow { DialogKind::IgnoreLists, "Add", keep_dialog_open_action },
    ActionRow { DialogKind::IgnoreLists, "Delete", keep_dialog_open_action },
    ActionRow { DialogKind::HintList, "Ok", show_chosen_hint },
    ActionRow { DialogKind::RecordingList, "Play", play_recording },
    ActionRow { DialogKind::RecordingList, "Ok", play_recording },
    ActionRow { DialogKind::RecordingList, "Delete", delete_recording },
};

} // namespace

void refresh_recording_list(Recordings& recordings)
{
    if (!recordings.folder)
        return;
    // The new list is built completely before it replaces the old one. A folder without recordings
    // yields a present but empty list, which differs from a list that was never read. Row numbers
    // taken before this call may mean other recordings after it.
    std::vector<RecordingEntry> entries;
    for (const state::RecordingListEntry& entry : state::list_recordings(*recordings.folder))
        entries.push_back({ entry.name, entry.size });
    recordings.entries = std::move(entries);
}

DialogContent edit_list_content(const dialog::EditList& list)
{
    DialogContent content;
    content.title = "Edit List";
    push_widget(content.widgets, widget::IconView { skin::name_list, { 0, 0, 32, 32 } });
    push_widget(content.widgets, widget::Label { "Enter one name per line.", { 45, 0, 205, 28 } });
    // `send_edited_list` takes the first text area it finds, so another one placed ahead of this
    // would be sent in its place.
    widget::TextArea area;
    area.text = list.text;
    area.rect = { 0, 45, 250, 132 };
    area.editable = true;
    push_widget(content.widgets, std::move(area));
    content.width = 250;
    content.height = 177;
    content.buttons = dialog_buttons(list);
    return content;
}

DialogContent channel_choice_content(const render::Font& font, const dialog::ChannelChoice& choice)
{
    // One row per channel in the same order, since `open_chosen_channel` uses the row number as an
    // index into `channels`.
    std::vector<ListRow> rows;
    for (const dialog::ChannelChoiceEntry& channel : choice.channels)
        rows.push_back({ channel.name, false });
    DialogContent content;
    content.title = "New Channel";
    // The push order fixes the widget indices: the list must stay at `channel_list_widget` (1) and
    // the input at `private_channel_widget` (3).
    push_widget(content.widgets, widget::Label { "Select a channel:", { 0, 0, 200, 14 } });
    push_widget(content.widgets, list_box({ 0, 15, 200, 104 }, std::move(rows)));
    push_widget(content.widgets,
        widened_to_text(font, widget::Label { "Open a private message channel:", { 0, 132, 200, 14 } }));
    push_widget(content.widgets, focused_text_input({ 0, 147, 200, 16 }, typed_name_max_length));
    content.width = 200;
    content.height = 163;
    content.buttons = dialog_buttons(choice);
    return content;
}

DialogContent ignore_lists_content(const Options& options)
{
    DialogContent content;
    content.title = "Edit Ignore List and White List";
    // Two columns of 242 pixels with a gap of 14: the left one starts at 0, the right one at 256
    // and ends at 498, the full width. The buttons keep the same offset, so "Add" sits at 161 and
    // at 417.
    auto& w = content.widgets;
    push_widget(w, check_box_at("Activate Ignore List", 0, 0, 242, options.ignore_active));
    push_widget(w, widget::Label { "Characters you wish to ignore:", { 0, 35, 498, 14 } });
    push_widget(w, list_box({ 0, 50, 242, 104 }, plain_rows(options.ignore_list)));
    push_widget(w, widget::Button { "Add", { 161, 159, 34, 20 }, skin::small_button });
    // "Delete" does not fit a small button in our font: a standard one,
    // ending where the small one would.
    push_widget(w, widget::Button { "Delete", { 199, 159, 43, 20 } });
    push_widget(w, check_box_at("Ignore Permanently", 0, 158, 146, options.ignore_permanently));
    push_widget(w, widget::Label { "Global settings for ignoring messages:", { 0, 197, 498, 14 } });
    push_widget(w, check_box_at("Ignore Yelling", 0, 215, 242, options.ignore_yelling));
    push_widget(w, check_box_at("Ignore Private Messages", 0, 250, 242, options.ignore_private_messages));
    push_widget(w, check_box_at("Activate White List", 256, 0, 242, options.white_list_active));
    push_widget(w, widget::Label { "Characters you allow to message you:", { 256, 35, 242, 14 } });
    push_widget(w, list_box({ 256, 50, 242, 104 }, plain_rows(options.white_list)));
    push_widget(w, widget::Button { "Add", { 417, 159, 34, 20 }, skin::small_button });
    push_widget(w, widget::Button { "Delete", { 455, 159, 43, 20 } });
    push_widget(w, check_box_at("Allow Permanently", 256, 158, 146, options.allow_permanently));
    push_widget(w, widget::Label { "Global settings for allowing messages:", { 256, 197, 242, 14 } });
    push_widget(w, check_box_at("Allow VIPs to message you", 256, 215, 242, options.allow_vips));
    content.width = 498;
    content.height = 272;
    content.buttons = dialog_buttons(dialog::IgnoreLists {});
    return content;
}

DialogContent hint_list_content()
{
    // Row 0 holds hint 1; `show_chosen_hint` adds the one back.
    std::vector<ListRow> rows;
    for (uint8_t hint = 1; hint <= hint_count; ++hint)
        rows.push_back({ std::string(hint_title(hint)), false });
    DialogContent content;
    content.title = "Hints for Quillmere";
    push_widget(content.widgets, widget::Label { "Available hints:", { 0, 0, 200, 14 } });
    push_widget(content.widgets, list_box({ 0, 15, 200, 104 }, std::move(rows)));
    content.width = 200;
    content.height = 119;
    content.buttons = dialog_buttons(dialog::HintList {});
    return content;
}

DialogContent recording_list_content(const Recordings& recordings)
{
    const auto& entries = recordings.entries;
    // An unread list and an empty one look the same to the player: both give the "No recordings
    // yet" text above an empty box.
    const bool any = entries && !entries->empty();
    DialogContent content;
    content.title = "Recordings";
    push_widget(content.widgets,
        widget::Label { any ? "Select a recording:" : "No recordings yet. Rec in the game makes one.", { 0, 0, 300, 14 } });
    // Pushed second so that it has the index `recording_list_widget`.
    push_widget(content.widgets,
        list_box({ 0, 15, 300, 146 }, entries ? format_recording_entries(*entries) : std::vector<ListRow> {}));
    content.width = 300;
    content.height = 161;
    content.buttons = dialog_buttons(dialog::RecordingList {});
    return content;
}

std::span<const ActionRow> list_dialog_actions()
{
    // The table has static storage, so the returned span stays valid for the whole run of the
    // program.
    return list_rows;
}

} // namespace qm::client
