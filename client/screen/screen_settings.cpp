#include "client/screen/screen_settings.h"

#include "client/screen/game_screen.h"
#include "client/settings/settings_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace qm::client {

namespace {

// The numbered public channels (below 8) open in the console, in tab order
// from the leftmost tab.
std::vector<std::int32_t> open_numbered_channels(const Console& console)
{
    const std::vector<uint32_t> numbers = open_channel_numbers(console);
    return { numbers.begin(), numbers.end() };
}

// The sidebar windows open, as the file numbers them: the fixed panels
// (3, 4, inventory 1 or minimised 2, 5), then each non-container side window
// of the column as its kind plus 5.
std::vector<std::int32_t> open_dialog_numbers(const GameScreen& screen)
{
    std::vector<std::int32_t> numbers { 3, 4, screen.panels.inventory_minimised ? 2 : 1, 5 };
    for (const auto& window : screen.panels.side_windows.windows) {
        if (window.kind != SideWindowKind::Container)
            numbers.push_back(static_cast<std::int32_t>(window.kind) + 5);
    }
    return numbers;
}

// Stored entries keep their place and take what the screen holds for their
// creature; creatures only the screen knows follow in ascending order.
std::vector<VipEntry> merge_vip_entries(const std::vector<VipEntry>& stored, const GameScreen& screen)
{
    std::vector<VipEntry> merged = stored;
    for (auto& entry : merged) {
        const auto live = screen.panels.vip_details.find(static_cast<std::uint32_t>(entry.creature));
        if (live == screen.panels.vip_details.end())
            continue;
        entry.note = string_to_latin1(live->second.note);
        entry.type = live->second.type;
        entry.notify = live->second.notify;
    }
    std::map<std::uint32_t, const VipDetails*> added;
    for (const auto& [creature, details] : screen.panels.vip_details) {
        const bool known = std::ranges::any_of(
            stored, [&](const VipEntry& entry) { return static_cast<std::uint32_t>(entry.creature) == creature; });
        if (!known)
            added.emplace(creature, &details);
    }
    for (const auto& [creature, details] : added)
        merged.push_back({ string_to_latin1(details->note), static_cast<std::int32_t>(creature), details->type, details->notify });
    return merged;
}

} // namespace

void apply_settings(GameScreen& screen, const Settings& settings)
{
    screen.settings = settings;

    if (!settings.wasd) {
        screen.key_map.reset();
    } else if (!screen.key_map) {
        auto parsed = parse_key_map(DEFAULT_KEY_MAP_TEXT);
        screen.key_map = parsed ? std::move(*parsed) : KeyMap {};
    }

    Console& console = screen.console;
    console.show_info = settings.messages.info;
    console.show_events = settings.messages.event;
    console.show_status = settings.messages.status;
    console.time_stamps = settings.messages.time_stamps;
    console.private_in_view = settings.messages.private_messages;
    screen.combat.chase = settings.chase_mode != 0 ? ChaseMode::Chase : ChaseMode::Stand;
    screen.combat.secure = settings.secure_mode ? SecureMode::On : SecureMode::Off;
    screen.combat.fight_mode = FightMode(low_byte(settings.attack_mode));
    screen.console.wanted_height = settings.console_height;

    screen.panels.vip_details.clear();
    for (const auto& entry : settings.vip_entries) {
        screen.panels.vip_details[static_cast<std::uint32_t>(entry.creature)]
            = VipDetails { low_byte(entry.type), latin1_to_string(entry.note), entry.notify };
    }

    screen.login.motd_number = static_cast<std::uint32_t>(settings.last_motd);
    screen.login.motd_text = settings.last_motd != 0 ? std::optional<std::string> { "" } : std::nullopt;
}

Settings settings_from_state(const GameScreen& screen)
{
    Settings settings = screen.settings;
    settings.wasd = screen.key_map.has_value();
    const Console& console = screen.console;
    settings.messages = { .info = console.show_info,
        .event = console.show_events,
        .status = console.show_status,
        .time_stamps = console.time_stamps,
        .private_messages = console.private_in_view };
    settings.attack_mode = uint8_t(screen.combat.fight_mode);
    settings.chase_mode = screen.combat.chase != ChaseMode::Stand ? 1 : 0;
    settings.secure_mode = screen.combat.secure != SecureMode::Off;
    settings.console_height = screen.console.wanted_height;

    settings.vip_entries = merge_vip_entries(screen.settings.vip_entries, screen);

    if (screen.login.motd_text)
        settings.last_motd = static_cast<std::int32_t>(screen.login.motd_number);

    // On the login screen the side windows and channels are not the
    // player's: the ones read at start-up stay.
    if (screen.screen_active && screen.world.player_id) {
        settings.open_channels = open_numbered_channels(console);
        settings.automap_zoom = screen.automap_view.zoom;
        settings.open_dialogs = open_dialog_numbers(screen);
    }
    return settings;
}

void save_settings(const GameScreen& screen, const std::optional<Settings>& settings, const std::optional<GraphicsSettings>& graphics)
{
    if (!screen.settings_path)
        return;
    const auto& path = *screen.settings_path;
    // A half the caller does not give is kept as stored. When nothing usable
    // was stored (the reload fell back to an import or to the defaults), the
    // game screen's own values stand in, never the fallback's.
    const LoadedSettings stored = load_settings(path);
    const bool stored_is_file = stored.origin == SettingsOrigin::File;
    const Settings written_settings = settings ? *settings : stored_is_file ? stored.settings : settings_from_state(screen);
    const GraphicsSettings written_graphics = graphics ? *graphics : stored_is_file ? stored.graphics : screen.graphics;
    const auto written = write_settings_file(path, written_settings, written_graphics);
    if (!written)
        fmt::print(stderr, "saving {}: {}\n", path.string(), written.error().text());
}

} // namespace qm::client
