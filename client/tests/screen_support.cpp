#include "client/tests/screen_support.h"

#include "content/files.h"
#include "content/store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace qm::client::testing {

const render::Assets& generated_assets()
{
    static const render::Assets assets = [] {
        auto content = content::open_content(std::filesystem::path(QM_BINARY_DIR) / "content");
        if (!content) {
            ADD_FAILURE() << "the generated content cannot be opened";
            std::abort();
        }
        auto loaded = render::assets_load(std::make_shared<const content::Content>(std::move(*content)));
        if (!loaded) {
            ADD_FAILURE() << loaded.error().text();
            std::abort();
        }
        return std::move(*loaded);
    }();
    return assets;
}

void put_things(state::WorldState& world, const Position& position, const std::vector<protocol::Thing>& things)
{
    state::put_tile(world, position, state::tile_from_things(world, things));
    for (const auto& thing : things)
        if (const auto* creature = std::get_if<protocol::CreatureThing>(&thing))
            state::see_creature(world, *creature, position);
}

content::Picture read_picture(const std::filesystem::path& path)
{
    const auto bytes = content::read_file_bytes(path);
    EXPECT_TRUE(bytes) << path;
    if (!bytes)
        return {};
    auto picture = content::decode_png(path.string(), *bytes);
    EXPECT_TRUE(picture);
    return picture ? std::move(*picture) : content::Picture {};
}

} // namespace qm::client::testing
