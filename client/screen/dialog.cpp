/*
 * Keeps at most one dialog open with the others waiting in a queue, and ties the `Dialog` variant
 * to `DialogKind`. Opening shows a dialog at once or queues it; closing brings up the front of the
 * queue or, when none is left, can give the input focus to the console. Time-outs and
 * `show_dialog_next` go through the same closing step, so the dialog input is reset at each
 * change. Compile-time checks make the cast from variant index to kind valid.
 */
#include "client/screen/dialog.h"

#include "client/console/console.h"
#include "client/screen/dialog_state.h"
#include "client/screen/login_state.h"

namespace qm::client {

namespace {

// Walks the variant from index 0 until the type matches: in a variant of A, B and C, looking for B
// tests 0 and then returns 1. A type that is not an alternative runs past the end, which does not
// compile.
template<typename T, size_t Index = 0>
consteval size_t index_in_dialog()
{
    if constexpr (std::is_same_v<std::variant_alternative_t<Index, Dialog>, T>)
        return Index;
    else
        return index_in_dialog<T, Index + 1>();
}

// The alternative each kind names. A kind left out here is a -Wswitch
// error, and an alternative without a kind fails the check below.
consteval size_t alternative_of(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Options: return index_in_dialog<dialog::Options>();
    case DialogKind::Help: return index_in_dialog<dialog::Help>();
    case DialogKind::LeaveGame: return index_in_dialog<dialog::LeaveGame>();
    case DialogKind::CloseWarning: return index_in_dialog<dialog::CloseWarning>();
    case DialogKind::MessageBox: return index_in_dialog<dialog::MessageBox>();
    case DialogKind::GeneralOptions: return index_in_dialog<dialog::GeneralOptions>();
    case DialogKind::ConsoleOptions: return index_in_dialog<dialog::ConsoleOptions>();
    case DialogKind::NetworkOptions: return index_in_dialog<dialog::NetworkOptions>();
    case DialogKind::HotkeyOptions: return index_in_dialog<dialog::HotkeyOptions>();
    case DialogKind::GraphicsOptions: return index_in_dialog<dialog::GraphicsOptions>();
    case DialogKind::TextWindow: return index_in_dialog<dialog::TextWindow>();
    case DialogKind::EditList: return index_in_dialog<dialog::EditList>();
    case DialogKind::ChannelChoice: return index_in_dialog<dialog::ChannelChoice>();
    case DialogKind::IgnoreLists: return index_in_dialog<dialog::IgnoreLists>();
    case DialogKind::ViolationRequest: return index_in_dialog<dialog::ViolationRequest>();
    case DialogKind::HintList: return index_in_dialog<dialog::HintList>();
    case DialogKind::OutfitChoice: return index_in_dialog<dialog::OutfitChoice>();
    case DialogKind::MoveCount: return index_in_dialog<dialog::MoveCount>();
    case DialogKind::AddVip: return index_in_dialog<dialog::AddVip>();
    case DialogKind::ChannelMember: return index_in_dialog<dialog::ChannelMember>();
    case DialogKind::MarkEdit: return index_in_dialog<dialog::MarkEdit>();
    case DialogKind::EditVip: return index_in_dialog<dialog::EditVip>();
    case DialogKind::AccountLogin: return index_in_dialog<dialog::AccountLogin>();
    case DialogKind::CharacterList: return index_in_dialog<dialog::CharacterList>();
    case DialogKind::WaitNotice: return index_in_dialog<dialog::WaitNotice>();
    case DialogKind::About: return index_in_dialog<dialog::About>();
    case DialogKind::RecordingList: return index_in_dialog<dialog::RecordingList>();
    case DialogKind::Bestiary: return index_in_dialog<dialog::Bestiary>();
    case DialogKind::WaitingList: return index_in_dialog<dialog::WaitingList>();
    case DialogKind::UpdateOffer: return index_in_dialog<dialog::UpdateOffer>();
    case DialogKind::Hint: return index_in_dialog<dialog::Hint>();
    case DialogKind::BugReport: return index_in_dialog<dialog::BugReport>();
    case DialogKind::ReportForm: return index_in_dialog<dialog::ReportForm>();
    }
    // Reached only by a value without a case. A throw that is evaluated in a consteval function is
    // a compile error, so this stops the build and cannot happen at run time.
    throw "a dialog alternative without its kind";
}

consteval bool kinds_follow_the_variant_order()
{
    // Goes by the variant's size, so it tests both order and completeness. Were kinds 3 and 4
    // swapped against the variant, index 3 would yield 4 and the check would fail.
    for (size_t index = 0; index < std::variant_size_v<Dialog>; ++index)
        if (alternative_of(DialogKind(index)) != index)
            return false;
    return true;
}

// `dialog_kind` reads the kind off the variant's index.
static_assert(kinds_follow_the_variant_order());

} // namespace

