#include "client/present/drawer.h"

#include "client/shell/startup.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

namespace qm::client {
namespace {

// FIXME: the GPU surface, adapter and render thread.
Result<GpuDrawer> create_gpu_drawer(SDL_Window*, const std::shared_ptr<const render::Assets>&, const GraphicsSettings&)
{
    return fail("this build draws on the CPU only");
}

} // namespace

Drawer make_drawer(SDL_Window* window, const std::shared_ptr<const render::Assets>& assets, const GraphicsSettings& graphics)
{
    if (graphics.renderer != RendererChoice::Cpu) {
        auto gpu = create_gpu_drawer(window, assets, graphics);
        if (gpu)
            return *gpu;
        std::fprintf(stderr, "no GPU (%s): drawing on the CPU\n", error_long_form(gpu.error()).c_str());
    }
    // The CPU path cannot do without the software buffer: there is nothing
    // else to draw with.
    if (SDL_GetWindowSurface(window) == nullptr) {
        std::fprintf(stderr, "the window's software buffer: %s\n", SDL_GetError());
        std::exit(1);
    }
    return CpuDrawer { window, std::nullopt, std::nullopt };
}

std::vector<std::uint8_t> available_renderers(SDL_Window*)
{
    // FIXME: list the GPU adapters that can present to the window.
    return { 0 };
}

bool gpu_drawer_ended(const Drawer& drawer)
{
    const auto* gpu = std::get_if<GpuDrawer>(&drawer);
    return gpu != nullptr && gpu->ended;
}

} // namespace qm::client
