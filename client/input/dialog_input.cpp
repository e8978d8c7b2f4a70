/*
 * Bridges the whole screen and the open dialog. Each wrapper lends the dialog a DialogParts built
 * from the screen and calls the operation of the same name that takes those parts. The dialog
 * changes the parts directly and queues in parts.steps what it cannot do itself. StepRunner then
 * carries out each queued step against the full GameScreen, so when a wrapper returns its step
 * list has been run and emptied.
 */
#include "client/input/dialog_input.h"

#include "client/dialogs/dialog_actions.h"
#include "client/dialogs/dialog_keyboard.h"
#include "client/dialogs/dialog_pointer.h"
#include "client/screen/game_screen.h"
#include "client/screen/screen_settings.h"
#include "client/screen/world_commands.h"
#include "client/session/login_flow.h"
#include "client/ui/pointer_state.h"

#include <type_traits>

namespace qm::client {

namespace {

// One overload for each kind of step; std::visit picks by the alternative held, and a step type
// that no overload accepts does not compile.
struct StepRunner {
    GameScreen& screen;
    const render::Assets& assets;

    // Takes the step by mutable reference because the account text and password are wiped in
    // place, after start_login has had them.
    void operator()(screen_step::LogIn& step) const
    {
        start_login(session_parts(screen), step.account_text, step.password);
        wipe_secret(step.account_text);
        wipe_secret(step.password);
    }
    void operator()(const screen_step::ChooseCharacter& step) const { choose_character(session_parts(screen), step.index); }
    void operator()(const screen_step::AbortConnection&) const { abort_connection(session_parts(screen)); }
    void operator()(const screen_step::WaitForCharacterList&) const { wait_for_character_list(screen.dialogs, clock_ms(screen)); }
    void operator()(const screen_step::MoveThing& step) const
    {
        move_thing(thing_command_parts(screen), assets, step.from, step.object_id, step.stack_position, step.to, step.count);
    }
    // Hands over the settings half alone; SaveGraphics below hands over the graphics half alone.
    void operator()(const screen_step::SaveSettings&) const
    {
        save_settings(screen, settings_from_state(screen), std::nullopt);
    }
    void operator()(const screen_step::SaveGraphics&) const { save_settings(screen, std::nullopt, screen.graphics); }
    void operator()(const screen_step::StartHelpMode&) const { start_help_mode(*screen.pointer); }
};

// The dialog answers on the screen's parts; the steps it asked for run
// before anything else sees the screen.
template<typename Answer>
auto answer_on_parts(GameScreen& screen, const render::Assets& assets, Answer answer)
{
    // The same parts object must serve the answer and the run, since the steps are collected
    // inside it.
    DialogParts parts = dialog_parts(screen);
    // A void answer cannot be stored in a variable, so the two cases need separate branches at
    // compile time.
    if constexpr (std::is_void_v<decltype(answer(parts))>) {
        answer(parts);
        run_screen_steps(screen, assets, parts.steps);
    } else {
        // Kept before the steps run, so the caller gets what the dialog answered even if a step
        // then changes the screen.
        auto answered = answer(parts);
        run_screen_steps(screen, assets, parts.steps);
        return answered;
    }
}

} // namespace

void run_screen_steps(GameScreen& screen, const render::Assets& assets, std::vector<ScreenStep>& steps)
{
    // By reference, so that a log-in wipes the texts held in the list and not a copy of them.
    for (ScreenStep& step : steps)
        std::visit(StepRunner { screen, assets }, step);
    steps.clear();
}

void dialog_on_key(GameScreen& screen, const render::Assets& assets, KeyCode code)
{
    // The inner call takes DialogParts, so it picks the dialog's own overload and does not
    // recurse.
    answer_on_parts(screen, assets, [&](DialogParts& parts) { dialog_on_key(parts, assets, code); });
}

bool dialog_list_press(GameScreen& screen, const render::Assets& assets, int32_t width, int32_t height, int32_t x,
    int32_t y)
{
    return answer_on_parts(
        screen, assets, [&](DialogParts& parts) { return dialog_list_press(parts, assets, width, height, x, y); });
}

void activate_dialog_widget(GameScreen& screen, const render::Assets& assets, uint64_t widget, uint64_t item)
{
    answer_on_parts(screen, assets, [&](DialogParts& parts) { activate_dialog_widget(parts, assets, widget, item); });
}

void dialog_left_press(GameScreen& screen, const render::Assets& assets, int32_t width, int32_t height, int32_t x,
    int32_t y)
{
    answer_on_parts(screen, assets, [&](DialogParts& parts) { dialog_left_press(parts, assets, width, height, x, y); });
}

std::optional<element::ScrollArrow> dialog_left_release(GameScreen& screen, const render::Assets& assets,
    int32_t width, int32_t height, int32_t x, int32_t y)
{
    return answer_on_parts(
        screen, assets, [&](DialogParts& parts) { return dialog_left_release(parts, assets, width, height, x, y); });
}

void dialog_action(GameScreen& screen, const render::Assets& assets, const DialogLayout& layout, const Dialog& dialog,
    std::string_view label)
{
    answer_on_parts(
        screen, assets, [&](DialogParts& parts) { dialog_action(parts, assets, layout, dialog, label); });
}

} // namespace qm::client
