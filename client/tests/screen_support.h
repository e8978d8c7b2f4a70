#pragma once
// What the screen tests share: the generated content's assets, loaded once.

#include "client-state/state.h"
#include "content/format/pictures.h"
#include "render/assets.h"
#include "render/draw_list.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace qm::client::testing {

// The assets of the build tree's generated content; the test fails when
// they cannot be loaded.
const render::Assets& generated_assets();

// A copy of its own of those assets, for a test that changes them.
render::Assets load_generated_assets();

// Puts a tile of those things at the position and records its creatures
// as standing there.
void put_things(state::WorldState&, const Position&, const std::vector<protocol::Thing>&);

// The field the map view shows around `centre`: 20 x 16 fields (9 west to
// 10 east, 7 north to 8 south) on its floor, each of the one ground item
// `ground`; then the walker, when there is one, on the centre's ground.
void put_ground_field(state::WorldState&, const Position& centre, uint16_t ground,
    const std::optional<protocol::CreatureThing>& walker = std::nullopt);

// The list drawn by the CPU renderer with those assets, as RGBA: what a
// window showing it holds.
content::Picture drawn_picture(const render::DrawList&);

// A PNG file's picture; the test fails when it cannot be read.
content::Picture read_picture(const std::filesystem::path&);

} // namespace qm::client::testing
