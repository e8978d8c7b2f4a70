#pragma once
// The GPU half of the window's drawer: the render thread with the GPU
// surface it owns, or the reason there is none.
//
// `start_gpu_rendering` is what the window's drawer choice runs for any
// renderer but the CPU: it makes the surface, tells on standard error
// which adapter and present mode draw ("drawing on {}") or why the CPU
// draws instead ("no GPU ({}): drawing on the CPU"), and starts the render
// thread with the slow-frame threshold of KORVA_STATS. A GPU drawer that
// was dropped stops its thread; one whose thread gave up says so once
// (`take_gpu_failure`) and is then replaced by a CPU drawer.

#include "client/present/frame.h"
#include "client/present/render_thread.h"
#include "client/settings/settings.h"
#include "render/assets.h"

#include <memory>
#include <optional>
#include <string>

struct SDL_Window;

namespace qm::client {

struct GpuRendering {
    RenderThread thread;
    std::string text; // "{adapter} ({back end}), {present mode}".
};

// None for the CPU renderer (nothing printed) and when no GPU surface can
// be made for the window (the reason printed). No other GPU drawer may
// hold the window's context while this runs: drop the old one first.
std::optional<GpuRendering> start_gpu_rendering(SDL_Window*, std::shared_ptr<const render::Assets>, const GraphicsSettings&);

// Hands a frame to the render thread; an older frame not yet taken is
// dropped.
void submit_gpu_frame(GpuRendering&, Frame);

// Whether the render thread gave up after failed frames; prints "the GPU's
// drawing failed: drawing on the CPU" when it did. The caller then makes
// a CPU drawer in its place.
bool take_gpu_failure(const GpuRendering&);

// Whether a frame handed over was lost on the GPU since the last call.
bool take_gpu_lost_frame(GpuRendering&);

// The shown frames and the longest frame since the last call, for the
// statistics line.
RenderThreadCounts take_gpu_counts(GpuRendering&);

} // namespace qm::client