DialogKind dialog_kind(const Dialog& dialog)
{
    return DialogKind(dialog.index());
}

DialogScene dialog_scene(const DialogParts& parts)
{
    // Designated initializers must stay in the order in which `DialogScene` declares its members.
    // Of the key map, the scene learns only whether there is one.
    return DialogScene {
        .options = parts.options,
        .walking_keys = parts.key_map.has_value(),
        .graphics = parts.graphics,
        .console = parts.console,
        .recordings = parts.recordings,
        .login = parts.login,
        .world = parts.world,
        .panels = parts.panels,
        .grab = parts.pointer.grab,
        .hovered = parts.pointer.hovered,
        .ui_width = parts.ui_width,
        .now = parts.now,
    };
}

namespace {

// Changes the dialog and its input together, so the next dialog does not start with the input
// state of the last. An empty value leaves nothing open; the queue is not touched.
void show_dialog(DialogState& dialogs, std::optional<Dialog> dialog)
{
    dialogs.open = std::move(dialog);
    dialogs.input = DialogInput {};
}

// A notice without a closing time does not run out in `run_dialog_time_outs`, so `open_dialog`
// replaces it rather than queueing behind it. False when nothing is open.
bool is_untimed_wait_notice(const std::optional<Dialog>& dialog)
{
    const auto* notice = dialog ? std::get_if<dialog::WaitNotice>(&*dialog) : nullptr;
    return notice && !notice->closes_at;
}

} // namespace

void open_dialog(DialogState& dialogs, Dialog dialog)
{
    // A replaced notice is dropped, not queued. The new dialog then also goes ahead of those
    // already waiting.
    if (dialogs.open && !is_untimed_wait_notice(dialogs.open)) {
        dialogs.queue.push_back(std::move(dialog));
        return;
    }
    show_dialog(dialogs, std::move(dialog));
}

namespace {

// With A open and B and C queued, closing shows B, then C, and only the third call leaves nothing
// open.
void close_and_hand_focus(DialogState& dialogs, Console& console, bool& input_seen, bool screen_active)
{
    std::optional<Dialog> next;
    if (!dialogs.queue.empty()) {
        next = std::move(dialogs.queue.front());
        dialogs.queue.pop_front();
    }
    show_dialog(dialogs, std::move(next));
    // Tested after the change: while a queued dialog has taken over, or the screen is not active,
    // the focus and `input_seen` stay as they were.
    if (!dialogs.open && screen_active) {
        console.input_focus = true;
        input_seen = true;
    }
}

} // namespace

void close_dialog(DialogParts& parts)
{
    close_and_hand_focus(parts.dialogs, parts.console, parts.input_seen, parts.screen_active);
}

void close_dialog(DialogState& dialogs, const DialogFocus& focus)
{
    close_and_hand_focus(dialogs, focus.console, focus.input_seen, focus.screen_active);
}

// Putting the dialog at the front makes the close pick it at once: with A open and B queued,
// showing C replaces A, and B follows C. The console does not get the focus, since a dialog is
// open afterwards.
void show_dialog_next(DialogState& dialogs, const DialogFocus& focus, Dialog dialog)
{
    dialogs.queue.push_front(std::move(dialog));
    close_dialog(dialogs, focus);
}

// Closes at most one dialog per call; the one that takes its place is judged on the next call. A
// time counts as reached when `now` equals it, and dialogs other than the three kinds tested here
// do not expire.
DialogTimeOut run_dialog_time_outs(DialogState& dialogs, const DialogFocus& focus, SessionPhase phase, ScreenMs now)
{
    if (!dialogs.open)
        return DialogTimeOut::None;
    const Dialog& open = *dialogs.open;
    bool expired = false;
    bool retry = false;
    if (const auto* list = std::get_if<dialog::CharacterList>(&open))
        expired = now >= list->closes_at;
    else if (const auto* notice = std::get_if<dialog::WaitNotice>(&open))
        expired = notice->closes_at && now >= *notice->closes_at;
    else if (const auto* waiting = std::get_if<dialog::WaitingList>(&open)) {
        expired = now >= waiting->retry_at;
        // In the game an expired waiting list is only closed; in other phases the caller is also
        // told to connect again.
        retry = expired && !is_in_game(phase);
    }
    if (!expired)
        return DialogTimeOut::None;
    // Replaces the dialog that `open` and the pointers taken from it refer to, so they must not be
    // used after this. That is why `retry` is settled earlier.
    close_dialog(dialogs, focus);
    return retry ? DialogTimeOut::RetryConnection : DialogTimeOut::Closed;
}

} // namespace qm::client
