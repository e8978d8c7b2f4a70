// CPU time of a GPU frame for a busy 1920 x 1080 screen: turning the draw
// list into instances and steps (no GL at all); that and the upload of the
// instances, the GPU idle; and the whole gpu_draw_frame call on the
// surfaceless llvmpipe context. llvmpipe draws on the CPU, partly inside
// that call, so the last figure and the time until the frame is drawn are
// llvmpipe's work, not GPU time.
//
// The main thread's own share is the copy of the frame it keeps to
// compare the next one with.
//
// The screen: the map view of the renderer benchmarks (3960 sprites),
// light and twelve names, stretched to 1480 x 1080, a sidebar of skin
// pieces, a console of text and a dimmed strip.

#include "bench/bench_world.h"
#include "render/assets.h"
#include "render/gpu/gl_functions.h"
#include "render/gpu/gpu_frame.h"
#include "render/gpu/gpu_renderer.h"
#include "render/gpu/headless_gl.h"
#include "render/painter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace qm::render;
using namespace qm::render::bench;

namespace {

DrawList busy_screen(const Assets& assets)
{
    DrawList frame = make_draw_list({ 1920, 1080 });
    Painter painter = make_painter(frame, &assets);
    DrawList map = lit_map_list(assets, map_blits());
    embed_map_list(painter, std::move(map));
    push_put_map(painter, { 0, 0, 1480, 1080 }, true);
    push_skin_piece_tiled(painter, 7, 1744, 0, 176, 1080, 0, 0);
    for (int i = 0; i < 120; ++i)
        push_skin_piece_tiled(painter, uint64_t(66 + i % 10), 1748 + (i % 4) * 40, 10 + (i / 4) * 34, 34, 34, 0, 0);
    push_skin_piece_tiled(painter, 8, 1480, 0, 264, 1080, 0, 0);
    Painter console = sub_painter(painter, { 1480, 600, 264, 480 });
    for (int line = 0; line < 32; ++line)
        push_text(console, assets.fonts[0], "12:34 Someone says: a line of the console of some length", 4,
            2 + line * 14, { 240, 240, 0 }, TextAlign::Left);
    push_dim(painter, { 1748, 900, 168, 100 }, 100);
    return frame;
}

} // namespace

int main()
{
    const Assets assets = bench_assets();
    const DrawList frame = busy_screen(assets);

    std::vector<uint8_t> sprite_state(size_t(assets.sprites.sprite_count()) + 1, 1);
    gpu::GpuFrameContext context { assets, {}, sprite_state };
    gpu::GpuFrame work;
    const double build = median_ms(200, [&] { gpu::build_gpu_frame(frame, context, work); });
    std::printf("busy screen 1920x1080: %zu commands, %zu instances, %zu steps\n", frame.commands.size(),
        work.instances.size(), work.steps.size());
    std::printf("instances and steps (CPU, no GL): %.3f ms\n", build);
    // The main thread keeps each frame it hands to the render thread, to
    // compare the next one with: a copy of the draw list per GPU frame.
    const double kept = median_ms(200, [&] {
        DrawList copy = frame;
        asm volatile("" : : "r"(&copy) : "memory");
    });
    std::printf("the main thread's copy of the frame, kept for the comparison: %.3f ms\n", kept);

    auto gl = gpu::HeadlessGl::make();
    if (!gl) {
        std::printf("no surfaceless GL context: %s\n", gl.error().text().c_str());
        return 1;
    }
    auto renderer = gpu::gpu_renderer_new(assets);
    if (!renderer) {
        std::printf("%s\n", renderer.error().text().c_str());
        return 1;
    }
    const auto draw = [&] {
        if (!gpu::gpu_draw_frame(*renderer, frame))
            std::abort();
    };
    draw();
    glFinish();
    const double call = median_ms(50, [&] {
        draw();
        glFinish();
    });
    std::vector<double> calls;
    for (int i = 0; i < 50; ++i) {
        const auto start = std::chrono::steady_clock::now();
        draw();
        calls.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        glFinish();
    }
    std::sort(calls.begin(), calls.end());
    // Building and the instance upload alone, the GPU idle: what the CPU
    // spends on the frame before GL's own work begins.
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const size_t bytes = gpu::instance_capacity(work.instances.size()) * sizeof(gpu::Inst);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), nullptr, GL_DYNAMIC_DRAW);
    std::vector<double> uploads;
    for (int i = 0; i < 200; ++i) {
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        gpu::build_gpu_frame(frame, context, work);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), nullptr, GL_DYNAMIC_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(work.instances.size() * sizeof(gpu::Inst)), work.instances.data());
        uploads.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(uploads.begin(), uploads.end());
    glDeleteBuffers(1, &buffer);
    std::printf("on %s:\n", gl->renderer_name().c_str());
    std::printf("  instances, steps and the instance upload (%zu bytes): %.3f ms\n",
        work.instances.size() * sizeof(gpu::Inst), uploads[uploads.size() / 2]);
    std::printf("  gpu_draw_frame call (build, uploads, GL calls; llvmpipe may draw inside): %.3f ms\n",
        calls[calls.size() / 2]);
    std::printf("  the whole frame until drawn (glFinish; llvmpipe's drawing is CPU time, not GPU time): %.3f ms\n", call);
    return 0;
}
