// qmtool render [--content DIR] LIST OUT.png: draws a draw list written as
// text (one command a line) on the CPU and writes the window picture as a
// PNG. Sprites, skin pieces and text need the content's fonts, skin and
// sprite sheets from DIR. Errors are printed and give exit code 1.

#include "content/files.h"
#include "content/store.h"
#include "render/assets.h"
#include "render/cpu_renderer.h"
#include "render/draw_list_text.h"
#include "render/png_file.h"
#include "tools/qmtool/command.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

int run_render(qmtool::Arguments arguments)
{
    std::optional<std::string> content_folder;
    std::vector<std::string> paths;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--content" && i + 1 < arguments.size())
            content_folder = std::string(arguments[++i]);
        else if (arguments[i].starts_with("--"))
            return qmtool::usage_error("render");
        else
            paths.emplace_back(arguments[i]);
    }
    if (paths.size() != 2)
        return qmtool::usage_error("render");

    const auto source = qm::content::read_file_bytes(paths[0]);
    if (!source) {
        std::fprintf(stderr, "reading %s: %s\n", paths[0].c_str(), source.error().text().c_str());
        return 1;
    }
    const std::filesystem::path folder = std::filesystem::path(paths[0]).parent_path();
    const auto parsed = qm::render::parse_draw_list_text(
        std::string_view(reinterpret_cast<const char*>(source->data()), source->size()), folder);
    if (!parsed) {
        std::fprintf(stderr, "%s: %s\n", paths[0].c_str(), parsed.error().text().c_str());
        return 1;
    }

    qm::render::Assets assets;
    if (content_folder) {
        auto loaded = qm::render::load_assets(*content_folder);
        if (!loaded) {
            std::fprintf(stderr, "%s\n", loaded.error().text().c_str());
            return 1;
        }
        assets = std::move(*loaded);
    } else if (parsed->needs_assets) {
        std::fprintf(stderr, "%s: sprites, skin pieces and text need --content DIR\n", paths[0].c_str());
        return 1;
    }

    qm::render::RgbSurface window;
    std::optional<qm::render::RgbSurface> map;
    qm::render::cpu_draw_frame(parsed->list, assets, window, map);
    const auto saved = qm::render::save_png(paths[1], window);
    if (!saved) {
        std::fprintf(stderr, "%s\n", saved.error().text().c_str());
        return 1;
    }
    return 0;
}

const bool registered_render = qmtool::register_command({ "render", "[--content DIR] LIST OUT.png",
    "draw a draw list written as text on the CPU into a PNG picture", run_render });

} // namespace
