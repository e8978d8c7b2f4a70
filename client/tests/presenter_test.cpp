/*
 * Presents a small known picture and reads the result back, so that single pixels can be compared
 * with the fills that were drawn. A scene is filled first: the shared headless GL context, a
 * renderer, the drawn picture, then a texture and framebuffer as the target. Presenting draws into
 * that target and copies its pixels out for the checks.
 */
#include "client/present/presenter.h"

#include "render/gpu/gl_objects.h"
#include "render/gpu/gpu_renderer.h"
#include "render/gpu/headless_gl.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qm::client;
using namespace qm::render;

namespace {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Prints the colour when a comparison fails. Without the casts to int the channels would come out
// as characters.
std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

gpu::HeadlessGl& headless_gl()
{
    // Made on the first call and kept for later scenes. No scene can be drawn without a context,
    // so a failure is reported and then ends the whole test process.
    static auto gl = [] {
        auto made = gpu::HeadlessGl::make();
        if (!made) {
            ADD_FAILURE() << made.error().text();
            std::abort();
        }
        return std::move(*made);
    }();
    return gl;
}

// A 4 x 2 picture of distinct fills, drawn by the GPU renderer, and a
// target to present it into.
struct Scene {
    // Members are destroyed from the last to the first, so the framebuffer goes before its texture
    // and the renderer before the assets it was made from.
    Assets assets;
    std::optional<gpu::GpuRenderer> renderer;
    gpu::WindowTexture picture;
    gpu::GlObject target;
    gpu::GlObject target_framebuffer;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// None of these is black, so a black pixel on the target means the picture does not reach it.
const std::array<Rgb, 8> colours { { { 200, 0, 0 }, { 0, 200, 0 }, { 0, 0, 200 }, { 200, 200, 0 }, { 0, 200, 200 },
    { 200, 0, 200 }, { 100, 100, 100 }, { 250, 250, 250 } } };

void make_scene(Scene& scene, std::uint32_t width, std::uint32_t height)
{
    headless_gl();
    auto renderer = gpu::gpu_renderer_new(scene.assets);
    ASSERT_TRUE(renderer) << renderer.error().text();
    scene.renderer.emplace(std::move(*renderer));
    DrawList list = make_draw_list({ 4, 2 });
    // Fill i lands in column i % 4 and row i / 4: fill 5 is the second pixel of the lower row.
    for (int32_t i = 0; i < 8; ++i)
        list.commands.push_back({ command::Fill { { colours[size_t(i)].r, colours[size_t(i)].g, colours[size_t(i)].b },
                                      { i % 4, i / 4, 1, 1 } },
            { 0, 0, 4, 2 } });
    auto picture = gpu::gpu_draw_frame(*scene.renderer, list);
    ASSERT_TRUE(picture) << picture.error().text();
    scene.picture = *picture;
    auto target = gpu::make_texture(int32_t(width), int32_t(height), gpu::TextureFormat::Rgba8, "target");
    ASSERT_TRUE(target);
    scene.target = std::move(*target);
    auto framebuffer = gpu::make_framebuffer(scene.target, "target");
    ASSERT_TRUE(framebuffer);
    scene.target_framebuffer = std::move(*framebuffer);
    scene.width = width;
    scene.height = height;
}

RgbSurface present(Scene& scene, ScaleFilter filter, std::int32_t x, std::int32_t y, double scale)
{
    auto presenter = make_presenter(filter);
    EXPECT_TRUE(presenter) << presenter.error().text();
    const qm::Status presented = present_pass(*presenter, scene.picture,
        { scene.target_framebuffer.name(), scene.width, scene.height, false }, x, y, scale);
    EXPECT_TRUE(presented) << presented.error().text();
    auto read = gpu::read_window_texture(
        { scene.target.name(), scene.target_framebuffer.name(), { int32_t(scene.width), int32_t(scene.height) } });
    EXPECT_TRUE(read);
    return read ? std::move(*read) : RgbSurface {};
}

Rgb at(const RgbSurface& surface, int32_t x, int32_t y)
{
    const std::uint8_t* p = surface.row(y) + size_t(x) * 3;
    return { p[0], p[1], p[2] };
}

} // namespace

TEST(Presenter, WholeScalesShowBlocksWithBlackAround)
{
    Scene scene;
    make_scene(scene, 24, 8);
    // At scale 2 the picture covers x 10 to 17 and y 0 to 3. Pixel (17, 3) is picture column (17 -
    // 10) / 2 = 3 and row 3 / 2 = 1, hence fill 7.
    const RgbSurface shown = present(scene, ScaleFilter::Sharp, 10, 0, 2.0);
    EXPECT_EQ(at(shown, 9, 0), Rgb {});
    EXPECT_EQ(at(shown, 10, 0), colours[0]);
    EXPECT_EQ(at(shown, 11, 1), colours[0]);
    EXPECT_EQ(at(shown, 12, 0), colours[1]);
    EXPECT_EQ(at(shown, 17, 3), colours[7]);
    EXPECT_EQ(at(shown, 18, 0), Rgb {}); // Past the picture.
    EXPECT_EQ(at(shown, 10, 4), Rgb {});
}

TEST(Presenter, ScalesBelowOnePresentAtOne)
{
    Scene scene;
    make_scene(scene, 8, 4);
    // The asked 0.5 is raised to 1, so surface and picture pixels match one to one and column 4 is
    // already outside.
    const RgbSurface shown = present(scene, ScaleFilter::Nearest, 0, 0, 0.5);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(at(shown, i % 4, i / 4), colours[size_t(i)]) << i;
    EXPECT_EQ(at(shown, 4, 0), Rgb {});
}

TEST(Presenter, FractionalScalesAreSharpOrNearest)
{
    EXPECT_TRUE(present_scale(2.0, true).whole);
    EXPECT_TRUE(present_scale(1.5, false).whole);
    EXPECT_FALSE(present_scale(1.5, true).whole);
    EXPECT_EQ(present_scale(0.25, true).scale, 1.0f);

    Scene scene;
    make_scene(scene, 16, 8);
    const RgbSurface nearest = present(scene, ScaleFilter::Nearest, 0, 0, 2.5);
    // Surface pixel x shows picture pixel floor((x + 0.5) / 2.5).
    EXPECT_EQ(at(nearest, 2, 0), colours[1]);
    EXPECT_EQ(at(nearest, 1, 0), colours[0]);
    const RgbSurface sharp = present(scene, ScaleFilter::Sharp, 0, 0, 2.5);
    EXPECT_EQ(at(sharp, 0, 0), colours[0]); // Inside a pixel the colour is flat.
    EXPECT_EQ(at(sharp, 6, 0), colours[2]);
    bool blended = false; // Between two pixels one surface pixel mixes them.
    // The picture is 4 * 2.5 = 10 pixels wide; going further would count the black outside as a
    // blend. Pixel 2 spans 2.0 to 3.0 across the edge at 2.5, so it has to mix fills 0 and 1.
    for (int32_t x = 0; x < 10; ++x) {
        const Rgb c = at(sharp, x, 0);
        blended = blended || (c != colours[0] && c != colours[1] && c != colours[2] && c != colours[3]);
    }
    EXPECT_TRUE(blended);
}
