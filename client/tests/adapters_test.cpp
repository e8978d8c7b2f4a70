/*
 * Checks the choices made before a window can draw: which GPU adapters are listed, which one
 * serves a renderer setting, and which present mode and surface format are taken. The inputs are
 * hand-built adapters and lists of modes and formats, so no GPU, driver or window is needed.
 * Adapter choice works on names and flags, with an optional name that overrides the setting. The
 * choices that can fail return either a value or an error whose message the tests compare word for
 * word.
 */
#include "client/present/adapters.h"

#include <gtest/gtest.h>

using namespace qm::client;

namespace {

// The fourth field is can_present, so an adapter made here can serve a window until a test clears
// it.
GpuAdapter hardware(std::string name, GpuBackend backend = GpuBackend::Gl)
{
    return { std::move(name), backend, false, true };
}

// Differs from hardware() in the third field, which is what makes the choices below refuse this
// adapter unless it is asked for by name.
GpuAdapter llvmpipe()
{
    return { "llvmpipe (LLVM 15.0.6, 256 bits)", GpuBackend::Gl, true, true };
}

} // namespace

TEST(Adapters, SoftwareRenderersAreKnownByName)
{
    EXPECT_TRUE(is_software_renderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_TRUE(is_software_renderer("Software Rasterizer"));
    EXPECT_TRUE(is_software_renderer("softpipe"));
    EXPECT_FALSE(is_software_renderer("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"));
    // This hardware driver has LLVM in its name too, so matching on LLVM alone would reject a real
    // GPU.
    EXPECT_FALSE(is_software_renderer("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)"));
}

TEST(Adapters, GlAdaptersComeLastInTheirOrder)
{
    GpuAdapter hidden = hardware("hidden", GpuBackend::Vulkan);
    hidden.can_present = false;
    // The hidden adapter is dropped because it cannot present. The rest are split by backend with
    // the order inside each kept, so gl one, vulkan one, gl two, vulkan two becomes both Vulkan
    // entries and then both Gl ones.
    const auto listed = list_adapters({ hardware("gl one"), hardware("vulkan one", GpuBackend::Vulkan), hidden,
        hardware("gl two"), hardware("vulkan two", GpuBackend::Vulkan) });
    std::vector<std::string> names;
    for (const GpuAdapter& adapter : listed)
        names.push_back(adapter.name);
    EXPECT_EQ(names, (std::vector<std::string> { "vulkan one", "vulkan two", "gl one", "gl two" }));
    EXPECT_EQ(adapter_text(listed[2]), "gl one (Gl)");
    EXPECT_EQ(adapter_text(listed[0]), "vulkan one (Vulkan)");
}

TEST(Adapters, ASoftwareRendererServesOnlyWhenNamed)
{
    const std::vector<GpuAdapter> software { llvmpipe() };
    const auto refused = choose_adapter(software, RendererChoice::Integrated, nullptr);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "no GPU adapter for the window");
    // A name that matches nothing is an error; it does not fall back to the adapter that is there.
    EXPECT_FALSE(choose_adapter(software, RendererChoice::Discrete, "radeon"));
    // The name is matched without regard to case and against a part of the adapter's name.
    const auto named = choose_adapter(software, RendererChoice::Discrete, "LLVMpipe");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name, software[0].name);
    EXPECT_EQ(renderers_of(software, nullptr), (std::vector { RendererChoice::Cpu }));
    EXPECT_EQ(renderers_of(software, "llvmpipe"),
        (std::vector { RendererChoice::Cpu, RendererChoice::Integrated, RendererChoice::Discrete }));
    EXPECT_EQ(renderers_of(software, ""), (std::vector { RendererChoice::Cpu }));
}

TEST(Adapters, AHardwareAdapterServesBothKinds)
{
    const std::vector<GpuAdapter> listed { hardware("Mesa Intel(R) UHD Graphics 620") };
    EXPECT_TRUE(choose_adapter(listed, RendererChoice::Integrated, nullptr));
    EXPECT_TRUE(choose_adapter(listed, RendererChoice::Discrete, nullptr));
    // The Cpu renderer needs no adapter, so asking for one fails even with hardware listed, while
    // renderers_of still offers Cpu, even for an empty list.
    EXPECT_FALSE(choose_adapter(listed, RendererChoice::Cpu, nullptr));
    EXPECT_EQ(renderers_of(listed, nullptr),
        (std::vector { RendererChoice::Cpu, RendererChoice::Integrated, RendererChoice::Discrete }));
    EXPECT_EQ(renderers_of({}, nullptr), (std::vector { RendererChoice::Cpu }));
}

TEST(Adapters, PresentModesFollowTheVariableThenTheSetting)
{
    using enum SurfacePresentMode;
    const std::vector<SurfacePresentMode> gl { Fifo, Immediate };
    const std::vector<SurfacePresentMode> all { Fifo, Mailbox, Immediate };
    struct Case {
        std::vector<SurfacePresentMode> supported;
        const char* variable;
        PresentMode setting;
        SurfacePresentMode expected;
    };
    // A recognised variable beats the setting, and what it asks for is then fitted to the
    // supported modes. Mailbox on gl becomes Immediate, not Fifo, whereas Vsync without a variable
    // takes Mailbox where it exists and Fifo otherwise. With no supported modes the answer is
    // still Fifo.
    const std::vector<Case> cases {
        { gl, "mailbox", PresentMode::Vsync, Immediate },
        { gl, nullptr, PresentMode::Vsync, Fifo },
        { all, nullptr, PresentMode::Vsync, Mailbox },
        { gl, "fifo", PresentMode::Unlimited, Fifo },
        { gl, "immediate", PresentMode::Vsync, Immediate },
        { all, "immediate", PresentMode::Vsync, Immediate },
        { gl, "Mailbox", PresentMode::Vsync, Fifo }, // Other values are ignored.
        { gl, "", PresentMode::Unlimited, Immediate },
        { gl, nullptr, PresentMode::Mailbox, Immediate },
        { { Fifo }, nullptr, PresentMode::Unlimited, Fifo },
        { {}, "mailbox", PresentMode::Mailbox, Fifo },
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_present_mode(c.supported, c.variable, c.setting), c.expected)
            << (c.variable ? c.variable : "(unset)") << " with setting " << int(c.setting);
    EXPECT_EQ(present_mode_name(Mailbox), "Mailbox");
}

TEST(Adapters, FramesAreNeverDrawnThroughSrgb)
{
    using enum SurfaceFormat;
    const std::vector<SurfaceFormat> only_srgb { Bgra8UnormSrgb, Rgba8UnormSrgb };
    // With only sRGB formats on offer the surface takes the first, but frames are drawn through
    // its plain twin. That view format differs from the surface's own, so it has to be declared in
    // view_formats.
    const auto srgb = choose_surface_format(only_srgb);
    ASSERT_TRUE(srgb);
    EXPECT_EQ(srgb->format, Bgra8UnormSrgb);
    EXPECT_EQ(srgb->view_format, Bgra8Unorm);
    EXPECT_EQ(srgb->view_formats, std::vector<SurfaceFormat> { Bgra8Unorm });
    // The plain format wins although it is listed second, and then no extra view format is needed.
    const std::vector<SurfaceFormat> mixed { Rgba8UnormSrgb, Bgra8Unorm };
    const auto plain = choose_surface_format(mixed);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->format, Bgra8Unorm);
    EXPECT_EQ(plain->view_format, Bgra8Unorm);
    EXPECT_TRUE(plain->view_formats.empty());
    const auto none = choose_surface_format({});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "the surface takes no format");
}
