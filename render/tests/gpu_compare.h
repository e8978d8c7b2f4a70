#pragma once
// Drawing one list on both renderers and comparing the pictures, for the
// tests of the renderer and of whatever builds lists (the screen, the
// map view).
//
// The GPU runs in a surfaceless EGL context (Mesa's llvmpipe), so no
// display is needed. A difference fails with the first differing pixel and
// leaves both pictures as PNG files in the build tree's "gpu-differences"
// folder.

#include "render/assets.h"
#include "render/cpu_renderer.h"
#include "render/draw_list.h"
#include "render/gpu/gpu_renderer.h"
#include "render/gpu/headless_gl.h"
#include "render/png_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace qm::render::testing {

// One context for the whole program: EGL displays are process-wide.
inline gpu::HeadlessGl& headless_gl()
{
    static auto gl = [] {
        auto made = gpu::HeadlessGl::make();
        if (!made) {
            ADD_FAILURE() << "no surfaceless GL context: " << made.error().text();
            std::abort();
        }
        return std::move(*made);
    }();
    return gl;
}

inline gpu::GpuRenderer make_gpu_renderer(const Assets& assets)
{
    headless_gl();
    auto renderer = gpu::gpu_renderer_new(assets);
    if (!renderer) {
        ADD_FAILURE() << renderer.error().text();
        std::abort();
    }
    return std::move(*renderer);
}

inline RgbSurface draw_on_cpu(const DrawList& list, const Assets& assets)
{
    RgbSurface window;
    std::optional<RgbSurface> map;
    cpu_draw_frame(list, assets, window, map);
    return window;
}

inline RgbSurface draw_on_gpu(gpu::GpuRenderer& renderer, const DrawList& list)
{
    const auto window = gpu::gpu_draw_frame(renderer, list);
    if (!window) {
        ADD_FAILURE() << window.error().text();
        return {};
    }
    auto read = gpu::read_window_texture(*window);
    if (!read) {
        ADD_FAILURE() << read.error().text();
        return {};
    }
    return std::move(*read);
}

inline std::filesystem::path differences_folder()
{
    return std::filesystem::path(QM_BINARY_DIR) / "gpu-differences";
}

// Compares the GPU's picture with the CPU's; on a difference writes both
// as PNG files named after `name` and describes the first differing pixel.
inline ::testing::AssertionResult same_pixels(const RgbSurface& cpu, const RgbSurface& gpu, const std::string& name)
{
    if (cpu.width != gpu.width || cpu.height != gpu.height)
        return ::testing::AssertionFailure() << name << ": the CPU drew " << cpu.width << "x" << cpu.height
                                             << ", the GPU " << gpu.width << "x" << gpu.height;
    for (int32_t y = 0; y < cpu.height; ++y) {
        for (int32_t x = 0; x < cpu.width; ++x) {
            const uint8_t* a = cpu.row(y) + size_t(x) * 3;
            const uint8_t* b = gpu.row(y) + size_t(x) * 3;
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2])
                continue;
            std::filesystem::create_directories(differences_folder());
            const auto cpu_file = differences_folder() / (name + "-cpu.png");
            const auto gpu_file = differences_folder() / (name + "-gpu.png");
            (void)save_png(cpu_file, cpu);
            (void)save_png(gpu_file, gpu);
            return ::testing::AssertionFailure()
                << name << ": the first differing pixel is (" << x << ", " << y << "): CPU (" << int(a[0]) << ", "
                << int(a[1]) << ", " << int(a[2]) << "), GPU (" << int(b[0]) << ", " << int(b[1]) << ", "
                << int(b[2]) << "); pictures in " << cpu_file << " and " << gpu_file;
        }
    }
    return ::testing::AssertionSuccess();
}

// Draws the list on both and compares.
inline ::testing::AssertionResult draws_alike(gpu::GpuRenderer& renderer, const DrawList& list, const Assets& assets,
    const std::string& name)
{
    return same_pixels(draw_on_cpu(list, assets), draw_on_gpu(renderer, list), name);
}

} // namespace qm::render::testing
