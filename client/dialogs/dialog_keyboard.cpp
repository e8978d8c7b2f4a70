/*
 * Carries each key code through a chain of handlers, where the first one that takes the key ends
 * the work. dialog_on_key builds a layout from the current dialog state, and the handlers read the
 * present values (slider position, selected row, focused field) from that layout. They write the
 * results back to the dialog's input state, mostly under the widget's index, so a change shows up
 * when the layout is next built. Because of that, a widget's index has to mean the same widget
 * from one build to the next. Enter and Escape are turned into button labels and handed to
 * dialog_action, as a click would name them.
 */
#include "client/dialogs/dialog_keyboard.h"

#include "client/dialogs/dialog_actions.h"
#include "client/dialogs/dialog_draw.h"
#include "client/dialogs/dialog_layout.h"
#include "client/dialogs/dialog_pointer.h"
#include "client/dialogs/login_dialogs.h"
#include "client/net/outbox.h"
#include "render/assets.h"
#include "types/panic.h"

#include <algorithm>

namespace qm::client {

namespace {

// The hotkey dialog waits for a key: the key (with the held modifiers)
// becomes the selected hotkey's, and no other hotkey keeps it.
void record_hotkey(DialogParts& parts, KeyCode code)
{
    DialogInput& input = parts.dialogs.input;
    // Escape ends the waiting and leaves the stored keys as they are, so it cannot itself become a
    // hotkey.
    if (code == key::Escape) {
        input.record_key = false;
        return;
    }
    KeyCode recorded = 0;
    // A named key is recorded from the low 12 bits of its own code; the modifiers held in
    // parts.pointer play no part in this branch.
    if (code & key::Named)
        recorded = code & 0xFFF;
    else {
        const KeyCode character = code & 0xFF;
        // These codes return with record_key still set, so the dialog goes on waiting for a usable
        // key.
        if (character == 0 || character == key::Enter || character == key::Escape)
            return;
        // Modifiers may arrive in the code itself or be known from the pointer state, so both
        // sources are joined before the mask picks out the ones to keep.
        const KeyCode held = parts.pointer.modifiers | code;
        // Letters are stored as capitals so that both cases give one hotkey: 'q' (113) becomes 113
        // - 97 + 65 = 81, which is 'Q'. For digits and letters Shift stays in the code, as the
        // character alone no longer tells it.
        if ((character >= '0' && character <= '9') || (character >= 'A' && character <= 'Z'))
            recorded = (held & key::Modifiers) | character;
        else if (character >= 'a' && character <= 'z')
            recorded = (held & key::Modifiers) | (character - 'a' + 'A');
        else
            // Shift is not kept: the character already shows it.
            recorded = (held & (key::Ctrl | key::Alt)) | character;
    }
    store_recorded_hotkey(input, parts.options, recorded);
}

// Works on the first slider of the layout and stores the new value under that widget's index. It
// returns false for keys that mean nothing to a count, so Tab, Enter and Escape still reach the
// later steps.
bool move_count_key(DialogParts& parts, const DialogLayout& layout, KeyCode code)
{
    const auto slider = std::find_if(layout.widgets.begin(), layout.widgets.end(),
        [](const DialogWidget& w) { return std::holds_alternative<widget::Slider>(w); });
    if (slider == layout.widgets.end())
        return false;
    const ScrollRange& range = std::get<widget::Slider>(*slider).range;
    DialogInput& input = parts.dialogs.input;
    // The sum is done in 64 bits, so a step beyond the 32-bit limits cannot overflow before the
    // clamp.
    int64_t value = range.current;
    if (code >= '0' && code <= '9') {
        const int32_t digit = int32_t(code - '0');
        // The last two digits typed make the count.
        value = int64_t(10) * input.last_digit + digit;
        // The digit itself is remembered, not the clamped value. Starting from a last digit of 0,
        // typing 2, 5, 7 gives 2, then 25, then 57; with a highest count of 30 the last one is
        // stored as 30, and a following 1 still makes 71 before clamping.
        input.last_digit = digit;
    } else if (code == key::Up || code == key::Right)
        value += 1;
    else if (code == key::Left || code == key::Down)
        value -= 1;
    else if (code == key::PageUp)
        value += 10;
    else if (code == key::PageDown)
        value -= 10;
    else if (code == key::Home)
        value = range.highest;
    else if (code == key::End)
        value = 1;
    else
        return false;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. The clamp also corrects End, which asks for 1 even where the lowest value is
    // larger.
    input.scroll_values[uint64_t(slider - layout.widgets.begin())]
        = int32_t(std::clamp<int64_t>(value, range.lowest, std::max(range.lowest, range.highest)));
    return true;
}

bool character_list_key(DialogParts& parts, const DialogLayout& layout, KeyCode code)
{
    // Any key keeps the list open longer.
    parts.dialogs.open = character_list_dialog(parts.now);
    // Other keys have prolonged the list by now but are not taken, so Enter and Escape still act
    // as buttons afterwards.
    if (code != key::Up && code != key::Down)
        return false;
    const auto found = std::find_if(layout.widgets.begin(), layout.widgets.end(),
        [](const DialogWidget& w) { return std::holds_alternative<widget::ListBox>(w); });
    if (found == layout.widgets.end())
        return false;
    const auto& list = std::get<widget::ListBox>(*found);
    // An empty list must stop here, as size() - 1 below would wrap around to a huge row number.
    if (!list.selection || list.rows.empty())
        return false;
    const uint64_t selected = *list.selection;
    // The selection stops at the first and the last row instead of wrapping round. The starting
    // row comes from the layout, which shows row 0 when nothing was chosen yet, so the first Down
    // leads to row 1.
    const uint64_t moved = code == key::Up ? (selected > 0 ? selected - 1 : 0)
                                           : std::min<uint64_t>(selected + 1, list.rows.size() - 1);
    const int64_t shown = list_visible_rows(list.rect);
    // Scrolls no further than needed to show the selected row. With 5 rows shown from row 0,
    // moving to row 5 gives max(min(0, 5), 5 + 1 - 5) = 1, so rows 1 to 5 are in view; moving to
    // row 3 leaves the first row at 0.
    const int64_t first = std::max<int64_t>(std::min<int64_t>(list.first_row, int64_t(moved)),
        std::max<int64_t>(0, int64_t(moved) + 1 - shown));
    parts.dialogs.input.selection = moved;
    parts.dialogs.input.scroll_values[uint64_t(found - layout.widgets.begin())] = int32_t(first);
    return true;
}

// Gives the widget indices of the text inputs that can be typed into, in widget order, which is
// also the order Tab walks through them.
std::vector<uint64_t> editable_inputs(const DialogLayout& layout)
{
    std::vector<uint64_t> inputs;
    for (uint64_t i = 0; i < layout.widgets.size(); ++i)
        if (std::holds_alternative<widget::TextInput>(layout.widgets[i]) && !layout.disabled.contains(i)
            && !layout.read_only.contains(i))
            inputs.push_back(i);
    return inputs;
}

bool tab_key(DialogParts& parts, const DialogLayout& layout, KeyCode code)
{
    // Bits outside key::Base are ignored, so Tab together with them steps forward as well.
    if ((code & key::Base) != key::Tab)
        return false;
    const std::vector<uint64_t> inputs = editable_inputs(layout);
    if (inputs.size() < 2)
        return false;
    // Without a focused input the step goes to the second one, as if the first had the focus. The
    // modulo below leads from the last back to the first: with inputs 2, 5, 8 and the focus on 8,
    // next is 3, 3 % 3 is 0, and widget 2 gets the focus.
    size_t next = 1;
    for (size_t k = 0; k < inputs.size(); ++k)
        if (std::get<widget::TextInput>(layout.widgets[inputs[k]]).focused) {
            next = k + 1;
            break;
        }
    parts.dialogs.input.focus = inputs[next % inputs.size()];
    return true;
}

void run_action(DialogParts& parts, const render::Assets& assets, const DialogLayout& layout, std::string_view label)
{
    // The dialog is copied first because the action receives the parts too and may close or
    // replace the open dialog; a reference into parts.dialogs.open would then no longer be valid.
    const Dialog dialog = *parts.dialogs.open;
    dialog_action(parts, assets, layout, dialog, label);
}

// A focused text input comes before a text area, which gets the key when no input has the focus.
// Both branches edit a copy of the field and store it under the widget's index, from where
// apply_input puts it into the next layout.
void type_key(DialogParts& parts, const render::Assets& assets, const DialogLayout& layout, KeyCode code)
{
    const render::Font& font = dialog_font(assets);
    const DialogKind kind = dialog_kind(*parts.dialogs.open);
    const auto focused = std::find_if(layout.widgets.begin(), layout.widgets.end(), [](const DialogWidget& w) {
        const auto* input = std::get_if<widget::TextInput>(&w);
        return input && input->focused;
    });
    const auto area = std::find_if(layout.widgets.begin(), layout.widgets.end(),
        [](const DialogWidget& w) { return std::holds_alternative<widget::TextArea>(w); });
    if (focused == layout.widgets.end() && area != layout.widgets.end()) {
        const uint64_t index = uint64_t(area - layout.widgets.begin());
        const auto& text_area = std::get<widget::TextArea>(*area);
        const AreaEditing editing = text_area.editable ? AreaEditing::Editable : AreaEditing::ReadOnly;
        // max_length may be read from a TextWindow alone, since std::get throws for another
        // alternative; the remaining kinds pass 0, which text_limit_for_kind does not look at for
        // them.
        const uint16_t window_limit
            = kind == DialogKind::TextWindow ? std::get<dialog::TextWindow>(*parts.dialogs.open).max_length : 0;
        TextField field = field_state_for(parts.dialogs.input, index, text_area.text, editing, text_limit_for_kind(kind, window_limit));
        const int32_t first = text_area_key(field, code, editing, text_area.rect.w, text_area.rect.h,
            text_area.first_line, font, parts.outbox.clipboard_text);
        parts.dialogs.input.scroll_values[index] = first;
        parts.dialogs.input.field_states[index] = std::move(field);
        return;
    }
    if (focused == layout.widgets.end())
        return;
    const uint64_t index = uint64_t(focused - layout.widgets.begin());
    const auto& input = std::get<widget::TextInput>(*focused);
    TextField field = input.field;
    edit_clipboard_key(field, code, parts.outbox.clipboard_text,
        input.masked ? ClipboardCopy::Refused : ClipboardCopy::Allowed);
    // For a masked input the scroll position is measured on the masked copy, because the mask
    // characters need not be as wide as the typed ones.
    field.first_visible = edit_first_visible(input.masked ? edit_masked_copy(field) : field, font, input.rect.w);
    // Text typed in the hotkey dialog also goes into the edited hotkey table, under the selected
    // row, so the list and the input show the same text. A hotkey whose text becomes empty loses
    // its send_at_once flag.
    if (kind == DialogKind::HotkeyOptions && parts.dialogs.input.selection) {
        std::vector<Hotkey>& hotkeys = hotkey_texts_for_edit(parts.dialogs.input, parts.options);
        if (const uint64_t row = *parts.dialogs.input.selection; row < hotkeys.size()) {
            hotkeys[size_t(row)].text = field.text;
            if (field.text.empty())
                hotkeys[size_t(row)].send_at_once = false;
        }
    }
    parts.dialogs.input.field_states[index] = std::move(field);
}

} // namespace

void store_recorded_hotkey(DialogInput& input, const Options& options, KeyCode recorded)
{
    if (!input.selection)
        return;
    // The first change copies the keys from the options into the input state; the options are
    // const here and stay untouched by the recording.
    if (!input.hotkey_keys_edit)
        input.hotkey_keys_edit.emplace(options.wasd_hotkey_keys.begin(), options.wasd_hotkey_keys.end());
    std::vector<uint32_t>& keys = *input.hotkey_keys_edit;
    // The key is first taken from whichever row had it and then given to the chosen row; in the
    // other order the replace would wipe the new entry too. With keys 81, 0, 69, row 1 chosen and
    // 81 recorded, the result is 0, 81, 69.
    std::replace(keys.begin(), keys.end(), recorded, KeyCode(0));
    if (*input.selection < keys.size())
        keys[size_t(*input.selection)] = recorded;
    input.record_key = false;
}

std::optional<std::string_view> enter_button(const Dialog& dialog)
{
    switch (dialog_kind(dialog)) {
    case DialogKind::LeaveGame:
        return "Yes";
    case DialogKind::CloseWarning:
        return "Logout";
    case DialogKind::ChannelChoice:
        return "Open";
    case DialogKind::AddVip:
    case DialogKind::ChannelMember:
        return "Add";
    case DialogKind::WaitNotice:
    case DialogKind::WaitingList:
        return "Abort";
    case DialogKind::UpdateOffer:
        // While the download runs the dialog has no Update button to press, so Enter finds no
        // label.
        if (std::get<dialog::UpdateOffer>(dialog).progress)
            return std::nullopt;
        return "Update";
    case DialogKind::TextWindow:
    case DialogKind::EditList:
    case DialogKind::IgnoreLists:
    case DialogKind::EditVip:
    case DialogKind::BugReport:
        return std::nullopt;
    case DialogKind::Options:
    case DialogKind::Help:
    case DialogKind::MessageBox:
    case DialogKind::GeneralOptions:
    case DialogKind::ConsoleOptions:
    case DialogKind::NetworkOptions:
    case DialogKind::HotkeyOptions:
    case DialogKind::GraphicsOptions:
    case DialogKind::ViolationRequest:
    case DialogKind::HintList:
    case DialogKind::OutfitChoice:
    case DialogKind::MoveCount:
    case DialogKind::MarkEdit:
    case DialogKind::AccountLogin:
    case DialogKind::CharacterList:
    case DialogKind::About:
    case DialogKind::RecordingList:
    case DialogKind::Bestiary:
    case DialogKind::Hint:
    case DialogKind::ReportForm:
        return "Ok";
    }
    QM_PANIC("dialog kind {} has no Enter button rule", int(dialog_kind(dialog)));
}

// Kinds with a label of their own are settled in the switch; the others fall through to the
// general rule, which presses Cancel if the layout has it. When none is returned, dialog_on_key
// closes the dialog without running an action.
std::optional<std::string_view> escape_button(const Dialog& dialog, bool has_cancel)
{
    switch (dialog_kind(dialog)) {
    case DialogKind::Options:
        return "Ok";
    case DialogKind::LeaveGame:
        return "No";
    case DialogKind::WaitNotice:
    case DialogKind::WaitingList:
        return "Abort";
    case DialogKind::Help:
    case DialogKind::CloseWarning:
    case DialogKind::MessageBox:
    case DialogKind::GeneralOptions:
    case DialogKind::ConsoleOptions:
    case DialogKind::NetworkOptions:
    case DialogKind::HotkeyOptions:
    case DialogKind::GraphicsOptions:
    case DialogKind::TextWindow:
    case DialogKind::EditList:
    case DialogKind::ChannelChoice:
    case DialogKind::IgnoreLists:
    case DialogKind::ViolationRequest:
    case DialogKind::HintList:
    case DialogKind::OutfitChoice:
    case DialogKind::MoveCount:
    case DialogKind::AddVip:
    case DialogKind::ChannelMember:
    case DialogKind::MarkEdit:
    case DialogKind::EditVip:
    case DialogKind::AccountLogin:
    case DialogKind::CharacterList:
    case DialogKind::About:
    case DialogKind::RecordingList:
    case DialogKind::Bestiary:
    case DialogKind::UpdateOffer:
    case DialogKind::Hint:
    case DialogKind::BugReport:
    case DialogKind::ReportForm:
        break;
    }
    // A running download goes on when its dialog is closed.
    if (const auto* offer = std::get_if<dialog::UpdateOffer>(&dialog); offer && offer->progress)
        return std::nullopt;
    if (has_cancel)
        return "Cancel";
    return std::nullopt;
}

void dialog_on_key(DialogParts& parts, const render::Assets& assets, KeyCode code)
{
    if (!parts.dialogs.open)
        return;
    const DialogKind kind = dialog_kind(*parts.dialogs.open);
    // Recording comes before everything else; otherwise Tab or Enter would work the dialog, and
    // Escape would close it instead of just ending the recording.
    if (kind == DialogKind::HotkeyOptions && parts.dialogs.input.record_key) {
        record_hotkey(parts, code);
        return;
    }
    const DialogLayout layout = build_dialog(assets, parts.dialogs, dialog_scene(parts));
    if (kind == DialogKind::MoveCount && move_count_key(parts, layout, code))
        return;
    if (kind == DialogKind::CharacterList && character_list_key(parts, layout, code))
        return;
    if (tab_key(parts, layout, code))
        return;
    if (code == key::Enter) {
        // Where the kind has no Enter label, control falls through to type_key. Escape, by
        // contrast, returns in either case and is never typed.
        if (const auto label = enter_button(*parts.dialogs.open)) {
            run_action(parts, assets, layout, *label);
            return;
        }
    } else if (code == key::Escape) {
        if (const auto label = escape_button(*parts.dialogs.open, has_cancel_button(layout.widgets)))
            run_action(parts, assets, layout, *label);
        else
            close_dialog(parts);
        return;
    }
    type_key(parts, assets, layout, code);
}

int32_t text_area_key(TextField& field, KeyCode code, AreaEditing editing, int32_t width, int32_t height,
    int32_t first_line, const render::Font& font, std::optional<std::string>& clipboard)
{
    // The 6 pixels here and the 18 below must match text_area_visible_lines and dialog_scrollbar,
    // or the keys and the scrollbar would disagree about lines and limits.
    const int32_t shown = std::max(0, (height - 6) / dialog_row_height);
    // The key is applied with the line starts of the text as it was before the edit. For editable
    // areas the text is wrapped again afterwards, as one typed character can change the lines.
    const std::vector<uint64_t> starts = wrapped_line_starts(wrap_text_lines(font, field.text, width - 18));
    int32_t first = first_line;
    edit_area_key(field, code, editing, starts, shown, first, font, clipboard);
    if (editing == AreaEditing::ReadOnly)
        return first;
    // The cursor's line stays in view.
    const std::vector<WrappedLine> lines = wrap_text_lines(font, field.text, width - 18);
    int64_t shown_first = std::min<int64_t>(first, int64_t(lines.size()) - shown);
    shown_first = std::max<int64_t>(shown_first, 0);
    const int64_t cursor_line = int64_t(wrapped_line_of(lines, field.cursor));
    shown_first = std::min(shown_first, cursor_line);
    shown_first = std::max(shown_first, cursor_line - shown + 1);
    return int32_t(shown_first);
}

// The limit of a text window belongs to the single dialog and is handed in by the caller; the
// other kinds ignore that argument. Kinds without an entry of their own give 0.
uint64_t text_limit_for_kind(DialogKind kind, uint16_t text_window_max_length)
{
    switch (kind) {
    case DialogKind::TextWindow:
        return text_window_max_length;
    case DialogKind::EditList:
        return 1999;
    case DialogKind::EditVip:
        return 127;
    case DialogKind::BugReport:
        return 1024;
    case DialogKind::Options:
    case DialogKind::Help:
    case DialogKind::LeaveGame:
    case DialogKind::CloseWarning:
    case DialogKind::MessageBox:
    case DialogKind::GeneralOptions:
    case DialogKind::ConsoleOptions:
    case DialogKind::NetworkOptions:
    case DialogKind::HotkeyOptions:
    case DialogKind::GraphicsOptions:
    case DialogKind::ChannelChoice:
    case DialogKind::IgnoreLists:
    case DialogKind::ViolationRequest:
    case DialogKind::HintList:
    case DialogKind::OutfitChoice:
    case DialogKind::MoveCount:
    case DialogKind::AddVip:
    case DialogKind::ChannelMember:
    case DialogKind::MarkEdit:
    case DialogKind::AccountLogin:
    case DialogKind::CharacterList:
    case DialogKind::WaitNotice:
    case DialogKind::About:
    case DialogKind::RecordingList:
    case DialogKind::Bestiary:
    case DialogKind::WaitingList:
    case DialogKind::UpdateOffer:
    case DialogKind::Hint:
    case DialogKind::ReportForm:
        return 0;
    }
    QM_PANIC("dialog kind {} has no text limit", int(kind));
}

std::vector<Hotkey>& hotkey_texts_for_edit(DialogInput& input, const Options& options)
{
    // Each page has its own edited copy, so changing the page keeps what was typed on the other.
    // The returned reference points into the input state and lasts until that copy is reset or
    // replaced.
    const bool wasd = input.hotkey_page == 1;
    auto& edit = wasd ? input.wasd_hotkey_edit : input.hotkey_edit;
    if (!edit) {
        const auto& table = wasd ? options.wasd_hotkeys : options.hotkeys;
        edit.emplace(table.begin(), table.end());
    }
    return *edit;
}

} // namespace qm::client
