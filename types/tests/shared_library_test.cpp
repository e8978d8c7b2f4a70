/*
 * Tests opening a library, loading a function from it and the errors for a missing library or
 * symbol.
 */
#include "types/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qm;

TEST(SharedLibrary, OpensFindsAndNamesWhatIsMissing)
{
    const auto missing = open_shared_library("libquillmere-nothing.so.9");
    ASSERT_FALSE(missing);
    // rfind from position 0 checks the prefix only, since the loader words the rest.
    EXPECT_EQ(missing.error().text().rfind("opening libquillmere-nothing.so.9: ", 0), 0u) << missing.error().text();

    const auto c = open_shared_library("libc.so.6");
    ASSERT_TRUE(c) << c.error().text();
    decltype(&std::strlen) length = nullptr;
    ASSERT_TRUE(load_function(*c, length, "strlen"));
    EXPECT_EQ(length("four"), 4u);
    const Status absent = load_function(*c, length, "quillmere_no_such_function");
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().text(), "libc.so.6 has no quillmere_no_such_function");
    // The failed load replaced the pointer found earlier, so no stale function remains.
    EXPECT_EQ(length, nullptr);
}
