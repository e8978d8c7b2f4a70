/*
 * Works on lists that the caller supplies, so nothing here touches the GPU. list_adapters drops
 * what cannot present and orders the rest; choose_adapter and renderers_of work on such a list,
 * and both let a name override the rule against software renderers. The surface's format and
 * present mode are chosen separately, each by a first match with its own fallback.
 */
#include "client/present/adapters.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include <fmt/format.h>

namespace qm::client {

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    // std::tolower is undefined for negative values other than EOF, so each byte goes through
    // unsigned char first.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool contains_folded(std::string_view text, std::string_view part)
{
    return lower(text).find(lower(part)) != std::string::npos;
}

} // namespace

bool is_software_renderer(std::string_view renderer)
{
    static constexpr std::array<std::string_view, 4> software { "llvmpipe", "softpipe", "swrast", "software" };
    return std::any_of(software.begin(), software.end(), [&](std::string_view name) { return contains_folded(renderer, name); });
}

bool adapter_sort_key(const GpuAdapter& adapter)
{
    return adapter.backend == GpuBackend::Gl;
}

std::string adapter_text(const GpuAdapter& adapter)
{
    return fmt::format("{} ({})", adapter.name, adapter.backend == GpuBackend::Gl ? "Gl" : "Vulkan");
}

std::vector<GpuAdapter> list_adapters(std::vector<GpuAdapter> adapters)
{
    std::erase_if(adapters, [](const GpuAdapter& adapter) { return !adapter.can_present; });
    // GL adapters go last and equal ones keep their order: GL A, Vulkan B, GL C becomes B, A, C.
    std::stable_sort(adapters.begin(), adapters.end(),
        [](const GpuAdapter& a, const GpuAdapter& b) { return !adapter_sort_key(a) && adapter_sort_key(b); });
    return adapters;
}

bool adapter_named(const GpuAdapter& adapter, std::string_view wanted)
{
    // An empty string is found in every text, so without the first test an empty name would match
    // the first adapter.
    return !wanted.empty() && contains_folded(adapter.name, wanted);
}

bool adapter_serves(const GpuAdapter& adapter, RendererChoice choice)
{
    return choice != RendererChoice::Cpu && !adapter.software;
}

Result<GpuAdapter> choose_adapter(const std::vector<GpuAdapter>& listed, RendererChoice choice, const char* named)
{
    // A name goes before the type: "llvm" takes a listed llvmpipe whatever the choice, even Cpu. A
    // name that matches nothing falls through to the choice by type.
    if (named)
        for (const GpuAdapter& adapter : listed)
            if (adapter_named(adapter, named))
                return adapter;
    for (const GpuAdapter& adapter : listed)
        if (adapter_serves(adapter, choice))
            return adapter;
    return fail("no GPU adapter for the window");
}

std::vector<RendererChoice> renderers_of(const std::vector<GpuAdapter>& listed, const char* named)
{
    std::vector<RendererChoice> renderers { RendererChoice::Cpu };
    for (const GpuAdapter& adapter : listed) {
        // The null test must come first, because adapter_named takes a string_view, which must not
        // be built from null.
        const bool counts = !adapter.software || (named && adapter_named(adapter, named));
        if (!counts)
            continue;
        // The search keeps each choice single: two hardware adapters still give just Cpu,
        // Integrated, Discrete.
        for (const RendererChoice choice : { RendererChoice::Integrated, RendererChoice::Discrete })
            if (std::find(renderers.begin(), renderers.end(), choice) == renderers.end())
                renderers.push_back(choice);
    }
    return renderers;
}

std::string_view present_mode_name(SurfacePresentMode mode)
{
    switch (mode) {
    case SurfacePresentMode::Fifo:
        return "Fifo";
    case SurfacePresentMode::Mailbox:
        return "Mailbox";
    case SurfacePresentMode::Immediate:
        return "Immediate";
    }
    return "Fifo";
}

SurfacePresentMode choose_present_mode(std::span<const SurfacePresentMode> supported, const char* korva_present,
    PresentMode setting)
{
    using enum SurfacePresentMode;
    std::vector<SurfacePresentMode> candidates;
    // A string_view must not be built from null; the empty text matches no name below, so the
    // setting decides.
    const std::string_view asked = korva_present ? korva_present : "";
    if (asked == "fifo")
        candidates = { Fifo };
    else if (asked == "mailbox")
        candidates = { Mailbox, Immediate };
    else if (asked == "immediate")
        candidates = { Immediate, Mailbox };
    else if (setting == PresentMode::Vsync)
        candidates = { Mailbox, Fifo };
    else if (setting == PresentMode::Mailbox)
        candidates = { Mailbox, Immediate };
    else
        candidates = { Immediate, Mailbox };
    for (const SurfacePresentMode candidate : candidates)
        if (std::find(supported.begin(), supported.end(), candidate) != supported.end())
            return candidate;
    // Returned without looking in `supported`: where that holds only Fifo, "immediate" tries
    // Immediate, then Mailbox, and ends here.
    return Fifo;
}

bool is_srgb(SurfaceFormat format)
{
    return format == SurfaceFormat::Rgba8UnormSrgb || format == SurfaceFormat::Bgra8UnormSrgb;
}

SurfaceFormat without_srgb(SurfaceFormat format)
{
    switch (format) {
    case SurfaceFormat::Rgba8UnormSrgb:
        return SurfaceFormat::Rgba8Unorm;
    case SurfaceFormat::Bgra8UnormSrgb:
        return SurfaceFormat::Bgra8Unorm;
    default:
        return format;
    }
}

Result<FormatChoice> choose_surface_format(std::span<const SurfaceFormat> formats)
{
    if (formats.empty())
        return fail("the surface takes no format");
    // A plain format wins wherever it stands: Rgba8UnormSrgb followed by Bgra8Unorm gives
    // Bgra8Unorm, with no extra view format.
    for (const SurfaceFormat format : formats)
        if (!is_srgb(format))
            return FormatChoice { format, format, {} };
    const SurfaceFormat view = without_srgb(formats.front());
    return FormatChoice { formats.front(), view, { view } };
}

} // namespace qm::client
