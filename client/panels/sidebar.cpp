/*
 * Draws the sidebar's top panel and the window column under it, and answers where its buttons,
 * slots and status icons lie. All positions are kept relative to the sidebar's top left corner,
 * and one set of button tables feeds both draw_sidebar and append_sidebar_regions, so a button is
 * clicked where it is drawn. The inventory's minimised flag picks one of two layouts throughout.
 * Drawing runs from background to foreground, and the column comes last, because the height it
 * reports decides how much empty area is left to fill. Status icons are built by one function for
 * both drawing and tooltips, which keeps their order the same.
 */
#include "client/panels/sidebar.h"

#include "client-state/state.h"
#include "client/panels/icons.h"
#include "client/panels/minimap.h"
#include "client/panels/recording_controls.h"
#include "client/panels/side_windows.h"
#include "client/screen/panel_state.h"
#include "client/ui/skin_frame.h"
#include "client/ui/skin_names.h"
#include "client/view/world_effects.h"
#include "render/assets.h"


namespace qm::client {

namespace {

// Labels: the font list's font 2; values: its font 3.
constexpr uint8_t label_font_number = 3;
constexpr uint8_t value_font_number = 4;
constexpr render::Color label_colour { 255, 255, 255 };
constexpr render::Color value_colour { 176, 176, 176 };

// One row of the button tables: a place and a look for each of the two layouts. Rectangles count
// from the sidebar's top left corner, not from the screen's.
struct Button {
    UiElement element;
    render::Rect maximised;
    render::Rect minimised;
    // The piece numbered one higher must be the pressed or active picture, because draw_button
    // adds 1 to get it.
    uint64_t piece = 0;           // At rest, maximised.
    uint64_t minimised_piece = 0; // At rest, minimised (0: the same).
    std::string_view label;       // Maximised.
    // Unlike the piece, an empty text here does not fall back to the maximised one: the small Help
    // and Options buttons show their own piece and no text.
    std::string_view minimised_label;

