// make-content OUT [--proof DIR]: writes the game content of our own world
// into the folder OUT: the object types, appearances and client
// information, the sprite sheets, the fonts, skin, background and dither
// pictures, the wire dictionary and the manifest of them all. Everything is
// drawn from code with fixed seeds, so two runs write the same bytes. With
// --proof it also writes DIR/glyphs.png, every glyph of every font for a
// person to look at.
//
// make-content --icons OUT writes the program's icon instead (see icons.h).
// make-content --test-world FILE writes the map view's test world, a file
// of hex server messages (see test_world.h).
//
// The manifest is written last, so a folder whose run was interrupted has
// an old manifest or none and is made again by the next build.

#include "content/blake3.h"
#include "content/files.h"
#include "content/format/document.h"
#include "content/format/manifest.h"
#include "render/font.h"
#include "render/png_file.h"
#include "tools/make-content/fonts.h"
#include "tools/make-content/icons.h"
#include "tools/make-content/proof.h"
#include "tools/make-content/scenery.h"
#include "tools/make-content/skin.h"
#include "tools/make-content/test_world.h"
#include "tools/make-content/things.h"
#include "tools/make-content/wire_dictionary.h"
#include "types/version.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

using qm::Result;
using qm::Status;

// Signature numbers of this content, as "client.kdl" states them.
constexpr uint32_t data_signature = 0x716d0001;
constexpr uint32_t sprite_signature = 0x716d0002;
constexpr uint32_t picture_signature = 0x716d0003;

std::vector<uint8_t> text_bytes(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

[[nodiscard]] Result<std::map<std::string, std::vector<uint8_t>>> make_files()
{
    std::map<std::string, std::vector<uint8_t>> files;
    const auto add_picture = [&](const std::string& path, const qm::content::Picture& picture) -> Status {
        // Unfiltered: the start-up decodes the pictures before its first
        // frame, and the game its sprite sheets as it first draws them.
        TRY_ASSIGN(auto png, qm::with_context(qm::render::encode_png(picture, qm::render::PngRowFilter::None), path));
        files[path] = std::move(png);
        return {};
    };

    const qm::make_content::Things things = qm::make_content::make_things();
    files["items.kdl"] = text_bytes(things.items_text);
    files["appearances.kdl"] = text_bytes(things.appearances_text);
    files["client.kdl"] = text_bytes(fmt::format("signatures dat={} spr={} pic={}\nsprites {}\n", data_signature,
        sprite_signature, picture_signature, things.sprite_count));
    for (size_t sheet = 0; sheet < things.sheets.size(); ++sheet)
        TRY(add_picture(fmt::format("sprites/{:03}.png", sheet), things.sheets[sheet]));

    qm::content::Picture title_font;
    for (const qm::render::FontRecord& record : qm::render::font_records) {
        qm::content::Picture picture = qm::make_content::make_font_picture(record);
        TRY(add_picture(fmt::format("pictures/{}.png", record.name), picture));
        if (record.name == "font-2")
            title_font = std::move(picture);
    }
    TRY(add_picture("pictures/skin.png", qm::make_content::make_skin_picture()));
    {
        // The background is drawn opaque, so it is stored without an alpha
        // channel: a quarter less to inflate at start, and nothing for the
        // decoder to strip.
        const qm::content::Picture background = qm::make_content::make_background_picture(title_font);
        qm::render::RgbSurface opaque { int32_t(background.width), int32_t(background.height), {} };
        opaque.pixels.reserve(size_t(background.width) * background.height * 3);
        for (size_t index = 0; index < background.pixels.size(); index += 4)
            opaque.pixels.insert(opaque.pixels.end(), &background.pixels[index], &background.pixels[index + 3]);
        TRY_ASSIGN(files["pictures/background.png"],
            qm::with_context(qm::render::encode_png(opaque, qm::render::PngRowFilter::None), "pictures/background.png"));
    }
    TRY(add_picture("pictures/dither.png", qm::make_content::make_dither_picture()));

    TRY_ASSIGN(files["wire.dict"], qm::make_content::make_wire_dictionary());

    qm::content::Manifest manifest;
    for (const auto& [path, bytes] : files)
        manifest.files[path] = qm::content::blake3(bytes);
    files["manifest.kdl"] = text_bytes(qm::content::format_manifest(manifest));
    return files;
}

// Writes each file in place (each one replaced whole), then removes the
// files that an earlier run listed in its manifest and this run no longer
// makes. Files of anyone else in the folder are left alone.
[[nodiscard]] Status write_folder(const std::filesystem::path& folder, const std::map<std::string, std::vector<uint8_t>>& files)
{
    std::vector<std::string> stale;
    if (const auto old = qm::content::read_source((folder / "manifest.kdl").string())) {
        if (const auto manifest = qm::content::parse_manifest(*old))
            for (const auto& [path, digest] : manifest->files)
                if (!files.contains(path) && qm::content::is_path_inside_content(path))
                    stale.push_back(path);
    }
    std::error_code error;
    std::vector<std::string> order;
    for (const auto& [path, bytes] : files)
        if (path != "manifest.kdl")
            order.push_back(path);
    order.push_back("manifest.kdl");
    for (const std::string& path : order) {
        const std::vector<uint8_t>& bytes = files.at(path);
        const std::filesystem::path target = folder / path;
        std::filesystem::create_directories(target.parent_path(), error);
        if (error)
            return qm::fail("creating {}: {}", target.parent_path().string(), error.message());
        TRY(qm::with_context(qm::content::write_file_replacing(target, bytes), "writing " + target.string()));
    }
    for (const std::string& path : stale)
        std::filesystem::remove(folder / path, error);
    return {};
}

[[nodiscard]] Status write_proof(const std::filesystem::path& folder)
{
    std::vector<qm::content::Picture> pictures;
    for (const qm::render::FontRecord& record : qm::render::font_records)
        pictures.push_back(qm::make_content::make_font_picture(record));
    std::vector<qm::make_content::ProofFont> fonts;
    for (size_t i = 0; i < pictures.size(); ++i)
        fonts.push_back({ qm::render::font_records[i], &pictures[i] });
    TRY_ASSIGN(const auto png, qm::render::encode_png(qm::make_content::make_glyph_proof(fonts)));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return qm::fail("creating {}: {}", folder.string(), error.message());
    const std::filesystem::path target = folder / "glyphs.png";
    return qm::with_context(qm::content::write_file_replacing(target, png), "writing " + target.string());
}

} // namespace

