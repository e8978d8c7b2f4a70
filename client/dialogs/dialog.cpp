/*
 * Keeps one dialog open at a time and the others in a queue on the GameScreen. open_dialog shows
 * or queues a dialog, close_dialog moves on to the front of the queue, and run_dialog_time_outs
 * closes an open dialog whose time has come and tells the caller whether to retry the connection.
 */
#include "client/dialogs/dialog.h"

#include "client/screen/game_screen.h"

namespace qm::client {

DialogKind dialog_kind(const Dialog& dialog)
{
    // Taken from the variant's index, so DialogKind has to list its values in the order of
    // Dialog's alternatives.
    return DialogKind(dialog.index());
}

ClientOptions default_client_options()
{
    return {};
}

namespace {

void show_dialog(GameScreen& screen, std::optional<Dialog> dialog)
{
    screen.dialog = std::move(dialog);
    screen.dialog_input = DialogInput {};
}

bool is_untimed_wait_notice(const std::optional<Dialog>& dialog)
{
    const auto* notice = dialog ? std::get_if<dialog::WaitNotice>(&*dialog) : nullptr;
    return notice && !notice->closes_at;
}

} // namespace

void open_dialog(GameScreen& screen, Dialog dialog)
{
    // An untimed wait notice gives way at once and is not queued again.
    if (screen.dialog && !is_untimed_wait_notice(screen.dialog)) {
        screen.dialog_queue.push_back(std::move(dialog));
        return;
    }
    show_dialog(screen, std::move(dialog));
}

void close_dialog(GameScreen& screen)
{
    std::optional<Dialog> next;
    if (!screen.dialog_queue.empty()) {
        next = std::move(screen.dialog_queue.front());
        screen.dialog_queue.pop_front();
    }
    show_dialog(screen, std::move(next));
    if (!screen.dialog && screen.screen_active) {
        screen.input_focus = true;
        screen.input_seen = true;
    }
}

void show_dialog_next(GameScreen& screen, Dialog dialog)
{
    // At the front of the queue it is what close_dialog takes next, so it replaces the open dialog
    // while the others keep waiting.
    screen.dialog_queue.push_front(std::move(dialog));
    close_dialog(screen);
}

DialogTimeOut run_dialog_time_outs(GameScreen& screen)
{
    if (!screen.dialog)
        return DialogTimeOut::None;
    const ScreenMs now = clock_ms(screen);
    const Dialog& open = *screen.dialog;
    bool expired = false;
    bool retry = false;
    if (const auto* list = std::get_if<dialog::CharacterList>(&open))
        expired = now >= list->closes_at;
    else if (const auto* notice = std::get_if<dialog::WaitNotice>(&open))
        expired = notice->closes_at && now >= *notice->closes_at;
    else if (const auto* waiting = std::get_if<dialog::WaitingList>(&open)) {
        expired = now >= waiting->retry_at;
        retry = expired && !is_in_game(screen.session_phase);
    }
    if (!expired)
        return DialogTimeOut::None;
    // This replaces the dialog that open refers to, so retry has to be worked out before.
    close_dialog(screen);
    return retry ? DialogTimeOut::RetryConnection : DialogTimeOut::Closed;
}

} // namespace qm::client
