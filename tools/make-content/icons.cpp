#include "tools/make-content/icons.h"

#include "content/files.h"
#include "render/png_file.h"
#include "tools/make-content/canvas.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qm::make_content {

namespace {

// Points of the drawing are given on a 32-pixel grid and scaled.
int32_t scaled(int32_t size, int32_t value)
{
    return (value * size + 16) / 32;
}

void draw_pool(Picture& icon, int32_t size)
{
    const Colour deep { 24, 66, 112 };
    const Colour water { 44, 106, 164 };
    const Colour light { 120, 184, 224 };
    const int32_t cx2 = size;                // Centre in half pixels.
    const int32_t cy2 = scaled(size, 44);
    const int32_t rx2 = scaled(size, 30);
    const int32_t ry2 = scaled(size, 17);
    ellipse_halves(icon, cx2, cy2, rx2, ry2, deep);
    // The rim is one pixel all round; large icons give it a thicker lower
    // edge, which small ones have no room for.
    if (size >= 24)
        ellipse_halves(icon, cx2, cy2 - 1, scaled(size, 27), scaled(size, 14), water);
    else
        ellipse_halves(icon, cx2, cy2, rx2 - 2, ry2 - 2, water);
    // Two ripples across the water.
    line(icon, scaled(size, 8), scaled(size, 23), scaled(size, 13), scaled(size, 23), light);
    line(icon, scaled(size, 18), scaled(size, 26), scaled(size, 25), scaled(size, 26), light);
}

void draw_quill(Picture& icon, int32_t size)
{
    const Colour vane { 240, 232, 212 };
    const Colour vane_shadow { 196, 184, 160 };
    const Colour shaft { 132, 104, 72 };
    const Colour nib { 36, 28, 28 };
    const auto at = [size](int32_t value) { return scaled(size, value); };
    // The vane: a long leaf around the shaft, which runs from the nib at
    // the lower left to the tip at the upper right.
    triangle(icon, at(12), at(22), at(29), at(1), at(27), at(12), vane_shadow);
    triangle(icon, at(12), at(22), at(29), at(1), at(18), at(4), vane);
    line(icon, at(9), at(26), at(29), at(1), shaft);
    line(icon, at(6), at(29), at(9), at(26), nib);
    put(icon, at(6), at(29), nib);
}

[[nodiscard]] Status write_if_changed(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    if (const auto old = content::read_file_bytes(path); old && std::equal(old->begin(), old->end(), bytes.begin(), bytes.end()))
        return {};
    return with_context(content::write_file_replacing(path, bytes), "writing " + path.string());
}

void append_array(std::string& source, const std::string& name, std::span<const uint8_t> bytes)
{
    source += fmt::format("constexpr uint8_t {}[{}] = {{", name, bytes.size());
    for (size_t index = 0; index < bytes.size(); ++index)
        source += fmt::format("{}{},", index % 24 == 0 ? "\n    " : " ", unsigned(bytes[index]));
    source += "\n};\n\n";
}

} // namespace

Picture make_icon_picture(int32_t size)
{
    Picture icon = make_picture(uint32_t(size), uint32_t(size));
    draw_pool(icon, size);
    draw_quill(icon, size);
    return icon;
}

Status write_icon_files(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return fail("creating {}: {}", folder.string(), error.message());
    std::string source = "// Made by make-content --icons: the program's icon, as PNG files and as\n"
                         "// RGBA pixels. Do not edit; change tools/make-content/icons.cpp instead.\n\n"
                         "#include \"client/shell/program_icon.h\"\n\n"
                         "namespace qm::client {\n\nnamespace {\n\n";
    std::string objects;
    for (const int32_t size : { 32, 16 }) {
        const Picture icon = make_icon_picture(size);
        TRY_ASSIGN(const std::vector<uint8_t> png, render::encode_png(icon));
        TRY(write_if_changed(folder / fmt::format("quillmere-{}.png", size), png));
        append_array(source, fmt::format("icon_{}_png", size), png);
        append_array(source, fmt::format("icon_{}_rgba", size), icon.pixels);
        objects += fmt::format("const ProgramIcon program_icon_{0} {{ {0}, icon_{0}_png, icon_{0}_rgba }};\n", size);
    }
    source += "} // namespace\n\n" + objects + "\n} // namespace qm::client\n";
    return write_if_changed(folder / "program_icon_data.cpp",
        std::span(reinterpret_cast<const uint8_t*>(source.data()), source.size()));
}

} // namespace qm::make_content