    const render::Rect& rect(bool is_minimised) const { return is_minimised ? minimised : maximised; }
};

// Both rectangles are equal in each row because these buttons sit above the part of the panel that
// changes when the inventory is minimised.
const std::array<Button, 5> automap_buttons { {
    { element::AutomapButton { 0 }, { 126, 52, 20, 20 }, { 126, 52, 20, 20 }, 68, 0, {}, {} },
    { element::AutomapButton { 1 }, { 126, 73, 20, 20 }, { 126, 73, 20, 20 }, 66, 0, {}, {} },
    { element::AutomapButton { 2 }, { 149, 52, 20, 20 }, { 149, 52, 20, 20 }, 70, 0, {}, {} },
    { element::AutomapButton { 3 }, { 149, 73, 20, 20 }, { 149, 73, 20, 20 }, 72, 0, {}, {} },
    { element::AutomapButton { 4 }, { 126, 94, 43, 20 }, { 126, 94, 43, 20 }, 12, 0, "Centre", "Centre" },
} };

// Help, Options, Stop, the fight modes, the chase modes and the secure
// mode, in drawing order.
const std::array<Button, 9> command_buttons { {
    { element::HelpButton {}, { 126, 278, 43, 20 }, { 148, 177, 20, 20 }, 12, 117, "Help", {} },
    { element::OptionsButton {}, { 126, 256, 43, 20 }, { 126, 177, 20, 20 }, 12, 115, "Options", {} },
    { element::StopButton {}, { 126, 232, 43, 20 }, { 126, 155, 43, 20 }, 12, 0, "Stop", "Stop" },
    { element::FightModeButton { FightMode::Offensive }, { 126, 170, 20, 20 }, { 58, 155, 20, 20 }, 103, 0, {}, {} },
    { element::FightModeButton { FightMode::Balanced }, { 126, 190, 20, 20 }, { 78, 155, 20, 20 }, 105, 0, {}, {} },
    { element::FightModeButton { FightMode::Defensive }, { 126, 210, 20, 20 }, { 98, 155, 20, 20 }, 107, 0, {}, {} },
    { element::ChaseModeButton { ChaseMode::Stand }, { 149, 170, 20, 20 }, { 58, 177, 20, 20 }, 109, 0, {}, {} },
    { element::ChaseModeButton { ChaseMode::Chase }, { 149, 190, 20, 20 }, { 78, 177, 20, 20 }, 111, 0, {}, {} },
    { element::SecureModeButton {}, { 149, 210, 20, 20 }, { 98, 177, 20, 20 }, 113, 0, {}, {} },
} };

// Logout and the three side-window toggles, in drawing order.
const std::array<Button, 4> strip_buttons { {
    { element::LogoutButton {}, { 126, 324, 43, 20 }, { 126, 218, 43, 20 }, 12, 0, "Logout", "Logout" },
    { element::SideWindowToggle { { SideWindowKind::Vip, 0 } }, { 84, 324, 34, 20 }, { 84, 218, 34, 20 }, 14, 0,
        "VIP", "VIP" },
    { element::SideWindowToggle { { SideWindowKind::Battle, 0 } }, { 47, 324, 34, 20 }, { 47, 218, 34, 20 }, 14, 0,
        "Battle", "Battle" },
    { element::SideWindowToggle { { SideWindowKind::Skills, 0 } }, { 10, 324, 34, 20 }, { 10, 218, 34, 20 }, 14, 0,
        "Skills", "Skills" },
} };

constexpr render::Rect inventory_toggle { 10, 155, 12, 12 };
constexpr render::Rect compass_rect { 126, 7, 43, 43 };

// The table index is the slot number less one, so the order of the rows is part of the meaning and
// must not change.
struct InventorySlot {
    int32_t x = 0;         // From the inventory box's origin (10, 155).
    int32_t y = 0;
    // Drawn over the slot's background when the slot holds no item.
    uint64_t empty_piece = 0;
};

// Slots 1 to 10: head, neck, container, body, left hand, right hand, legs,
// feet, fingers, belt.
constexpr std::array<InventorySlot, 10> inventory_slots { {
    { 37, 0, 88 },
    { 0, 14, 89 },
    { 74, 14, 90 },
    { 37, 37, 91 },
    { 74, 51, 93 },
    { 0, 51, 92 },
    { 37, 74, 94 },
    { 37, 111, 95 },
    { 0, 88, 96 },
    { 74, 88, 97 },
} };

// draw_middle_block repeats this origin as the plain numbers 10 and 155, so a move of the
// inventory has to be made in both places.
constexpr int32_t inventory_x = 10;
constexpr int32_t inventory_y = 155;
constexpr int32_t inventory_slot_size = 35;

// Fills the rectangle by repeating the piece; phase_y shifts the pattern vertically, which only
// draw_free_area uses.
void tile(render::Painter& painter, uint64_t piece, int32_t x, int32_t y, int32_t w, int32_t h, int32_t phase_y = 0)
{
    render::push_skin_piece_tiled(painter, piece, x, y, w, h, 0, phase_y);
}

void piece_at(render::Painter& painter, uint64_t piece, int32_t x, int32_t y)
{
    const PiecePlacement placement { piece, 0, 0, 0, 0, 0, 0 };
    render::push_skin_pieces(painter, { &placement, 1 }, x, y);
}

// Centres the text in both directions. With a 20 pixel high button and a font 10 tall, the text
// starts 5 pixels down; a shift of 1 moves it right and down together, so it follows a pressed
// button.
void draw_label(render::Painter& painter, std::string_view label, const render::Rect& rect, int32_t shift)
{
    if (label.empty() || !painter.assets)
        return;
    const render::Font& font = render::font_by_number(*painter.assets, label_font_number);
    render::push_text(painter, font, label, rect.x + rect.w / 2 + shift, rect.y + (rect.h - font.tallest) / 2 + shift,
        label_colour, render::TextAlign::Centre);
}

// Whether the button shows its second piece, and whether its label moves.
struct ButtonLook {
    bool second_piece = false;
    bool label_moved = false;
};

// Mode buttons show their second piece while held and also while their mode is the current one,
// and their look never moves a label. A window toggle stays down, label included, as long as a
// window of its kind is open. Other buttons change only while held.
ButtonLook button_look(const PanelScene& scene, const UiElement& element)
{
    const bool held = looks_pressed(scene.grab, scene.hovered, element);
    if (const auto* fight = std::get_if<element::FightModeButton>(&element))
        return { held || scene.combat.fight_mode == fight->mode, false };
    if (const auto* chase = std::get_if<element::ChaseModeButton>(&element))
        return { held || scene.combat.chase == chase->mode, false };
    // The second piece stands for secure mode being off, not on.
    if (std::holds_alternative<element::SecureModeButton>(element))
        return { held || scene.combat.secure == SecureMode::Off, false };
    if (const auto* toggle = std::get_if<element::SideWindowToggle>(&element)) {
        const bool open = has_side_window_kind(scene.panels.side_windows, toggle->window.kind);
        return { open || held, open || held };
    }
    return { held, held };
}

// Picks the piece for the layout first and then adds 1 for the second look: the minimised Help
// button at rest is 117 and held is 118, while the maximised one is 12 and 13.
void draw_button(render::Painter& painter, const PanelScene& scene, const Button& button, bool minimised, int32_t x,
    int32_t y)
{
    const render::Rect& place = button.rect(minimised);
    const render::Rect rect { x + place.x, y + place.y, place.w, place.h };
    const ButtonLook look = button_look(scene, button.element);
    const uint64_t piece = minimised && button.minimised_piece ? button.minimised_piece : button.piece;
    tile(painter, piece + (look.second_piece ? 1 : 0), rect.x, rect.y, rect.w, rect.h);
    draw_label(painter, minimised ? button.minimised_label : button.label, rect, look.label_moved ? 1 : 0);
}

// The status icons in their order, up to nine.
struct StatusIcons {
    // Nine is exactly the most that status_icons can push: eight from the bits and one skull. push
    // does not check the bound, so a further icon needs a larger array.
    std::array<uint64_t, 9> pieces {};
    size_t count = 0;

