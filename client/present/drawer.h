#pragma once
// The window's drawing back end: none before the window exists, the GPU
// (the render thread's handle) or the CPU (the CPU renderer's pictures,
// presented through the window's software buffer).
//
// `make_drawer` tries the GPU when the settings ask for one and falls back
// to the CPU, saying so on standard error; the CPU drawer is always there.

#include "client/present/gpu_drawer.h"
#include "client/settings/settings.h"
#include "render/assets.h"
#include "render/surface.h"

#include <SDL2/SDL_video.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace qm::client {

struct CpuDrawer {
    SDL_Window* window = nullptr;                     // Owned by the App.
    std::optional<render::RgbSurface> window_picture; // Made by the first frame.
    std::optional<render::RgbSurface> map_picture;    // Made by the first frame that draws the map.
};

// The render thread's handle with the text of the adapter it draws on.
struct GpuDrawer {
    GpuRendering rendering;
};

using Drawer = std::variant<std::monostate, GpuDrawer, CpuDrawer>;

Drawer make_drawer(SDL_Window*, const std::shared_ptr<const render::Assets>&, const GraphicsSettings&);

// The renderer choices this machine offers, the CPU first. Must not run
// while a GPU drawer holds the window.
std::vector<RendererChoice> available_renderers(SDL_Window*);

// The drawer is the GPU's and its render thread has ended.
bool gpu_drawer_ended(const Drawer&);

} // namespace qm::client
