#include "client/shell/app.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

SideWindow side_window(std::int32_t height, std::int32_t min_height)
{
    SideWindow window;
    window.height = height;
    window.min_height = min_height;
    window.max_height = 1000;
    return window;
}

std::vector<std::int32_t> heights(const SideWindowColumn& column)
{
    std::vector<std::int32_t> result;
    for (const SideWindow& window : column.windows)
        result.push_back(window.height);
    return result;
}

TEST(App, SideWindowsFitTheColumn)
{
    struct Case {
        std::vector<std::int32_t> heights;
        std::int32_t available;
        std::vector<std::int32_t> expected;
    };
    const Case cases[] = {
        // The third cannot shrink enough and closes; the second shrinks.
        { { 200, 150, 100 }, 300, { 200, 100 } },
        { { 200, 150, 100 }, 450, { 200, 150, 100 } },
        { { 200, 150, 100 }, 400, { 200, 150, 50 } },
        // The walk stops at the first window that can take the rest.
        { { 200, 150, 100 }, 100, { 100 } },
        { { 200, 150, 100 }, 40, {} },
        { { 200, 150, 100 }, 250, { 200, 50 } },
        { {}, 0, {} },
    };
    for (const Case& each : cases) {
        SideWindowColumn column;
        for (const std::int32_t height : each.heights)
            column.windows.push_back(side_window(height, 50));
        fit_side_windows(column, each.available);
        EXPECT_EQ(heights(column), each.expected) << each.available;
        EXPECT_EQ(column.total_height, each.available);
    }
}

// A minimised window cannot shrink below its title: it closes, and the
// window above it gives the rest.
TEST(App, MinimisedWindowsDoNotShrink)
{
    SideWindowColumn column;
    column.windows.push_back(side_window(200, 50));
    column.windows.push_back(side_window(150, 50));
    SideWindow minimised = side_window(19, 50);
    minimised.saved_height = 120;
    column.windows.push_back(minimised);
    fit_side_windows(column, 330);
    EXPECT_EQ(heights(column), (std::vector<std::int32_t> { 200, 130 }));
}

} // namespace
} // namespace qm::client
