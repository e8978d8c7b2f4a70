// qmtool replay FILE --at MS [--content DIR] [--size WxH] OUT.png: plays a
// recording into a fresh game screen up to MS milliseconds, as the
// program's playback does when it seeks there, and draws the whole screen
// through the UI pass and the CPU renderer into a PNG. Nothing is sent
// anywhere. A recording or content that cannot be read, or a failed write,
// prints the error and gives exit code 1; bad usage gives 2.

#include "client/frame/ui_pass.h"
#include "client/shell/replay.h"
#include "client/ui/layout.h"
#include "content/format/document.h"
#include "content/store.h"
#include "render/assets.h"
#include "render/cpu_renderer.h"
#include "render/png_file.h"
#include "tools/qmtool/command.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace {

// Takes the text only if all of it is one decimal number: from_chars stops at the first character
// it can't use, so "1500ms" ends early and is refused, as are an empty text, a minus sign and a
// number too big for 64 bits. The cap of 2147483647 ms, about 24.8 days, keeps later conversions
// exact.
std::optional<uint64_t> parse_milliseconds(std::string_view text)
{
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size() || value > uint64_t(INT32_MAX))
        return std::nullopt;
    return value;
}

// Splits at the first 'x', so "800x600" gives 800 and 600, while "800x600x2" fails because the
// second part isn't read to its end.
std::optional<std::pair<int32_t, int32_t>> parse_size(std::string_view text)
{
    const size_t cross = text.find('x');
    if (cross == std::string_view::npos)
        return std::nullopt;
    // The zeros matter: the check below compares only end positions, not error codes. An empty
    // side or one too big for int32_t passes it with the value left at 0, and the minimum size
    // then refuses it.
    int32_t width = 0, height = 0;
    const std::string_view w = text.substr(0, cross), h = text.substr(cross + 1);
    if (std::from_chars(w.data(), w.data() + w.size(), width).ptr != w.data() + w.size()
        || std::from_chars(h.data(), h.data() + h.size(), height).ptr != h.data() + h.size())
        return std::nullopt;
    // The layout needs room for every area; a typo cannot ask for gigabytes.
    if (width < 362 || height < 297 || width > 8192 || height > 8192)
        return std::nullopt;
    return std::pair { width, height };
}

int run_replay(qmtool::Arguments arguments)
{
    std::optional<std::filesystem::path> recording;
    std::optional<uint64_t> at;
    std::optional<std::filesystem::path> content_folder;
    // The usage text at the end of the file repeats this default, so change both together.
    std::pair<int32_t, int32_t> size { 1012, 730 };
    std::optional<std::string> output;
    // An option that comes last without its value matches no option branch and falls through to
    // the "--" test, a usage error. Of the other arguments the first is the recording, the second
    // the picture, and a third is refused. A repeated option replaces the earlier value.
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--at" && i + 1 < arguments.size()) {
            at = parse_milliseconds(arguments[++i]);
            if (!at)
                return qmtool::usage_error("replay");
        } else if (arguments[i] == "--content" && i + 1 < arguments.size())
            content_folder = std::filesystem::path(arguments[++i]);
        else if (arguments[i] == "--size" && i + 1 < arguments.size()) {
            const auto parsed = parse_size(arguments[++i]);
            if (!parsed)
                return qmtool::usage_error("replay");
            size = *parsed;
        } else if (arguments[i].starts_with("--"))
            return qmtool::usage_error("replay");
        else if (!recording)
            recording = std::filesystem::path(arguments[i]);
        else if (!output)
            output = std::string(arguments[i]);
        else
            return qmtool::usage_error("replay");
    }
    if (!recording || !at || !output)
        return qmtool::usage_error("replay");

    const std::filesystem::path folder = content_folder.value_or(qmtool::default_content_folder());
    auto loaded = qm::render::load_assets(folder);
    if (!loaded)
        return qmtool::failure("{}", loaded.error().text());
    // Shared because the replay is given the assets too, while the drawing below still uses them.
    const auto assets = std::make_shared<const qm::render::Assets>(std::move(*loaded));

    auto session = qm::state::read_recording(*recording);
    if (!session)
        return qmtool::failure("reading {}: {}", recording->string(), session.error().text());
    // Damage doesn't end the run: the message goes to stderr and the entries that were read are
    // played.
    if (session->damage)
        std::fprintf(stderr, "%s: %s\n", recording->c_str(), session->damage->c_str());

    // The entries are moved out, so session->entries must not be used after this call.
    qm::client::Replay replay = qm::client::new_replay(assets, recording->filename().string(),
        std::move(session->entries), 1.0, [](qm::client::GameScreen& screen) {
            screen.recordings.controls = qm::client::RecordingControls {};
            screen.recordings.controls->mode = qm::client::RecordingMode::Playing;
        });
    // Has to come before the layout, which takes the console's wanted height from the screen as
    // the replay leaves it.
    qm::client::replay_seek(replay, double(*at));

    const auto layout = qm::client::compute_screen_layout(size.first, size.second, replay.screen.console.wanted_height,
        qm::client::Stretching::Allowed);
    // Whole tenths of a second, rounded down: 12345 ms gives 123. The cap in parse_milliseconds
    // makes this fit 32 bits.
    const uint32_t tenths = uint32_t(*at / 100);
    const auto list = qm::client::render_screen(*assets, layout, replay.screen, tenths, tenths);
    qm::render::RgbSurface window;
    std::optional<qm::render::RgbSurface> map;
    qm::render::cpu_draw_frame(list, *assets, window, map);
    const auto saved = qm::render::save_png(*output, window);
    if (!saved)
        return qmtool::failure("{}", saved.error().text());
    return qmtool::exit_success;
}

// The initialiser is here for its call, which adds the command during static initialisation.
const bool registered_replay = qmtool::register_command({ "replay", "FILE --at MS [--content DIR] [--size WxH] OUT.png",
    "play a recording into a fresh game screen up to MS milliseconds and draw the screen into a PNG picture",
    run_replay,
    "  --at MS        where to stop, in milliseconds from the recording's start\n"
    "  --content DIR  the game content (default: the build tree's generated content)\n"
    "  --size WxH     the window in logical pixels (default 1012x730)\n" });

} // namespace
