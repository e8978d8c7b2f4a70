// The GPU surface on a real window of the X server that the tests run
// under: the adapter choice, the present mode, the presented picture
// (read back from the window's own framebuffer) and the fall-back after
// failed frames. Under Xvfb the only GL adapter is Mesa's llvmpipe.

#include "client/present/gpu_drawer.h"
#include "client/present/gpu_surface.h"

#include "content/files.h"
#include "content/store.h"
#include "render/cpu_renderer.h"
#include "render/draw_list_text.h"
#include "render/gpu/gl_functions.h"
#include "render/gpu/gpu_renderer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using namespace qm::client;
using namespace qm::render;

namespace {

// One GL window for the test; the variables a test sets are cleared again
// when it ends.
struct GlWindow {
    // Stays null when SDL or the window could not start. A constructor cannot use ASSERT, so the
    // failure is only recorded there and the tests below assert this pointer before they touch the
    // GPU.
    SDL_Window* window = nullptr;

    GlWindow(int width, int height)
    {
        // The window layer starts once a program and stays: starting it again
        // after a stop does not always find the X server again.
        static const bool started = [] {
            // SDL picks its video driver inside SDL_Init, so this has to come first. The last
            // argument replaces a value already in the environment, which could otherwise choose a
            // driver without an X window.
            setenv("SDL_VIDEODRIVER", "x11", 1);
            if (SDL_Init(SDL_INIT_VIDEO) == 0)
                return true;
            ADD_FAILURE() << "SDL: " << SDL_GetError();
            return false;
        }();
        if (!started)
            return;
        // The flags go into the creation call, so this step cannot move below it. The window stays
        // hidden: the pictures are read from its back buffer, not from the screen.
        const std::uint32_t flags = prepare_gl_window();
        window = SDL_CreateWindow("gpu surface test", 0, 0, width, height, flags | SDL_WINDOW_HIDDEN);
        if (!window)
            ADD_FAILURE() << "SDL window: " << SDL_GetError();
    }
    // The destructor destroys the window, so a copy would destroy it a second time.
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;
    ~GlWindow()
    {
        if (window)
            SDL_DestroyWindow(window);
        // Variables belong to the whole process. A name left set here would let a later test find
        // llvmpipe where it expects that no adapter is available. The tests declare their surface
        // or drawer after the window, so C++ destroys those first and the window outlives them.
        for (const char* name : { adapter_name_variable, "KORVA_PRESENT", fail_frames_variable })
            unsetenv(name);
    }
};

std::shared_ptr<const Assets> generated_assets()
{
    // Loaded on the first call and then shared by the tests in this process; the static pointer
    // keeps the assets alive until the program ends.
    static const std::shared_ptr<const Assets> assets = [] {
        auto content = qm::content::open_content(std::filesystem::path(QM_BINARY_DIR) / "content");
        if (!content) {
            ADD_FAILURE() << qm::content::describe_content_error(content.error());
            // The lambda must return assets and has none, so the whole test program stops, after
            // the failure above has been recorded.
            std::abort();
        }
        auto loaded = assets_load(std::make_shared<const qm::content::Content>(std::move(*content)));
        if (!loaded) {
            ADD_FAILURE() << loaded.error().text();
            std::abort();
        }
        return std::make_shared<const Assets>(std::move(*loaded));
    }();
    return assets;
}

DrawList sample_frame()
{
    // The renderer's sample frame, beside the renderer's tests.
    const std::filesystem::path folder = std::filesystem::path(QM_TEST_INPUTS).parent_path().parent_path().parent_path() / "render"
        / "tests" / "test-inputs";
    const auto source = qm::content::read_file_bytes(folder / "sample-frame.txt");
    EXPECT_TRUE(source);
    auto parsed = parse_draw_list_text(std::string_view(reinterpret_cast<const char*>(source->data()), source->size()),
        folder);
    EXPECT_TRUE(parsed) << parsed.error().text();
    return std::move(parsed->list);
}

GraphicsSettings graphics_with(RendererChoice renderer)
{
    // Only the renderer is set; the other settings, the present mode's among them, keep their
    // defaults.
    GraphicsSettings graphics;
    graphics.renderer = renderer;
    return graphics;
}

// Draws the list with the surface's renderer and presents it onto the
// window at the offset and scale, on this thread; returns the window's back
// buffer before the swap, top row first.
RgbSurface present_on_window(SDL_Window* window, GpuSurface& gpu, const DrawList& list, std::int32_t x, std::int32_t y,
    double scale)
{
    // GL calls act on the context that is current on the calling thread, so this comes before the
    // drawing. It is released again after the read, which leaves the context free for another
    // thread.
    EXPECT_EQ(SDL_GL_MakeCurrent(window, gpu.context), 0) << SDL_GetError();
    const auto drawn = gpu::gpu_draw_frame(*gpu.renderer, list);
    EXPECT_TRUE(drawn) << drawn.error().text();
    if (!drawn)
        return {};
    const qm::Status presented = present_pass(*gpu.presenter, *drawn, { 0, gpu.width, gpu.height, true }, x, y, scale);
    EXPECT_TRUE(presented) << presented.error().text();
    // Four bytes a pixel, as GL_RGBA gives them. Such rows are a multiple of four bytes long, so
    // GL's default row alignment adds no padding and the offsets below hold.
    std::vector<std::uint8_t> shown(size_t(gpu.width) * gpu.height * 4);
    // Framebuffer 0 is the window's own. It is bound here because the read must not take a texture
    // the renderer drew into, and it is read before a swap because a swap leaves the back buffer's
    // content undefined.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadPixels(0, 0, GLsizei(gpu.width), GLsizei(gpu.height), GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    SDL_GL_MakeCurrent(window, nullptr);
    RgbSurface surface = make_surface(int32_t(gpu.width), int32_t(gpu.height));
    for (int32_t row = 0; row < surface.height; ++row)
        for (int32_t column = 0; column < surface.width; ++column) {
            // The window's row 0 is at the bottom.
            const std::uint8_t* in = shown.data() + (size_t(surface.height - 1 - row) * gpu.width + size_t(column)) * 4;
            // Copies red, green and blue and drops the alpha byte, since the CPU's picture has
            // three bytes a pixel.
            std::copy(in, in + 3, surface.row(row) + size_t(column) * 3);
        }
    return surface;
}

// The first pixel at which the two differ, as text; empty when equal.
std::string first_difference(const RgbSurface& want, const RgbSurface& got)
{
    // Checked first, because the loops below index both pictures with the size of the first.
    if (want.width != got.width || want.height != got.height)
        return "sizes differ";
    for (int32_t y = 0; y < want.height; ++y)
        for (int32_t x = 0; x < want.width; ++x)
            if (!std::equal(want.row(y) + size_t(x) * 3, want.row(y) + size_t(x) * 3 + 3, got.row(y) + size_t(x) * 3))
                return "first differing pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "";
}

} // namespace

