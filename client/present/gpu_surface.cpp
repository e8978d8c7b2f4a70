#include "client/present/gpu_surface.h"

#include "render/gpu/gl_functions.h"

#include <SDL.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace qm::client {

namespace {

using Clock = std::chrono::steady_clock;

std::uint32_t fail_frames_from_environment()
{
    const char* value = std::getenv(fail_frames_variable);
    if (!value)
        return 0;
    std::uint32_t count = 0;
    const std::string_view text(value);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    return error == std::errc() && end == text.data() + text.size() ? count : 0;
}

[[nodiscard]] Result<void*> make_context(SDL_Window* window)
{
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
        return with_context(Result<void*>(fail("{}", SDL_GetError())), "creating the window's surface");
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        std::string error = SDL_GetError();
        SDL_GL_DeleteContext(context);
        return with_context(Result<void*>(fail("{}", error)), "creating the window's surface");
    }
    return context;
}

void delete_context(SDL_Window* window, void* context)
{
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
}

// The one adapter of a GL context: the driver that drew it.
GpuAdapter context_adapter()
{
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string name = renderer ? renderer : "unknown GL renderer";
    return { name, GpuBackend::Gl, is_software_renderer(name), true };
}

// GL ES 3.0 or later, which every shader here needs.
[[nodiscard]] Status check_device()
{
    GLint major = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    if (glGetError() != GL_NO_ERROR || major < 3) {
        const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        return with_context(Status(fail("the context is {}, not OpenGL ES 3", version ? version : "of no version")),
            "requesting a device");
    }
    return {};
}

std::vector<SurfaceFormat> surface_formats()
{
    GLint encoding = GL_LINEAR;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
    if (glGetError() != GL_NO_ERROR)
        encoding = GL_LINEAR;
    return { encoding == GL_SRGB ? SurfaceFormat::Rgba8UnormSrgb : SurfaceFormat::Rgba8Unorm };
}

// Fifo is a swap interval of 1, Immediate one of 0; GL has no mailbox.
std::vector<SurfacePresentMode> surface_present_modes()
{
    std::vector<SurfacePresentMode> modes { SurfacePresentMode::Fifo };
    if (SDL_GL_SetSwapInterval(0) == 0)
        modes.push_back(SurfacePresentMode::Immediate);
    return modes;
}

void configure(const GpuSurface& surface)
{
    SDL_GL_SetSwapInterval(surface.present_mode == SurfacePresentMode::Fifo ? 1 : 0);
}

} // namespace

GpuSurface::~GpuSurface()
{
    if (!context)
        return;
    SDL_GL_MakeCurrent(window, context);
    renderer.reset();
    presenter.reset();
    delete_context(window, context);
}

std::uint32_t prepare_gl_window()
{
    // Under X11 only EGL contexts honour the swap interval.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 0);
    return SDL_WINDOW_OPENGL;
}

Result<std::unique_ptr<GpuSurface>> create_gpu_surface(SDL_Window* window,
    std::shared_ptr<const render::Assets> assets, const GraphicsSettings& graphics)
{
    auto surface = std::make_unique<GpuSurface>();
    surface->window = window;
    surface->assets = std::move(assets);
    TRY(with_context(render::gpu::load_gl_functions(), "creating the window's surface"));
    TRY_ASSIGN(surface->context, make_context(window));
    // From here on the surface releases the context if anything fails.
    const std::vector<GpuAdapter> listed = list_adapters({ context_adapter() });
    TRY_ASSIGN(surface->adapter, choose_adapter(listed, graphics.renderer, std::getenv(adapter_name_variable)));
    TRY(check_device());
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    surface->width = std::uint32_t(std::max(width, 1));
    surface->height = std::uint32_t(std::max(height, 1));
    TRY_ASSIGN(surface->format, choose_surface_format(surface_formats()));
    surface->present_mode
        = choose_present_mode(surface_present_modes(), std::getenv("KORVA_PRESENT"), graphics.present_mode);
    configure(*surface);
    TRY_ASSIGN(Presenter presenter, make_presenter(graphics.filter));
    surface->presenter = std::make_unique<Presenter>(std::move(presenter));
    TRY_ASSIGN(render::gpu::GpuRenderer renderer, render::gpu::gpu_renderer_new(*surface->assets));
    surface->renderer = std::make_unique<render::gpu::GpuRenderer>(std::move(renderer));
    surface->failures_to_inject = fail_frames_from_environment();
    SDL_GL_MakeCurrent(window, nullptr);
    return surface;
}

