// The game screen's reads of the pointer's record, in a unit of their own
// that compiles with the frame building: they are the screen's only
// functions that need the whole record, so the screen's own sources and
// its copy do not include pointer_state.h and do not rebuild when it
// changes. The box that holds the record is compiled here too (types/boxed.h).

#include "client/screen/game_screen.h"

#include "client/ui/pointer_state.h"

template class qm::Boxed<qm::client::PointerState>;

namespace qm::client {

PanelScene panel_scene(const GameScreen& screen)
{
    PanelScene scene {
        .panels = screen.panels,
        .world = screen.world,
        .combat = screen.combat,
        .options = screen.settings.options,
        .effects = screen.effects,
        .automap = screen.automap,
        .automap_view = screen.automap_view,
        .recordings = screen.recordings,
        .grab = screen.pointer->grab,
        .hovered = screen.pointer->hovered,
        .now = held_clock_ms(screen),
        .live_now = clock_ms(screen),
    };
    if (const std::optional<WindowDrag>& drag = screen.pointer->window_drag) {
        scene.moved_window = SideWindowId { SideWindowKind(drag->kind), drag->container_id };
        scene.moved_window_top = drag->top_offset;
    }
    return scene;
}

DialogScene dialog_scene(const GameScreen& screen)
{
    return DialogScene {
        .options = screen.settings.options,
        .walking_keys = screen.key_map.has_value(),
        .graphics = screen.graphics,
        .console = screen.console,
        .recordings = screen.recordings,
        .login = screen.login,
        .world = screen.world,
        .panels = screen.panels,
        .grab = screen.pointer->grab,
        .hovered = screen.pointer->hovered,
        .ui_width = screen.ui_area.width,
        .now = clock_ms(screen),
    };
}

DialogPointer dialog_pointer(GameScreen& screen)
{
    PointerState& pointer = *screen.pointer;
    return DialogPointer { pointer.grab, pointer.grab_offset, pointer.hovered, pointer.last_press, pointer.modifiers };
}

const std::optional<UiElement>& pressed_element(const GameScreen& screen)
{
    return screen.pointer->grab;
}

const std::optional<UiElement>& hovered_element(const GameScreen& screen)
{
    return screen.pointer->hovered;
}

} // namespace qm::client