TEST(GpuSurface, ASoftwareAdapterDrawsOnlyWhenNamed)
{
    GlWindow gl(320, 200);
    ASSERT_TRUE(gl.window);
    // No adapter is named yet, so the software adapter is turned down although it is there. The
    // name set further down makes the same window succeed.
    const auto refused = create_gpu_surface(gl.window, generated_assets(), graphics_with(RendererChoice::Integrated));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "no GPU adapter for the window");
    EXPECT_EQ(window_renderer_choices(gl.window), std::vector { RendererChoice::Cpu });

    // Set while the window already exists: the variable is looked up at the call, so no new window
    // is needed for the second half.
    setenv(adapter_name_variable, "llvmpipe", 1);
    // The one named adapter is offered under both GPU choices, whatever kind it is.
    EXPECT_EQ(window_renderer_choices(gl.window),
        (std::vector { RendererChoice::Cpu, RendererChoice::Integrated, RendererChoice::Discrete }));
    const auto surface = create_gpu_surface(gl.window, generated_assets(), graphics_with(RendererChoice::Discrete));
    ASSERT_TRUE(surface) << surface.error().text();
    const std::string text = surface_text(**surface);
    EXPECT_TRUE(text.starts_with("llvmpipe")) << text;
    EXPECT_TRUE(text.ends_with(" (Gl), Fifo")) << text; // GL has no mailbox: "vsync" waits.
}

