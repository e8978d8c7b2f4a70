/*
 * Makes the GPU surface, hands it to a render thread, and passes frames, failures and counts
 * between that thread and the caller.
 */
#include "client/present/gpu_drawer.h"

#include "client/present/gpu_surface.h"

#include <cstdio>
#include <cstdlib>

namespace qm::client {

std::optional<GpuRendering> start_gpu_rendering(SDL_Window* window, std::shared_ptr<const render::Assets> assets,
    const GraphicsSettings& graphics)
{
    if (graphics.renderer == RendererChoice::Cpu)
        return std::nullopt;
    auto surface = create_gpu_surface(window, std::move(assets), graphics);
    if (!surface) {
        std::fprintf(stderr, "no GPU (%s): drawing on the CPU\n", surface.error().text().c_str());
        return std::nullopt;
    }
    GpuRendering drawer;
    // The text must be taken before the surface is moved into the thread's work below, which
    // leaves this pointer empty.
    drawer.text = surface_text(**surface);
    std::fprintf(stderr, "drawing on %s\n", drawer.text.c_str());
    drawer.thread = spawn_render_thread(surface_render_work(std::move(*surface)), slow_frame_threshold(std::getenv("KORVA_STATS")));
    return drawer;
}

void submit_gpu_frame(GpuRendering& drawer, Frame frame)
{
    submit_frame(drawer.thread, std::move(frame));
}

bool take_gpu_failure(const GpuRendering& drawer)
{
    // Nothing is remembered here, so each call after the thread has ended prints the message
    // again; the caller has to replace the drawer after the first.
    if (!render_thread_ended(drawer.thread))
        return false;
    std::fputs(gpu_failed_message, stderr);
    return true;
}

bool take_gpu_lost_frame(GpuRendering& drawer)
{
    return take_lost_frame(drawer.thread);
}

RenderThreadCounts take_gpu_counts(GpuRendering& drawer)
{
    return take_render_counts(drawer.thread);
}

} // namespace qm::client