std::string surface_text(const GpuSurface& surface)
{
    return adapter_text(surface.adapter) + ", " + std::string(present_mode_name(surface.present_mode));
}

std::vector<RendererChoice> window_renderer_choices(SDL_Window* window)
{
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) {
        SDL_Window* stand_in = SDL_CreateWindow("", 0, 0, 64, 64, prepare_gl_window() | SDL_WINDOW_HIDDEN);
        if (!stand_in)
            return { RendererChoice::Cpu };
        std::vector<RendererChoice> choices = window_renderer_choices(stand_in);
        SDL_DestroyWindow(stand_in);
        return choices;
    }
    if (!render::gpu::load_gl_functions())
        return { RendererChoice::Cpu };
    auto context = make_context(window);
    if (!context)
        return { RendererChoice::Cpu };
    const std::vector<GpuAdapter> listed = list_adapters({ context_adapter() });
    delete_context(window, *context);
    return renderers_of(listed, std::getenv(adapter_name_variable));
}

Result<FrameTimings> present_frame(GpuSurface& surface, const Frame& frame)
{
    FrameTimings timings;
    auto mark = Clock::now();
    const auto lap = [&] {
        const auto now = Clock::now();
        const auto elapsed = now - mark;
        mark = now;
        return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed);
    };
    // The configured size is the one the window's buffers have been shown
    // at; a frame of 0 x h keeps it.
    const bool resized
        = frame.width != 0 && frame.height != 0 && (frame.width != surface.width || frame.height != surface.height);
    const PresentTarget target { 0, resized ? frame.width : surface.width, resized ? frame.height : surface.height, true };
    timings.configure = lap();
    // The default framebuffer is always there to draw into.
    timings.acquire = lap();
    TRY_ASSIGN(const render::gpu::WindowTexture window, render::gpu::gpu_draw_frame(*surface.renderer, frame.list));
    if (surface.failures_to_inject > 0) {
        surface.failures_to_inject -= 1;
        glEnable(GL_INVALID_ENUM); // Not a capability: GL records an error, as a real fault would.
    }
    TRY(present_pass(*surface.presenter, window, target, frame.offset_x, frame.offset_y, frame.scale));
    timings.draw = lap();
    SDL_GL_SwapWindow(surface.window);
    // The window's GL buffers take a new window size only at a swap (Mesa
    // looks at the window's size again once a picture is out), so the
    // first picture after a change of size went into buffers of the old
    // size, cut or out of place: it is presented once more into the new
    // ones.
    if (resized) {
        TRY(present_pass(*surface.presenter, window, target, frame.offset_x, frame.offset_y, frame.scale));
        SDL_GL_SwapWindow(surface.window);
        surface.width = target.width;
        surface.height = target.height;
    }
    timings.present = lap();
    surface.timings = timings;
    return timings;
}

RenderWork surface_render_work(std::unique_ptr<GpuSurface> owned)
{
    // One holder shared by the three steps, so that `finish` releases the
    // surface on the render thread, where its context is current.
    auto holder = std::make_shared<std::unique_ptr<GpuSurface>>(std::move(owned));
    RenderWork work;
    work.start = [holder]() -> Status {
        GpuSurface& surface = **holder;
        if (SDL_GL_MakeCurrent(surface.window, surface.context) != 0)
            return fail("making the GL context current on the render thread: {}", SDL_GetError());
        return {};
    };
    work.draw = [holder](const Frame& frame) { return present_frame(**holder, frame); };
    work.finish = [holder] { holder->reset(); };
    return work;
}

} // namespace qm::client
