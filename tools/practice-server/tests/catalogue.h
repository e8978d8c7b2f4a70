#pragma once
// The practice world's catalogue, read once from the generated content, for
// the tests that build worlds of their own.

#include "tools/practice-server/tests/support.h"
#include "tools/practice-server/world.h"

#include <gtest/gtest.h>

namespace qm::practice::testing {

inline const Catalogue& practice_catalogue()
{
    static const Catalogue loaded = [] {
        const auto content = content::open_content(generated_content());
        EXPECT_TRUE(content) << "the generated content in " << generated_content();
        auto result = content ? load_catalogue(*content) : Result<Catalogue>(fail("no content"));
        EXPECT_TRUE(result) << (result ? "" : result.error().text());
        return result ? std::move(*result) : Catalogue {};
    }();
    return loaded;
}

} // namespace qm::practice::testing
