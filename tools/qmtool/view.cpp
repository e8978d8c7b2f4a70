// qmtool view [--content DIR] [--time MS] [--size WxH] WORLD OUT.png:
// applies the hex server messages of WORLD to a fresh game screen as one
// batch at game time 0, through the server-message applier as in play (so
// effects, missiles, texts, speech and the light's fade reach the screen),
// then draws the game view alone at game time MS (default 150) into a PNG
// of the view's size (default 480 x 352; other sizes stretch the map). The content defaults to the build tree's generated content beside
// the program's folder. A bad world file, content folder or write prints
// the error and gives exit code 1; bad usage gives 2.

#include "client/applier/applier.h"
#include "client/screen/game_screen.h"
#include "client/testing/world_script.h"
#include "client/view/game_view.h"
#include "content/format/document.h"
#include "content/store.h"
#include "render/assets.h"
#include "render/cpu_renderer.h"
#include "render/png_file.h"
#include "tools/qmtool/command.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace {

// The largest side drawn, so that a typo cannot ask for gigabytes.
constexpr int32_t max_side = 8192;
// A day of game time is more than any picture needs.
constexpr int64_t max_time_ms = 86'400'000;

template<typename Number>
std::optional<Number> parse_number(std::string_view text)
{
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<qm::client::ViewSize> parse_size(std::string_view text)
{
    const size_t cross = text.find('x');
    if (cross == std::string_view::npos)
        return std::nullopt;
    const auto width = parse_number<int32_t>(text.substr(0, cross));
    const auto height = parse_number<int32_t>(text.substr(cross + 1));
    if (!width || !height || *width < 1 || *height < 1 || *width > max_side || *height > max_side)
        return std::nullopt;
    return qm::client::ViewSize { *width, *height, true };
}

int run_view(qmtool::Arguments arguments)
{
    std::optional<std::filesystem::path> content_folder;
    qm::client::ViewSize size { 480, 352, true };
    int64_t time_ms = 150;
    std::vector<std::string> paths;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--content" && i + 1 < arguments.size()) {
            content_folder = std::filesystem::path(arguments[++i]);
        } else if (arguments[i] == "--size" && i + 1 < arguments.size()) {
            const auto parsed = parse_size(arguments[++i]);
            if (!parsed)
                return qmtool::usage_error("view");
            size = *parsed;
        } else if (arguments[i] == "--time" && i + 1 < arguments.size()) {
            const auto parsed = parse_number<int64_t>(arguments[++i]);
            if (!parsed || *parsed < 0 || *parsed > max_time_ms)
                return qmtool::usage_error("view");
            time_ms = *parsed;
        } else if (arguments[i].starts_with("--") || paths.size() == 2) {
            return qmtool::usage_error("view");
        } else {
            paths.emplace_back(arguments[i]);
        }
    }
    if (paths.size() != 2)
        return qmtool::usage_error("view");

    const auto messages = qm::client::read_world_script(paths[0]);
    if (!messages)
        return qmtool::failure("{}", messages.error().text());
    auto assets = qm::render::load_assets(content_folder.value_or(qmtool::default_content_folder()));
    if (!assets)
        return qmtool::failure("{}", assets.error().text());

    qm::client::GameScreen screen = qm::client::new_game_screen(assets->appearances);
    qm::client::set_clock(screen, std::chrono::milliseconds(0));
    qm::client::apply_server_messages(screen, *messages, 0, assets->appearances);
    qm::client::set_clock(screen, std::chrono::milliseconds(time_ms));

    const auto list = qm::client::build_view_only_frame(qm::client::view_scene(screen), *assets, uint32_t(time_ms / 100), size);
    qm::render::RgbSurface window;
    std::optional<qm::render::RgbSurface> map;
    qm::render::cpu_draw_frame(list, *assets, window, map);
    const auto saved = qm::render::save_png(paths[1], window);
    if (!saved)
        return qmtool::failure("{}", saved.error().text());
    return qmtool::exit_success;
}

const bool registered_view = qmtool::register_command({ "view", "[--content DIR] [--time MS] [--size WxH] WORLD OUT.png",
    "apply a file of hex server messages to a game screen and draw its game view into a PNG picture", run_view,
    "  --time MS    game time of the picture; the messages arrive at 0 (default 150)\n"
    "  --size WxH   the picture's size; the map is stretched over it (default 480x352)\n" });

} // namespace
