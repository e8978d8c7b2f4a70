#include "client/console/console_layout.h"

#include "client/console/console.h"

#include <algorithm>

namespace qm::client {

render::Rect console_text_rect(const render::Rect& console)
{
    return { console.x + 9, console.y + 26, console.w - 30, console.h - 53 };
}

ConsoleScrollbarPlace console_scrollbar_place(const render::Rect& console)
{
    return { console.x + console.w - 19, console.y + 24, std::max(38, console.h - 49) };
}

render::Rect console_input_rect(const render::Rect& console)
{
    return { console.x + 23, console.y + console.h - 20, console.w - 27, 16 };
}

ConsoleLayout layout_console(const render::Assets&, const Console&, const render::Rect& text_rect)
{
    // FIXME: wrap the current channel's lines (font 3, 14-pixel lines).
    ConsoleLayout layout;
    const int32_t fitting = std::max(text_rect.h, 0) / 14;
    layout.range = { fitting, 0, 0, fitting };
    return layout;
}

void draw_console(render::Painter&, const Console&, const ConsoleLayout&, const render::Rect&)
{
    // FIXME: the lines with their colours, indents and selection.
}

ConsoleButtons console_regions(const Console& console, const render::Rect& area)
{
    const int32_t x = area.x;
    const int32_t y = area.y;
    const int32_t w = area.w;
    const int32_t h = area.h;
    ConsoleButtons buttons;
    const auto add = [&](UiElement element, render::Rect rect, uint64_t piece, uint64_t pressed) {
        buttons.items[buttons.count++] = { element, rect, piece, pressed };
    };
    if (std::holds_alternative<channel_kind::Default>(current_channel(console).kind)) {
        // The volume pieces show the talk mode the next line will use.
        static constexpr std::array<std::array<uint64_t, 2>, 3> volume_pieces { { { 197, 198 }, { 201, 202 }, { 199, 200 } } };
        const auto& pieces = volume_pieces[console.volume_step % 3];
        add(element::VolumeButton {}, { x + 5, y + h - 20, 16, 16 }, pieces[0], pieces[1]);
    } else {
        add(element::CloseChannelButton {}, { x + w - 64, y, 16, 16 }, 188, 189);
        add(element::ServerMessagesButton {}, { x + w - 48, y, 16, 16 }, 190, 191);
    }
    add(element::IgnoreButton {}, { x + w - 16, y, 16, 16 }, 192, 194);
    add(element::NewChannelButton {}, { x + w - 32, y, 16, 16 }, 195, 196);
    if (!console.hidden_left.empty())
        add(element::TabsLeftButton {}, { x, y, 18, 18 }, 203, 204);
    if (!console.hidden_right.empty())
        add(element::TabsRightButton {}, { x + w - 82, y, 18, 18 }, 205, 206);
    return buttons;
}

int32_t console_tab_offset(const Console& console, size_t index)
{
    if (console.tab_drag.active && index < console.visible.size() && console.visible[index] == console.tab_drag.tab_id)
        return console.tab_drag.x_offset;
    return int32_t(index) * console_tab_width;
}

std::vector<ConsoleTabRect> console_tab_rects(const Console& console, const render::Rect& area)
{
    std::vector<ConsoleTabRect> tabs;
    tabs.reserve(console.visible.size());
    for (size_t i = 0; i < console.visible.size(); ++i)
        tabs.push_back({ { area.x + 18 + console_tab_offset(console, i), area.y, console_tab_width, console_tab_height },
            console.visible[i] });
    return tabs;
}

} // namespace qm::client
