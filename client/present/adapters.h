#pragma once
// The GPU layer's choices: which adapter draws into the window, in which
// surface format and with which present mode, and which renderer choices
// the machine offers the options.
//
// Adapter choice: the window's GL context has one adapter, its driver;
// QUILLMERE_GL_ADAPTER names the one to take, and Mesa's software GL
// draws only when named.
//
// These are plain functions over what the surface reports, so that every
// rule can be tested without a GPU. Our GPU layer is OpenGL ES: a window
// has one GL adapter, the driver behind its context. A hardware adapter
// counts as both an integrated and a discrete GPU (GL cannot tell them
// apart); a software renderer such as llvmpipe counts only when the
// adapter-name variable QUILLMERE_GL_ADAPTER names it, so that a machine
// without a GPU falls back to the faster CPU path unless asked otherwise.

#include "client/settings/settings.h"
#include "types/error.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::client {

// The environment variable that names the adapter to draw on.
inline constexpr const char* adapter_name_variable = "QUILLMERE_GL_ADAPTER";

enum class GpuBackend : std::uint8_t { Vulkan, Gl };

struct GpuAdapter {
    std::string name;                   // As the driver names it, e.g. GL's renderer string.
    GpuBackend backend = GpuBackend::Gl;
    bool software = false;              // Draws on the CPU (llvmpipe, softpipe, swrast).
    bool can_present = true;            // Can draw into the window's surface.
};

// Whether a GL renderer string names a renderer that runs on the CPU.
bool is_software_renderer(std::string_view renderer);

// True for adapters of the GL back end, which sort after every other.
bool adapter_sort_key(const GpuAdapter&);

// "{name} ({back end})", e.g. "llvmpipe (LLVM 15.0.6, 256 bits) (Gl)".
std::string adapter_text(const GpuAdapter&);

// The adapters that can present, stably ordered by `adapter_sort_key`.
std::vector<GpuAdapter> list_adapters(std::vector<GpuAdapter>);

// Whether the adapter-name variable's value names the adapter: a part of
// its name, letter case aside. An empty value names nothing.
bool adapter_named(const GpuAdapter&, std::string_view wanted);

// Whether the adapter serves a renderer choice by its type alone.
bool adapter_serves(const GpuAdapter&, RendererChoice);

// The adapter named by the variable (null when unset), else the first of
// the listed adapters that serves the choice; fails with "no GPU adapter
// for the window".
[[nodiscard]] Result<GpuAdapter> choose_adapter(const std::vector<GpuAdapter>& listed, RendererChoice,
    const char* named);

// The renderer choices as bytes, 0 (the CPU) first, then 1 and 2 as the
// listed adapters serve them, each once.
std::vector<RendererChoice> renderers_of(const std::vector<GpuAdapter>& listed, const char* named);

enum class SurfacePresentMode : std::uint8_t { Fifo, Mailbox, Immediate };

// The GPU layer's name of a present mode: "Fifo", "Mailbox", "Immediate".
std::string_view present_mode_name(SurfacePresentMode);

// KORVA_PRESENT ("fifo", "mailbox", "immediate"; other values and null
// are ignored) or else the setting give a list of candidates; the first
// the surface supports is taken, else Fifo.
SurfacePresentMode choose_present_mode(std::span<const SurfacePresentMode> supported, const char* korva_present,
    PresentMode setting);

enum class SurfaceFormat : std::uint8_t { Rgba8Unorm, Rgba8UnormSrgb, Bgra8Unorm, Bgra8UnormSrgb };

bool is_srgb(SurfaceFormat);

// The same layout without sRGB encoding.
SurfaceFormat without_srgb(SurfaceFormat);

struct FormatChoice {
    SurfaceFormat format = SurfaceFormat::Rgba8Unorm;      // What the surface is configured with.
    SurfaceFormat view_format = SurfaceFormat::Rgba8Unorm; // What every frame draws through: never sRGB.
    std::vector<SurfaceFormat> view_formats;               // Empty, or the view format when it differs.
};

// The first format that is not sRGB; when all are, the first with its
// plain form as the view, so that the picture's bytes reach the screen
// unconverted. An empty list fails with "the surface takes no format".
[[nodiscard]] Result<FormatChoice> choose_surface_format(std::span<const SurfaceFormat>);

} // namespace qm::client