namespace {

void print_usage(std::FILE* stream)
{
    fmt::print(stream,
        "usage: make-content [--] OUT\n"
        "       make-content OUT --proof DIR\n"
        "       make-content --icons OUT\n"
        "       make-content --test-world FILE\n"
        "       make-content --help | --version\n");
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        print_usage(stdout);
        fmt::print("\nWrites the game content into the folder OUT, the same bytes every time.\n");
        return 0;
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        fmt::print("make-content {}\n", qm::program_version());
        return 0;
    }
    if (arguments.size() == 2 && arguments[0] == "--test-world") {
        const std::string text = qm::make_content::test_world_text();
        const std::filesystem::path target(arguments[1]);
        const auto written = qm::content::write_file_replacing(target, text_bytes(text));
        if (!written) {
            fmt::print(stderr, "make-content: writing {}: {}\n", target.string(), written.error().text());
            return 1;
        }
        return 0;
    }
    if (arguments.size() == 2 && arguments[0] == "--icons") {
        const auto written = qm::make_content::write_icon_files(std::string(arguments[1]));
        if (!written) {
            std::fprintf(stderr, "make-content: %s\n", written.error().text().c_str());
            return 1;
        }
        return 0;
    }
    // Anything else that looks like an option is refused rather than taken
    // for a folder name; "--" lets a folder's name start with "-".
    std::string_view output;
    if (arguments.size() == 2 && arguments[0] == "--")
        output = arguments[1];
    else if (arguments.size() == 1 && !arguments[0].starts_with("-"))
        output = arguments[0];
    else if (arguments.size() == 3 && !arguments[0].starts_with("-") && arguments[1] == "--proof")
        output = arguments[0];
    const bool proof = !output.empty() && arguments.size() == 3;
    if (output.empty()) {
        if (!arguments.empty() && arguments[0].starts_with("-") && arguments[0] != "--")
            fmt::print(stderr, "make-content: unknown option `{}`\n", arguments[0]);
        print_usage(stderr);
        return 2;
    }
    const auto files = make_files();
    if (!files) {
        std::fprintf(stderr, "make-content: %s\n", files.error().text().c_str());
        return 1;
    }
    const auto written = write_folder(std::filesystem::path(output), *files);
    if (!written) {
        std::fprintf(stderr, "make-content: %s\n", written.error().text().c_str());
        return 1;
    }
    if (proof) {
        const auto proof_written = write_proof(std::filesystem::path(arguments[2]));
        if (!proof_written) {
            std::fprintf(stderr, "make-content: %s\n", proof_written.error().text().c_str());
            return 1;
        }
    }
    return 0;
}
