#include "client/present/drawer.h"

#include "client/present/gpu_surface.h"
#include "types/panic.h"

#include <SDL2/SDL.h>

namespace qm::client {

Drawer make_drawer(SDL_Window* window, const std::shared_ptr<const render::Assets>& assets, const GraphicsSettings& graphics)
{
    // Tells on standard error which adapter draws, or why the CPU does.
    if (auto gpu = start_gpu_rendering(window, assets, graphics))
        return GpuDrawer { std::move(*gpu) };
    // The CPU path cannot do without the software buffer: there is nothing
    // else to draw with.
    if (SDL_GetWindowSurface(window) == nullptr)
        QM_PANIC("the window's software buffer: {}", SDL_GetError());
    return CpuDrawer { window, std::nullopt, std::nullopt };
}

std::vector<RendererChoice> available_renderers(SDL_Window* window)
{
    return window_renderer_choices(window);
}

bool gpu_drawer_ended(const Drawer& drawer)
{
    const auto* gpu = std::get_if<GpuDrawer>(&drawer);
    return gpu != nullptr && render_thread_ended(gpu->rendering.thread);
}

} // namespace qm::client
