/*
 * Gives the screen tests their fixtures: loaded assets, hand-built world tiles, and pictures to
 * compare. A test fills a WorldState tile by tile, has a draw list made elsewhere, and gets its
 * pixels through drawn_picture, which draws with the one shared set of assets. Pictures from
 * drawn_picture and read_picture have the same type, so a rendered frame can be held against a
 * PNG.
 */
#include "client/tests/screen_support.h"

#include "content/files.h"
#include "content/store.h"
#include "render/cpu_renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace qm::client::testing {

render::Assets load_generated_assets()
{
    auto content = content::open_content(std::filesystem::path(QM_BINARY_DIR) / "content");
    if (!content) {
        ADD_FAILURE() << "the generated content cannot be opened";
        // ADD_FAILURE only records the failure and lets the function run on; with no Assets to
        // return, the process has to end here.
        std::abort();
    }
    auto loaded = render::assets_load(std::make_shared<const content::Content>(std::move(*content)));
    if (!loaded) {
        ADD_FAILURE() << loaded.error().text();
        std::abort();
    }
    return std::move(*loaded);
}

const render::Assets& generated_assets()
{
    // Loaded on the first call and kept until the process ends, so later calls cost nothing; being
    // const, one test cannot alter it for the next.
    static const render::Assets assets = load_generated_assets();
    return assets;
}

void put_things(state::WorldState& world, const Position& position, const std::vector<protocol::Thing>& things)
{
    state::put_tile(world, position, state::tile_from_things(world, things));
    for (const auto& thing : things)
        if (const auto* creature = std::get_if<protocol::CreatureThing>(&thing))
            state::see_creature(world, *creature, position);
}

void put_ground_field(state::WorldState& world, const Position& centre, uint16_t ground,
    const std::optional<protocol::CreatureThing>& walker)
{
    for (int dx = -9; dx <= 10; ++dx)
        for (int dy = -7; dy <= 8; ++dy)
            put_things(world, { int16_t(centre.x + dx), int16_t(centre.y + dy), centre.z }, { protocol::ItemThing { ground, 0 } });
    // The centre's tile is built afresh from this list, so the ground is named again, ahead of the
    // walker.
    if (walker)
        put_things(world, centre, { protocol::ItemThing { ground, 0 }, *walker });
}

content::Picture drawn_picture(const render::DrawList& list)
{
    render::RgbSurface window;
    std::optional<render::RgbSurface> map;
    render::cpu_draw_frame(list, generated_assets(), window, map);
    content::Picture picture;
    picture.width = uint32_t(window.width);
    picture.height = uint32_t(window.height);
    picture.pixels.resize(size_t(picture.width) * picture.height * 4);
    // Three bytes a pixel become four: pixel 2 is read from bytes 6 to 8 and written to 8 to 10,
    // with opaque alpha at 11.
    for (size_t i = 0; i < size_t(picture.width) * picture.height; ++i) {
        for (size_t c = 0; c < 3; ++c)
            picture.pixels[i * 4 + c] = window.pixels[i * 3 + c];
        picture.pixels[i * 4 + 3] = 255;
    }
    return picture;
}

content::Picture read_picture(const std::filesystem::path& path)
{
    const auto bytes = content::read_file_bytes(path);
    EXPECT_TRUE(bytes) << path;
    // EXPECT_TRUE does not return, so this check keeps the missing bytes from being dereferenced;
    // the caller gets an empty picture.
    if (!bytes)
        return {};
    auto picture = content::decode_png(path.string(), *bytes);
    EXPECT_TRUE(picture);
    return picture ? std::move(*picture) : content::Picture {};
}

} // namespace qm::client::testing
