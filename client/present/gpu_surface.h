#pragma once
// The window's GPU surface: an OpenGL ES 3.0 context on the window
// (through SDL and EGL), the adapter behind it, its format and present
// mode, the presenter and the GPU renderer.
//
// It is made on the main thread by `create_gpu_surface` and then belongs
// to the render thread, which makes the context current there, draws and
// presents every frame with `present_frame`, and releases everything when
// it ends. The window must have been made for GL: call
// `prepare_gl_window` after the window layer starts and before the window
// is created, and create it with the flags it returns.
//
// QUILLMERE_GL_FAIL_FRAMES=N makes the first N frames fail with a real GL
// error, to exercise the fall-back to the CPU.

#include "client/present/adapters.h"
#include "client/present/frame.h"
#include "client/present/presenter.h"
#include "client/present/render_thread.h"
#include "client/settings/settings.h"
#include "render/assets.h"
#include "render/gpu/gpu_renderer.h"
#include "types/error.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace qm::client {

// The variable that injects failed frames for tests.
inline constexpr const char* fail_frames_variable = "QUILLMERE_GL_FAIL_FRAMES";

struct GpuSurface {
    SDL_Window* window = nullptr;
    void* context = nullptr;                  // The SDL GL context; owned.
    GpuAdapter adapter;
    FormatChoice format;
    SurfacePresentMode present_mode = SurfacePresentMode::Fifo;
    std::uint32_t width = 1;                  // The size last presented at, physical pixels, each at least 1.
    std::uint32_t height = 1;
    std::unique_ptr<Presenter> presenter;
    std::unique_ptr<render::gpu::GpuRenderer> renderer;
    FrameTimings timings;                     // The last frame's.
    std::uint32_t failures_to_inject = 0;
    std::shared_ptr<const render::Assets> assets; // Kept alive for the renderer, which reads them.

    GpuSurface() = default;
    GpuSurface(const GpuSurface&) = delete;
    GpuSurface& operator=(const GpuSurface&) = delete;
    // Releases the GL objects and the context; the context is made current
    // on the calling thread for that.
    ~GpuSurface();
};

// Asks the window layer for GL ES 3.0 windows through EGL; returns the
// window flags to create the window with.
std::uint32_t prepare_gl_window();

// The GL context, adapter, format, present mode, presenter and renderer
// for the window; the context is left current on no thread.
[[nodiscard]] Result<std::unique_ptr<GpuSurface>> create_gpu_surface(SDL_Window*,
    std::shared_ptr<const render::Assets>, const GraphicsSettings&);

// "{adapter text}, {present mode}", as the "drawing on" line shows it.
std::string surface_text(const GpuSurface&);

// The renderer choices the window offers: [0] and, when a GL context can
// be made on it, its adapter's kinds. A window not made for GL is asked
// through a hidden GL window of the same display, made and dropped for the
// question (GL stays loaded after it). Must not run while a render thread
// holds the window's context.
std::vector<RendererChoice> window_renderer_choices(SDL_Window*);

// Draws and presents one frame; records its timings in the surface.
[[nodiscard]] Result<FrameTimings> present_frame(GpuSurface&, const Frame&);

// The render thread's work for the surface: make the context current,
// present each frame, release the surface at the end.
RenderWork surface_render_work(std::unique_ptr<GpuSurface>);

} // namespace qm::client
