/*
 * Builds expected pictures by putting session events through the client's own handler and drawing
 * the resulting screen with its own renderer. The screens pass from one function to the next by
 * value, and the resulting picture and area go to the polling comparison at the end.
 */
#include "client/tests/login_pictures.h"

#include "client/dialogs/dialog_draw.h"
#include "client/frame/ui_pass.h"
#include "client/net/native.h"
#include "client/applier/session_events.h"
#include "client/session/login_flow.h"
#include "client/tests/dialog_support.h"
#include "client/tests/screen_support.h"
#include "client/ui/layout.h"

#include <optional>
#include <string>

namespace qm::client::testing {

GameScreen greeted_login_screen(const std::filesystem::path& folder, std::string_view greeting)
{
    GameScreen screen = new_game_screen(generated_assets().appearances);
    screen.session_phase = SessionPhase::Idle;
    screen.screen_active = false;
    screen.recordings.folder = folder / "recordings";
    // The greeting goes in as a server text event, so the handler itself turns number and text
    // into screen state.
    handle_session_event(screen, session_event::ServerText { std::string(greeting) }, 0, generated_assets());
    return screen;
}

GameScreen listed_characters(GameScreen screen, const protocol::reply::Accepted& accepted)
{
    // The screen is this function's own copy, so a caller can keep the greeted one for comparison.
    handle_session_event(screen, session_event::LoginServerReply { { character_list(accepted) } }, 0, generated_assets());
    return screen;
}

content::Picture drawn_login_window(const GameScreen& screen)
{
    const ScreenLayout layout = compute_screen_layout(player_window_width, player_window_height, screen.console.wanted_height, Stretching::Allowed);
    return drawn_picture(render_screen(generated_assets(), layout, screen, 0, std::nullopt));
}

render::Rect open_dialog_area(const GameScreen& screen)
{
    const DialogLayout layout = open_layout(screen);
    // Size and position come from one layout, so the area matches the dialog it measures.
    const render::Point at = dialog_position(layout, screen.dialogs.input, player_window_width, player_window_height);
    return { at.x, at.y, layout.width, layout.height };
}

bool wait_for_picture(const PlayerWindow& window, const content::Picture& expected, const render::Rect& area, std::chrono::milliseconds limit)
{
    // Each try takes a new screenshot, and a single differing pixel inside the area means another
    // try until the limit passes.
    return wait_until([&] { return differing_pixels(window.screenshot("awaited"), expected, area) == 0; }, limit);
}

} // namespace qm::client::testing
