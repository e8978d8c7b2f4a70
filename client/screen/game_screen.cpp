/*
 * Sets up a fresh screen, reads its clock and lends parts of it to the modules that work on them.
 * The lending functions gather references and a few values read at the call, so a change made
 * through a reference lands in the screen itself, while a copied value such as the time stays as
 * it was. Such a record must therefore be filled anew for each call and not outlive the screen.
 */
#include "client/screen/game_screen.h"

#include "client/screen/world_commands.h"

#include <algorithm>

namespace qm::client {

GameScreen::GameScreen() = default;
GameScreen::GameScreen(GameScreen&&) = default;
GameScreen& GameScreen::operator=(GameScreen&&) = default;
GameScreen::~GameScreen() = default;

// A screen just constructed already counts as in the game, because its phase starts as `InGame`
// until start-up sets `Idle`.
bool is_in_game(SessionPhase phase)
{
    return phase == SessionPhase::FirstBatchReceived || phase == SessionPhase::InGame;
}

GameScreen new_game_screen(const content::AppearanceTable& items)
{
    GameScreen screen;
    screen.world = state::new_world_state();
    // Must follow the assignment of `world`, which would otherwise overwrite the indexed stack
    // layers.
    state::index_stack_layers(screen.world.stack_layers, items);
    // The built-in text is known good; a refused one leaves no key map.
    if (auto key_map = parse_key_map(DEFAULT_KEY_MAP_TEXT))
        screen.key_map = std::move(*key_map);
    return screen;
}

ScreenMs clock_ms(const GameScreen& screen)
{
    return clock_milliseconds(screen.clock);
}

// With `hold_ms` at 5000, a clock of 4990 gives 4990 and one of 5200 gives 5000; `clock_ms` itself
// runs on.
ScreenMs held_clock_ms(const GameScreen& screen)
{
    const ScreenMs now = clock_ms(screen);
    if (screen.clock_held && now >= screen.hold_ms)
        return screen.hold_ms;
    return now;
}

// Replaces the clock instead of adding to it, so pass the whole time since the origin, not a
// frame's length.
void set_clock(GameScreen& screen, std::chrono::nanoseconds since_origin)
{
    screen.clock = game_clock_from(since_origin);
}

ViewScene view_scene(const GameScreen& screen)
{
    // A `facing` of 255 means that walking sets no direction.
    return ViewScene {
        .world = screen.world,
        .effects = screen.effects,
        .now = held_clock_ms(screen),
        .walk_dx = screen.walking.offset.dx,
        .walk_dy = screen.walking.offset.dy,
        .facing = screen.walking.facing ? uint8_t(*screen.walking.facing) : uint8_t(255),
        .followed = screen.combat.follow_id,
        .attacked = screen.combat.attack_id,
        .battle_hovered = screen.panels.battle_row_hovered,
        .creature_info = screen.settings.options.creature_info,
    };
}

DialogParts dialog_parts(GameScreen& screen)
{
    // `own_name` is a view into the world's creature record, so an action that changes the world
    // must not rely on it afterwards.
    return DialogParts {
        .dialogs = screen.dialogs,
        .options = screen.settings.options,
        .key_map = screen.key_map,
        .graphics = screen.graphics,
        .console = screen.console,
        .recordings = screen.recordings,
        .login = screen.login,
        .panels = screen.panels,
        .automap = screen.automap,
        .outbox = screen.outbox,
        .pages = screen.settings.pages,
        .pointer = dialog_pointer(screen),
        .effects = screen.effects,
        .world = screen.world,
        .input_seen = screen.input_seen,
        .screen_active = screen.screen_active,
        .own_name = own_name(screen),
        .ui_width = screen.ui_area.width,
        .now = clock_ms(screen),
        .steps = {},
    };
}

DialogFocus dialog_focus(GameScreen& screen)
{
    // `screen_active` is copied, unlike the other two.
    return DialogFocus { screen.console, screen.input_seen, screen.screen_active };
}

SessionParts session_parts(GameScreen& screen)
{
    return SessionParts {
        .session_phase = screen.session_phase,
        .login = screen.login,
        .dialogs = screen.dialogs,
        .focus = dialog_focus(screen),
        .outbox = screen.outbox,
        .pages = screen.settings.pages,
        .recordings = screen.recordings,
        .now = clock_ms(screen),
    };
}

ThingCommandParts thing_command_parts(GameScreen& screen)
{
    return ThingCommandParts { screen.walking, screen.outbox, screen.effects, clock_ms(screen) };
}

uint8_t hint_button_state(const GameScreen& screen)
{
    // The remainder keeps a set phase at 0 or 1 (3 gives 1), so it can't be mistaken for the
    // hidden state 2.
    return screen.pending_hints.blink ? uint8_t(*screen.pending_hints.blink % 2) : uint8_t(2);
}

std::optional<std::string_view> own_name(const GameScreen& screen)
{
    if (!screen.world.player_id)
        return std::nullopt;
    // The id can be known before the creature is, and an unnamed creature also counts as unknown.
    const auto found = screen.world.creatures.find(*screen.world.player_id);
    if (found == screen.world.creatures.end() || found->second.name.empty())
        return std::nullopt;
    return std::string_view(found->second.name);
}

} // namespace qm::client