TEST(GpuSurface, KorvaPresentPicksThePresentMode)
{
    GlWindow gl(320, 200);
    ASSERT_TRUE(gl.window);
    setenv(adapter_name_variable, "llvmpipe", 1);
    // The settings are the same as in the test above, which got Fifo, so this variable alone
    // changes the mode. GL has no mailbox, and the request ends at Immediate, which does not wait
    // either.
    setenv("KORVA_PRESENT", "mailbox", 1);
    const auto surface = create_gpu_surface(gl.window, generated_assets(), graphics_with(RendererChoice::Discrete));
    ASSERT_TRUE(surface) << surface.error().text();
    EXPECT_EQ((*surface)->present_mode, SurfacePresentMode::Immediate);
}

TEST(GpuSurface, TheWindowShowsTheCpuPicture)
{
    const DrawList list = sample_frame();
    // The window has exactly the list's size. With offset 0 and scale 1 each window pixel is then
    // one picture pixel, and the two pictures can be compared without resampling.
    GlWindow gl(list.size.width, list.size.height);
    ASSERT_TRUE(gl.window);
    setenv(adapter_name_variable, "llvmpipe", 1);
    auto surface = create_gpu_surface(gl.window, generated_assets(), graphics_with(RendererChoice::Discrete));
    ASSERT_TRUE(surface) << surface.error().text();
    const RgbSurface shown = present_on_window(gl.window, **surface, list, 0, 0, 1.0);
    RgbSurface cpu;
    std::optional<RgbSurface> map;
    cpu_draw_frame(list, *generated_assets(), cpu, map);
    EXPECT_EQ(first_difference(cpu, shown), "");
}

