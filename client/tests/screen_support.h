#pragma once
// What the screen tests share: the generated content's assets, loaded once.

#include "render/assets.h"

namespace qm::client::testing {

// The assets of the build tree's generated content; the test fails when
// they cannot be loaded.
const render::Assets& generated_assets();

} // namespace qm::client::testing
