#include "client/screen/redraw_key.h"

#include "client/view/creature_walk.h"
#include "client/view/effects.h"
#include "client/view/view_grid.h"
#include "render/assets.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace qm::client {
namespace {

constexpr ScreenMs square_seconds = 4;

bool square_shown(const CreatureSquare& square, ScreenMs held)
{
    return whole_seconds(square.time) + square_seconds >= whole_seconds(held);
}

ScreenMs floor_mod(ScreenMs value, ScreenMs modulus)
{
    const ScreenMs rest = value % modulus;
    return rest < 0 ? rest + modulus : rest;
}

// Messages that run out within `elapsed` milliseconds of ageing in whole
// 100-ms steps.
std::uint32_t messages_expiring_within(const ScreenMessages& messages, ScreenMs elapsed)
{
    const ScreenMs aged = elapsed / 100 * 100;
    std::uint32_t count = 0;
    for (const auto& slot : messages.slots)
        if (slot && slot->shown && slot->remaining_ms <= aged)
            ++count;
    return count;
}

// A step is drawn moving until its duration is over; a diagonal step's
// longer step time only delays the next step and draws nothing.
bool step_running(const StepAnimation& step, ScreenMs held)
{
    if (step.ended)
        return false;
    return step_offset(step, held) != PixelOffset {} || held - step.start <= step.duration_ms;
}

bool animating_dialog(const GameScreen& screen)
{
    if (!screen.dialogs.open)
        return false;
    if (std::holds_alternative<dialog::WaitingList>(*screen.dialogs.open))
        return true;
    const auto* notice = std::get_if<dialog::WaitNotice>(&*screen.dialogs.open);
    return notice != nullptr && notice->closes_at.has_value();
}

// The highest floor index the map view draws around the player, looked up
// only when a step needs it: the roofs over the player hide what walks on
// them.
struct DrawnFloors {
    const GameScreen& screen;
    const content::AppearanceTable& items;
    std::optional<std::int32_t> top;