TEST(GpuSurface, InjectedFailuresEndTheRenderThread)
{
    GlWindow gl(320, 200);
    ASSERT_TRUE(gl.window);
    setenv(adapter_name_variable, "llvmpipe", 1);
    // Must be set before the surface and its thread are made, so that the failures are in force
    // from the first frame.
    setenv(fail_frames_variable, "3", 1);
    auto surface = create_gpu_surface(gl.window, generated_assets(), graphics_with(RendererChoice::Discrete));
    ASSERT_TRUE(surface) << surface.error().text();
    // The surface moves into the thread's work, so the test must not use it from here on.
    RenderThread thread = spawn_render_thread(surface_render_work(std::move(*surface)), std::nullopt);
    for (int frame = 0; frame < 3; ++frame) {
        Frame next;
        next.list = make_draw_list({ 320, 200 });
        next.width = 320;
        next.height = 200;
        submit_frame(thread, std::move(next));
        // Wait until it is taken, so that no frame replaces another.
        for (int i = 0; i < 2000; ++i) {
            {
                // The inner block ends the lock before the sleep. Held through the sleep, it would
                // keep the render thread from the slot this loop waits on. The loop gives up after
                // 2000 rounds of 2 ms, about four seconds.
                const std::lock_guard lock(thread.shared().slot.mutex);
                if (!thread.shared().slot.waiting)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The third frame has been taken but may still be in work, so the end of the thread is polled,
    // again for about four seconds at most.
    for (int i = 0; i < 2000 && !render_thread_ended(thread); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(render_thread_ended(thread));
    stop_render_thread(thread);
    // Frames that failed are counted too: three were submitted and three are reported.
    EXPECT_EQ(take_render_counts(thread).frames, 3u);
}

TEST(GpuSurface, AScaledPictureSitsAtItsOffsetWithBlackAround)
{
    DrawList list = make_draw_list({ 40, 30 });
    // Bars two pixels wide, each in its own colour and starting lower than the one before: the bar
    // at x 30 starts at y 15. A mirrored, flipped or shifted picture therefore cannot match. At x
    // 39 the colour parts are 234 and 211, still within a byte.
    for (int32_t x = 0; x < 40; x += 3)
        list.commands.push_back({ command::Fill { { std::uint8_t(x * 6), std::uint8_t(250 - x), 90 }, { x, x / 2, 2, 30 } },
            { 0, 0, 40, 30 } });
    GlWindow gl(100, 80);
    ASSERT_TRUE(gl.window);
    setenv(adapter_name_variable, "llvmpipe", 1);
    auto surface = create_gpu_surface(gl.window, generated_assets(), graphics_with(RendererChoice::Discrete));
    ASSERT_TRUE(surface) << surface.error().text();
    // Doubled, the 40 by 30 picture covers x 7 to 86 and y 3 to 62, which leaves a border on all
    // four sides of the 100 by 80 window.
    const RgbSurface shown = present_on_window(gl.window, **surface, list, 7, 3, 2.0);
    RgbSurface cpu;
    std::optional<RgbSurface> map;
    cpu_draw_frame(list, *generated_assets(), cpu, map);
    // The picture doubled at (7, 3), black elsewhere.
    RgbSurface want = make_surface(shown.width, shown.height);
    // Halving the coordinates repeats each CPU pixel in a two by two block: x 2 and 3 with y 0 and
    // 1 both come from CPU pixel (1, 0) and land at x 9 and 10, y 3 and 4. Pixels outside the
    // loops stay as make_surface left them.
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 80; ++x)
            std::copy_n(cpu.row(y / 2) + size_t(x / 2) * 3, 3, want.row(y + 3) + size_t(x + 7) * 3);
    EXPECT_EQ(first_difference(want, shown), "");
}

TEST(GpuDrawer, TheCpuRendererMakesNoGpuDrawerAndSaysNothing)
{
    GlWindow gl(320, 200);
    ASSERT_TRUE(gl.window);
    testing::internal::CaptureStderr();
    // An empty result here is the player's choice and not a failure, so nothing may be printed.
    EXPECT_FALSE(start_gpu_rendering(gl.window, generated_assets(), graphics_with(RendererChoice::Cpu)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(GpuDrawer, WithoutAnAdapterTheCpuDrawsAndSaysWhy)
{
    GlWindow gl(320, 200);
    ASSERT_TRUE(gl.window);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(start_gpu_rendering(gl.window, generated_assets(), graphics_with(RendererChoice::Integrated)));
    // The words in brackets are the error of create_gpu_surface, so a change to that message has
    // to be made here and in the adapter test above.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no GPU (no GPU adapter for the window): drawing on the CPU\n");
}

TEST(GpuDrawer, ANamedAdapterDrawsAndGivesUpAfterThreeFailures)
{
    GlWindow gl(320, 200);
    ASSERT_TRUE(gl.window);
    setenv(adapter_name_variable, "llvmpipe", 1);
    setenv(fail_frames_variable, "3", 1);
    testing::internal::CaptureStderr();
    auto drawer = start_gpu_rendering(gl.window, generated_assets(), graphics_with(RendererChoice::Discrete));
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(drawer);
    EXPECT_TRUE(said.starts_with("drawing on llvmpipe")) << said;
    EXPECT_TRUE(said.ends_with(" (Gl), Fifo\n")) << said;
    // Asked before any frame is submitted, so that the failure found below must come from the
    // drawing and not from the start.
    EXPECT_FALSE(take_gpu_failure(*drawer));
    // Unlike the surface test, this one does not wait for a frame to be taken, so a new frame may
    // replace a waiting one. It keeps submitting until three were taken and the thread has ended,
    // for 200 rounds of 10 ms, about two seconds.
    for (int frame = 0; frame < 200 && !render_thread_ended(drawer->thread); ++frame) {
        Frame next;
        next.list = make_draw_list({ 320, 200 });
        next.width = 320;
        next.height = 200;
        submit_gpu_frame(*drawer, std::move(next));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A second capture, because the message is printed when the failure is taken, not when the
    // thread ends.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(take_gpu_failure(*drawer));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "the GPU's drawing failed: drawing on the CPU\n");
    EXPECT_EQ(take_gpu_counts(*drawer).frames, 3u);
}
