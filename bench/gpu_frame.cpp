// CPU time of a GPU frame for a busy 1920 x 1080 screen: turning the draw
// list into instances and steps (no GL at all), and the whole
// gpu_draw_frame call, which adds the uploads and the GL calls, on the
// surfaceless llvmpipe context. llvmpipe draws on the CPU, partly inside
// those calls, so the second figure is an upper bound and no GPU time;
// the GPU's own drawing (glFinish) is printed apart.
//
// The screen: a map view of 8 floors of things (3960 sprites), light and
// twelve names, stretched to 1480 x 1080, a sidebar of skin pieces, a
// console of text and a dimmed strip.

#include "render/assets.h"
#include "render/gpu/gpu_frame.h"
#include "render/gpu/gpu_renderer.h"
#include "render/gpu/headless_gl.h"
#include "render/painter.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace qm::render;

namespace {

constexpr int sprite_kinds = 64;
constexpr int blits = 3960;

double median_ms(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    work();
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::vector<uint8_t> make_sprite(int kind)
{
    std::vector<uint8_t> sprite(sprite_bytes);
    for (int i = 0; i < 1024; ++i) {
        const int x = i % 32;
        const int y = i / 32;
        const int d = (x - 16) * (x - 16) + (y - 16) * (y - 16);
        sprite[size_t(i) * 4 + 0] = uint8_t(kind * 40 + x * 3);
        sprite[size_t(i) * 4 + 1] = uint8_t(kind * 17 + y * 5);
        sprite[size_t(i) * 4 + 2] = uint8_t(x * y + kind);
        sprite[size_t(i) * 4 + 3] = d < 200 ? 255 : 0;
    }
    return sprite;
}

Assets bench_assets()
{
    Assets assets;
    qm::content::Picture font_picture;
    font_picture.width = 128;
    font_picture.height = 224;
    font_picture.pixels.assign(128 * 224 * 4, 0);
    for (size_t i = 0; i < font_picture.pixels.size() / 4; ++i)
        if ((i * 2654435761u >> 7) % 5 == 0) {
            font_picture.pixels[i * 4] = 255;
            font_picture.pixels[i * 4 + 3] = 255;
        }
    assets.default_font = font_from_picture(font_picture, font_records[1]);
    for (uint8_t number = 1; number <= 4; ++number) {
        Font font = font_from_picture(font_picture, font_records[number - 1]);
        font.number = number;
        assets.fonts.push_back(std::move(font));
    }
    assets.sprites = SpriteStore(1000, [](uint32_t) -> qm::content::ContentResult<qm::content::SpritePage> {
        qm::content::SpritePage page;
        page.pixels.assign(sprites_per_sheet * sprite_bytes, 0);
        page.not_empty.fill(false);
        for (int id = 1; id <= sprite_kinds; ++id) {
            const std::vector<uint8_t> sprite = make_sprite(id);
            std::copy(sprite.begin(), sprite.end(), page.pixels.begin() + ptrdiff_t(id) * ptrdiff_t(sprite_bytes));
            page.not_empty[size_t(id)] = true;
        }
        return page;
    });
    qm::content::Picture skin;
    skin.width = 352;
    skin.height = 272;
    skin.pixels.assign(352 * 272 * 4, 255);
    assets.skin = SkinPicture(std::move(skin));
    return assets;
}

DrawList busy_screen(const Assets& assets)
{
    DrawList frame = make_draw_list({ 1920, 1080 });
    Painter painter = make_painter(frame, &assets);
    DrawList map = make_draw_list({ map_width, map_height });
    Painter map_painter = make_painter(map, &assets);
    int count = 0;
    for (int floor = 0; count < blits; ++floor)
        for (int32_t y = -1; y < 11 && count < blits; ++y)
            for (int32_t x = -1; x < 15 && count < blits; ++x)
                for (int layer = 0; layer < 3 && count < blits; ++layer, ++count)
                    push_sprite(map_painter, uint16_t(1 + (x * 7 + y * 13 + floor * 3 + layer + 1000) % sprite_kinds),
                        x * 32 + 16 - (floor % 8) * 8 + layer * 4, y * 32 + 16 - (floor % 8) * 8 - layer * 4);
    LightGrid light = uniform_light({ 80, 80, 110 });
    LightFlags flags;
    flags.fill(1);
    for (int i = 0; i < 6; ++i)
        add_light(light, 60 + i * 70, 80 + i * 40, 3, { 255, 230, 180 }, flags);
    push_darkness(map_painter, light, 7, 3);
    for (int i = 0; i < 12; ++i)
        push_text(map_painter, assets.fonts[3], "A creature name", 30 + i * 35, 20 + i * 25, { 0, 220, 0 },
            TextAlign::Centre);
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
