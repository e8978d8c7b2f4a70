#include "client/view/map_painter.h"

namespace qm::client {

render::Size sprite_test_size(const MapPainter& map)
{
    if (map.state.drawing == MapDrawing::Off)
        return {};
    if (map.state.size == MapSize::Custom)
        return map.painter.list->size;
    return { render::map_width, render::map_height };
}

void push_map_sprite(MapPainter& map, uint16_t sprite_id, int32_t x, int32_t y)
{
    if (sprite_id == 0)
        return;
    const render::Size area = sprite_test_size(map);
    if (x + 32 <= 0 || y + 32 <= 0 || x >= area.width || y >= area.height)
        return;
    map.painter.list->commands.push_back(
        { render::command::Sprite { sprite_id, x, y }, render::Rect { 0, 0, area.width, area.height } });
}

} // namespace qm::client