    void push(uint64_t piece) { pieces[count++] = piece; }
};

// The order of the pushes is the order on screen from left to right, and it differs from the order
// of the bits. Icons close up without gaps, so an icon's position depends on which others are
// present.
StatusIcons status_icons(const PanelScene& scene)
{
    const uint8_t bits = scene.world.icons;
    StatusIcons icons;
    const auto bit = [&](int n) { return (bits >> n) & 1; };
    if (bit(0))
        icons.push(228);
    if (bit(1))
        icons.push(229);
    if (bit(4))
        icons.push(232);
    if (bit(5))
        icons.push(233);
    if (scene.world.player_id) {
        const uint32_t id = *scene.world.player_id;
        // A value from creature_square wins over the creature's stored skull, even when it is
        // outside 1 to 4 and so yields no icon. The stored skull is read only when there is no
        // such value.
        uint8_t skull = 0;
        if (const auto recent = creature_square(scene.effects, id, scene.now))
            skull = *recent;
        else if (const auto creature = scene.world.creatures.find(id); creature != scene.world.creatures.end())
            skull = creature->second.skull;
        // Values 1 to 4 give pieces 236 to 239; a skull of 3 gives 238. Zero has to be kept out,
        // since 235 is the icon of bit 7.
        if (skull >= 1 && skull <= 4)
            icons.push(235 + uint64_t(skull));
    }
    if (bit(7))
        icons.push(235);
    if (bit(3))
        icons.push(231);
    if (bit(2))
        icons.push(230);
    if (bit(6))
        icons.push(234);
    return icons;
}

// The background covers rows 119 to 150, ending where draw_middle_block begins. The empty bars go
// down before the filled parts, which are laid over them from the left.
void draw_vitals(render::Painter& painter, const PanelScene& scene, int32_t x, int32_t y)
{
    const auto& stats = scene.world.stats;
    tile(painter, 7, x + 2, y + 119, 172, 32);
    piece_at(painter, 119, x + 11, y + 124);
    piece_at(painter, 122, x + 11, y + 137);
    tile(painter, 120, x + 28, y + 123, 90, 11);
    tile(painter, 123, x + 28, y + 136, 90, 11);
    if (painter.assets) {
        const render::Font& font = render::font_by_number(*painter.assets, value_font_number);
        render::push_text(painter, font, decimal_text(stats.health).view(), x + 129, y + 124, value_colour,
            render::TextAlign::Left);
        render::push_text(painter, font, decimal_text(stats.mana).view(), x + 129, y + 137, value_colour,
            render::TextAlign::Left);
    }
    // Scales to the 90 pixel bar, rounding down: 50 of 200 gives 22, and 1 of 100 gives 0. The
    // comparison comes first so that a maximum of 0 gives a full bar instead of a division by
    // zero.
    const auto bar = [](uint32_t value, uint32_t maximum) {
        return value >= maximum ? 90 : int32_t(value * 90 / maximum);
    };
    const int32_t health = bar(stats.health, stats.max_health);
    const int32_t mana = bar(stats.mana, stats.max_mana);
    if (health > 0)
        tile(painter, 121, x + 28, y + 123, health, 11);
    if (mana > 0)
        tile(painter, 124, x + 28, y + 136, mana, 11);
}

// Both x values are centres, not left edges, and each number sits 9 pixels under its label.
// Separate tops let the minimised layout stack Cap above Soul in one column, while the maximised
// one sets them side by side.
void draw_cap_and_soul(render::Painter& painter, const PanelScene& scene, int32_t soul_x, int32_t cap_x, int32_t top,
    int32_t cap_top)
{
    if (!painter.assets)
        return;
    const render::Font& label = render::font_by_number(*painter.assets, label_font_number);
    const render::Font& value = render::font_by_number(*painter.assets, value_font_number);
    const auto& stats = scene.world.stats;
    render::push_text(painter, label, "Soul:", soul_x, top, label_colour, render::TextAlign::Centre);
    render::push_text(painter, value, decimal_text(stats.soul).view(), soul_x, top + 9, value_colour,
        render::TextAlign::Centre);
    render::push_text(painter, label, "Cap:", cap_x, cap_top, label_colour, render::TextAlign::Centre);
    render::push_text(painter, value, decimal_text(stats.capacity).view(), cap_x, cap_top + 9, value_colour,
        render::TextAlign::Centre);
}

// The step of 10 pixels must match the one in status_icon_tooltip, or the texts would belong to
// the wrong icons.
void draw_status_icons(render::Painter& painter, const PanelScene& scene, int32_t left, int32_t top)
{
    const StatusIcons icons = status_icons(scene);
    for (size_t k = 0; k < icons.count; ++k)
        piece_at(painter, icons.pieces[k], left + 10 * int32_t(k), top);
}

void draw_middle_block(render::Painter& painter, const PanelScene& scene, uint32_t clock, int32_t x, int32_t y)
{
    if (scene.panels.inventory_minimised) {
        // The 64 rows from 151 end at 215, where the button strip starts: the panel's 243 less 28.
        // The maximised background does the same with 170 rows, 151 to 321, which is 349 less 28.
        tile(painter, 7, x + 2, y + 151, 172, 64);
        tile(painter, 99, x + 24, y + 155, 32, 42);
        tile(painter, 100, x + 24, y + 199, 94, 13);
        tile(painter, 101, x + 117, y + 199, 1, 13);
        draw_status_icons(painter, scene, x + 26, y + 201);
        draw_cap_and_soul(painter, scene, x + 41, x + 41, y + 178, y + 157);
        return;
    }
    tile(painter, 7, x + 2, y + 151, 172, 170);
    tile(painter, 98, x + 84, y + 279, 34, 21);
    tile(painter, 98, x + 10, y + 279, 34, 21);
    tile(painter, 100, x + 10, y + 302, 108, 13);
    draw_status_icons(painter, scene, x + 12, y + 304);
    draw_cap_and_soul(painter, scene, x + 27, x + 101, y + 281, y + 281);
    for (size_t s = 0; s < inventory_slots.size(); ++s) {
        const InventorySlot& slot = inventory_slots[s];
        const int32_t px = x + 10 + slot.x;
        const int32_t py = y + 155 + slot.y;
        piece_at(painter, 102, px, py);
        // The world's inventory is indexed by slot number from 1, the table from 0. An entry that
        // is not an item, or has item type 0, shows the slot's empty picture.
        const auto* item = std::get_if<protocol::ItemThing>(&scene.world.inventory[s + 1]);
        if (item && item->item_id != 0)
            draw_item(painter, item->item_id, item->data, clock, px + 1, py + 1, 32, {}, { px + 1, py + 1, 32, 32 });
        else
            piece_at(painter, slot.empty_piece, px + 1, py + 1);
    }
}

// Frames what the windows leave of the column: two rows of top edge, two of bottom edge, then the
// middle. The edges are served first when space is short, so 3 free rows give a top edge of 2, a
// bottom edge of 1 and no middle. Nothing is drawn when the windows use all the room or the room
// is negative.
void draw_free_area(render::Painter& painter, int32_t x, int32_t top, int32_t used, int32_t room)
{
    const int32_t free = room - used;
    if (free > 0) {
        const int32_t t = std::min(2, free);
        tile(painter, 26, x, top + used, 2, t);
        tile(painter, 32, x + 2, top + used, 172, t);
        tile(painter, 27, x + 174, top + used, 2, t);
    }
    if (free > 2) {
        const int32_t b = std::min(2, free - 2);
        tile(painter, 28, x, top + room - b, 2, b);
        tile(painter, 33, x + 2, top + room - b, 172, b);
        tile(painter, 29, x + 174, top + room - b, 2, b);
    }
    if (free > 4) {
        tile(painter, 30, x, top + used + 2, 2, free - 4);
        // The texture's phase follows the used height, wrapped at 96: a height of 200 gives 8. The
        // second modulo keeps the phase from going negative, as % keeps the sign of its left side
        // in C++.
        tile(painter, 7, x + 2, top + used + 2, 172, free - 4, ((used % 96) + 96) % 96);
        tile(painter, 31, x + 174, top + used + 2, 2, free - 4);
    }
}

} // namespace

// Slots count from 1, and a number outside 1 to 10 gives an empty rectangle. Slot 4 gives 10 + 37
// and 155 + 37, so a box at 47, 192. The box belongs to the maximised layout; the caller has to
// know whether the inventory is shown.
render::Rect inventory_slot_box(uint8_t slot)
{
    if (slot < 1 || slot > inventory_slots.size())
        return {};
    const InventorySlot& place = inventory_slots[slot - 1];
    return { inventory_x + place.x, inventory_y + place.y, inventory_slot_size, inventory_slot_size };
}

// The difference of 106 pixels is also how far the strip buttons move up, from 324 to 218. These
// heights and the button tables have to change together.
int32_t sidebar_top_panel_height(bool inventory_minimised)
{
    return inventory_minimised ? 243 : 349;
}

// Shares its row and its height of 13 with the status icon box, to the right of it in both
// layouts.
render::Rect rec_button_rect(bool inventory_minimised)
{
    return inventory_minimised ? render::Rect { 126, 199, 43, 13 } : render::Rect { 126, 302, 43, 13 };
}

// Later steps paint over earlier ones, so each background must precede what lies on it. The height
// is that of the whole sidebar; what remains below the top panel is the column's room.
void draw_sidebar(render::Painter& painter, const PanelScene& scene, uint32_t clock, int32_t x, int32_t y,
    int32_t height)
{
    const bool minimised = scene.panels.inventory_minimised;
    const int32_t panel = sidebar_top_panel_height(minimised);
    render::push_skin_pieces(painter, frame_placements(sidebar_width_pixels, panel, sidebar_frame), x, y);
    tile(painter, 7, x + 2, y + 2, 172, 117);
    // Four one-pixel lines form a 108 pixel square at 10, 6; the map starts one pixel inside it,
    // at 11, 7.
    tile(painter, 9, x + 10, y + 6, 108, 1);
    tile(painter, 11, x + 10, y + 6, 1, 108);
    tile(painter, 10, x + 117, y + 6, 1, 108);
    tile(painter, 8, x + 10, y + 113, 108, 1);
    piece_at(painter, 65, x + compass_rect.x, y + compass_rect.y);
    for (const Button& button : automap_buttons)
        draw_button(painter, scene, button, minimised, x, y);
    if (scene.world.player_position) {
        // A copy of the painter carries the narrower clip, so the limit to the map's square ends
        // with this block. The clip is given with the painter's origin added, while the drawing
        // call takes coordinates without it.
        render::Painter map = painter;
        map.clip = render::intersect(painter.clip,
            { x + 11 + painter.origin.x, y + 7 + painter.origin.y, minimap_size, minimap_size });
        draw_minimap(map, scene.automap, scene.automap_view, scene.world.player_position, x + 11, y + 7);
    }
    draw_vitals(painter, scene, x, y);
    draw_middle_block(painter, scene, clock, x, y);
    for (const Button& button : command_buttons)
        draw_button(painter, scene, button, minimised, x, y);
    const auto& controls = scene.recordings.controls;
    // The button is left out while a recording plays, and also when there are no controls at all,
    // which is tested before they are read.
    if (controls && controls->mode != RecordingMode::Playing) {
        const render::Rect rec = rec_button_rect(minimised);
        draw_rec_button(painter, scene, { x + rec.x, y + rec.y, rec.w, rec.h });
    }
    const bool toggle_held = looks_pressed(scene.grab, scene.hovered, element::InventoryToggle {});
    piece_at(painter, (minimised ? skin::maximise_button : skin::minimise_button) + (toggle_held ? 1 : 0), x + inventory_toggle.x,
        y + inventory_toggle.y);
    // Covers the last 28 rows above the panel's end except the two of the bottom frame, and has to
    // come before the strip buttons that stand on it.
    tile(painter, skin::panel, x + 2, y + panel - 28, 172, 26);
    for (const Button& button : strip_buttons)
        draw_button(painter, scene, button, minimised, x, y);

    const int32_t column_top = y + panel;
    // The used height is known only once the windows are drawn, so the free area below them has to
    // follow.
    const int32_t used = draw_side_window_column(painter, scene, x, column_top, clock);
    draw_free_area(painter, x, column_top, used, height - panel);
}

// Adds the x and y of the sidebar to the tables' places, using the same layout choice as the
// drawing. Inventory slots, the map, the recording button and the column's windows get no region
// here.
void append_sidebar_regions(std::vector<HitRegion>& regions, const PanelState& panels, int32_t x, int32_t y)
{
    const bool minimised = panels.inventory_minimised;
    const auto add = [&](const Button& button) {
        const render::Rect& rect = button.rect(minimised);
        regions.push_back({ { x + rect.x, y + rect.y, rect.w, rect.h }, button.element });
    };
    for (const Button& button : strip_buttons)
        add(button);
    for (const Button& button : command_buttons)
        add(button);
    for (const Button& button : automap_buttons)
        add(button);
    regions.push_back({ { x + inventory_toggle.x, y + inventory_toggle.y, inventory_toggle.w, inventory_toggle.h },
        element::InventoryToggle {} });
    regions.push_back(
        { { x + compass_rect.x, y + compass_rect.y, compass_rect.w, compass_rect.h }, element::CompassButton {} });
}

// Returns the piece number of the icon under the point, ready for status_icon_text. The box is the
// one draw_middle_block paints behind the icons, and the icons begin 2 pixels inside it.
std::optional<uint64_t> status_icon_tooltip(const PanelScene& scene, int32_t x, int32_t y, int32_t px, int32_t py)
{
    const int32_t left = x + (scene.panels.inventory_minimised ? 24 : 10);
    const int32_t top = y + (scene.panels.inventory_minimised ? 199 : 302);
    if (px < left || px >= x + 118 || py < top || py >= top + 13)
        return std::nullopt;
    const int32_t v = px - (left + 2);
    const int32_t w = py - (top + 2);
    if (w < 0 || w > 10)
        return std::nullopt;
    const StatusIcons icons = status_icons(scene);
    // With the maximised sidebar at 0, 0, a point at 25, 310 gives v = 13 and so the second icon.
    // Neighbours share their border pixel: v = 10 fits both the first and the second, and the
    // first one wins.
    for (size_t k = 0; k < icons.count; ++k)
        if (10 * int32_t(k) <= v && v <= 10 * int32_t(k) + 10)
            return icons.pieces[k];
    return std::nullopt;
}

// The pieces are those status_icons pushes, so a new icon needs a case here as well. The views
// point at string literals and stay valid; an unknown piece gives an empty text.
std::string_view status_icon_text(uint64_t piece)
{
    switch (piece) {
    case 228:
        return "You are poisoned";
    case 229:
        return "You are on fire";
    case 230:
        return "You are struck by magical energy";
    case 231:
        return "You are drunk";
    case 232:
        return "You are protected by a magic shield";
    case 233:
        return "You are paralysed";
    case 234:
        return "You are hasted";
    case 235:
        return "You may not logout during a fight";
    case 236:
        return "You may be attacked by other players";
    case 237:
        return "You are a member of a party";
    case 238:
        return "You have attacked an unmarked player";
    case 239:
        return "You have killed too many unmarked players";
    default:
        return {};
    }
}

} // namespace qm::client