    std::int32_t top_floor(const Position& player)
    {
        if (!top)
            top = top_visible_floor_around(screen.world, items, player);
        return *top;
    }
};

// Whether a creature may show in the map view: always when the player's or
// the creature's place is not known, since then it cannot be ruled out.
bool creature_may_be_seen(const GameScreen& screen, std::uint32_t creature, DrawnFloors& floors)
{
    const std::optional<Position>& player = screen.world.player_position;
    if (!player)
        return true;
    const auto found = screen.world.creatures.find(creature);
    if (found == screen.world.creatures.end() || !found->second.position)
        return true;
    return position_in_view(*player, floors.top_floor(*player), player_floor_index(player->z), *found->second.position);
}

std::optional<ReplayKeyFields> replay_key_fields(const GameScreen& screen)
{
    const auto& controls = screen.recordings.controls;
    if (!controls || !controls->playback)
        return std::nullopt;
    const PlaybackState& playback = *controls->playback;
    // Wide enough for any published time times 1000; a time past the end
    // (a seek beyond the last entry) is kept as it is, not clamped.
    const unsigned __int128 thousandths = (unsigned __int128)playback.time_ms * 1000 / std::max<std::uint64_t>(playback.length_ms, 1);
    return ReplayKeyFields {
        .seconds = playback.time_ms / 1000,
        .thousandths = std::uint64_t(std::min<unsigned __int128>(thousandths, std::numeric_limits<std::uint64_t>::max())),
        .state = std::uint8_t(playback.paused ? 1 : 0),
        .speed = playback.speed,
    };
}

std::int32_t clamp_ms(ScreenMs value)
{
    return std::int32_t(std::clamp<ScreenMs>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace

std::optional<std::vector<OverlayLine>> overlay_texts(const GameScreen& screen)
{
    std::vector<OverlayLine> lines;
    if (screen.fps && screen.graphics.framerate)
        lines.push_back({ fmt::format("{} fps", *screen.fps), 0 });
    if (screen.graphics.connection_info && screen.screen_active && is_in_game(screen.session_phase))
        for (LinkLine& line : link_stats_lines(screen.link_monitor, clock_ms(screen)))
            lines.push_back({ std::move(line.text), line.level });
    if (lines.empty())
        return std::nullopt;
    return lines;
}

void hint_tick(GameScreen& screen)
{
    if (!screen.screen_active)
        return;
    PendingHints& pending = screen.pending_hints;
    const ScreenMs live = clock_ms(screen);
    const bool wanted = screen.settings.options.show_new_hints;
    if (pending.blink && pending.next_blink < live) {
        pending.next_blink = live + 100;
        pending.blink = std::uint8_t(*pending.blink == 0 ? 1 : 0);
        if (!wanted)
            pending.blink.reset();
    } else if (!pending.hints.empty() && wanted && !pending.blink) {
        pending.next_blink = live + 100;
        pending.blink = 0;
        // The very first hint shows at once rather than waiting for a click.
        if (pending.hints.front() == 1) {
            pending.blink.reset();
            pending.hints.pop_front();
            open_dialog(screen.dialogs, Dialog { dialog::Hint { 1 } });
        }
    } else if (!wanted) {
        pending.blink.reset();
    }
}

std::optional<RedrawKey> redraw_key(const GameScreen& screen, const render::Assets& assets)
{
    const ScreenMs held = held_clock_ms(screen);
    const ScreenMs live = clock_ms(screen);
    // A step outside the view changes nothing on screen.
    DrawnFloors floors { screen, assets.appearances, std::nullopt };
    for (const auto& [creature, step] : screen.effects.steps)
        if (step_running(step, held) && creature_may_be_seen(screen, creature, floors))
            return std::nullopt;
    // Effects kept after their animation ended change nothing on screen.
    if (!screen.effects.timed.empty()
        && !active_effect_items(screen.effects.timed, held, assets.appearances, MissileCount::Include).empty())
        return std::nullopt;
    if (animating_dialog(screen))
        return std::nullopt;

    RedrawKey key;
    key.dialog_open = screen.dialogs.open.has_value();
    if (screen.dialogs.open)
        key.dialog_kind = std::uint8_t(dialog_kind(*screen.dialogs.open));
    key.overlay = overlay_texts(screen);
    for (const auto& [creature, square] : screen.effects.creature_squares)
        key.squares_shown += square_shown(square, held);
    key.blink_phase = key.squares_shown > 0 && (held / 300) % 2 != 0;
    key.replay = replay_key_fields(screen);
    key.expiring_messages = messages_expiring_within(screen.effects.messages, std::max<ScreenMs>(held - screen.effects.messages_aged_at, 0));
    for (const auto& [creature, mark] : screen.effects.creature_marks)
        key.recent_marks += held - mark.time <= 1000;
    for (const auto& [creature, time] : screen.panels.vip_logins)
        key.recent_vip_logins += live - time < 1000;
    key.walk_dx = screen.walking.offset.dx;
    key.walk_dy = screen.walking.offset.dy;
    key.queued_dialogs = screen.dialogs.queue.size();
    key.live_tick = live / 100;
    key.held_tick = held / 100;
    key.status_shown = screen.effects.status_line && held - screen.effects.status_line->time < status_line_duration_ms;
    key.hint_blink = hint_button_state(screen);
    return key;
}

std::optional<std::int32_t> link_wakeup(const GameScreen& screen)
{
    if (!screen.graphics.connection_info || !screen.screen_active || !is_in_game(screen.session_phase))
        return std::nullopt;
    const auto change = link_lines_change_in(screen.link_monitor, clock_ms(screen));
    if (!change)
        return std::nullopt;
    return clamp_ms(*change);
}

std::int32_t next_wakeup(const GameScreen& screen)
{
    const ScreenMs live = clock_ms(screen);
    const ScreenMs held = held_clock_ms(screen);
    ScreenMs wake = 100 - floor_mod(live, 100);
    const auto lower = [&](ScreenMs candidate) {
        if (candidate > 0 && candidate < wake)
            wake = candidate;
    };
    const ScreenMs aged = std::max<ScreenMs>(held - screen.effects.messages_aged_at, 0);
    for (const auto& slot : screen.effects.messages.slots) {
        if (!slot || !slot->shown)
            continue;
        // The message runs out at the first whole 100-ms step that covers it.
        const ScreenMs tick = (std::max<ScreenMs>(slot->remaining_ms, 0) + 99) / 100;
        lower(tick * 100 - aged);
    }
    if (screen.effects.status_line)
        lower(screen.effects.status_line->time + status_line_duration_ms - held);
    for (const auto& [creature, mark] : screen.effects.creature_marks)
        lower(mark.time + 1001 - held);
    for (const auto& [creature, time] : screen.panels.vip_logins)
        lower(time + 1000 - live);
    bool any_square = false;
    ScreenMs square_end = std::numeric_limits<ScreenMs>::max();
    for (const auto& [creature, square] : screen.effects.creature_squares) {
        if (!square_shown(square, held))
            continue;
        any_square = true;
        square_end = std::min(square_end, whole_seconds(square.time) * 1000 + 5000 - held);
    }
    if (any_square)
        lower(std::min(300 - floor_mod(held, 300), square_end));
    if (const auto link = link_wakeup(screen))
        lower(*link);
    return clamp_ms(wake);
}

} // namespace qm::client
