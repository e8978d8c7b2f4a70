/*
 * Builds the contents of five small entry dialogs and holds what happens when one of them is
 * confirmed. A content function turns the dialog's state into widgets with fixed positions; later
 * an action from the table takes the laid-out widgets, reads the typed or chosen values back out
 * of them, and queues a command or step or changes local data before it closes the dialog. The two
 * halves are joined only by widget type and order, since the actions take the first slider, text
 * input, text area or check box they find. A widget of the same type put in front of an existing
 * one would therefore change what an action reads.
 */
#include "client/dialogs/entry_dialogs.h"

#include "client/automap/automap.h"
#include "client/dialogs/dialog_actions.h"
#include "client/panels/battle.h"
#include "client/net/outbox.h"
#include "client/screen/panel_state.h"
#include "client/ui/skin_names.h"
#include "render/font.h"

#include <algorithm>
#include <array>

namespace qm::client {

namespace {

// The add and invite actions send the text as they find it, so this limit on the input is the only
// bound on a name's length here.
constexpr uint64_t typed_name_max_length = 29;
constexpr uint64_t mark_text_max_length = 100;

// Shared by the VIP and channel dialogs, which differ only in title, width and buttons. The dialog
// is passed just so that `dialog_buttons` can pick the buttons. The height of 31 is the bottom
// edge of the input, 15 + 16.
DialogContent name_entry(std::string title, int32_t width, const Dialog& dialog)
{
    DialogContent content;
    content.title = std::move(title);
    push_widget(content.widgets, widget::Label { "Please enter a character name:", { 0, 0, width, 14 } });
    // This has to stay the first text input of the dialog, because `add_vip` and
    // `invite_or_exclude` read the name from there.
    push_widget(content.widgets, focused_text_input({ 0, 15, width, 16 }, typed_name_max_length));
    content.width = width;
    content.height = 31;
    content.buttons = dialog_buttons(dialog);
    return content;
}

// The value of the first selected icon button; 0 when none is.
uint8_t chosen_icon(const std::vector<DialogWidget>& widgets)
{
    for (const DialogWidget& widget : widgets)
        if (const auto* icon = std::get_if<widget::IconButton>(&widget); icon && icon->selected)
            return icon->value;
    // 0 is also the value of the first icon button, so a caller cannot tell "none selected" from
    // "first one selected".
    return 0;
}

// Gives no value when there is no slider, which keeps that case apart from a slider standing at 0.
std::optional<int32_t> first_slider_value(const std::vector<DialogWidget>& widgets)
{
    for (const DialogWidget& widget : widgets)
        if (const auto* slider = std::get_if<widget::Slider>(&widget))
            return slider->range.current;
    return std::nullopt;
}

void move_counted_things(ActionContext& c)
{
    const auto& move = std::get<dialog::MoveCount>(c.dialog);
    // A missing slider counts as 0 and so moves nothing.
    const int32_t count = first_slider_value(c.layout.widgets).value_or(0);
    // The step carries the count in 8 bits, so it is capped before the cast: 300 becomes 255,
    // where a bare cast would make it 44. The move is only queued here, as a step for later.
    if (count > 0)
        c.parts.steps.emplace_back(std::in_place_type<screen_step::MoveThing>, move.from, move.item_type, move.stack_pos,
            move.to, uint8_t(std::min(count, 255)));
    close_dialog(c.parts);
}

// Both a missing input and an empty name skip the command, yet the dialog closes either way. A
// name of nothing but spaces is not empty and is sent.
void add_vip(ActionContext& c)
{
    if (const auto name = first_text_input(c.layout.widgets); name && !name->empty())
        push_command(c.parts.outbox, protocol::client::AddVip { *name });
    close_dialog(c.parts);
}

// One action serves both modes of the dialog, since the table has a single row for them.
void invite_or_exclude(ActionContext& c)
{
    if (const auto name = first_text_input(c.layout.widgets); name && !name->empty()) {
        // Mode 0 invites and every other value excludes. `channel_member_content` picks its title
        // by the same test, so the two must change together or the title would announce the
        // opposite of what is sent.
        if (std::get<dialog::ChannelMember>(c.dialog).mode == 0)
            push_command(c.parts.outbox, protocol::client::InviteToChannel { *name });
        else
            push_command(c.parts.outbox, protocol::client::ExcludeFromChannel { *name });
    }
    close_dialog(c.parts);
}

// An edited mark replaces the marks on its field; a new one goes on the
// dialog's field.
void store_mark(ActionContext& c)
{
    const auto& edit = std::get<dialog::MarkEdit>(c.dialog);
    AutomapMark mark;
    // An empty description is accepted: the mark is then stored with its symbol alone.
    mark.text = first_text_input(c.layout.widgets).value_or("");
    mark.type = chosen_icon(c.layout.widgets);
    // The level comes from the dialog's position in both cases below, even when x and y are taken
    // from the edited mark.
    const int8_t level = edit.position.z;
    // A mark at 0, 0 counts as having no place of its own and is handled like a new one. One zero
    // coordinate alone does not: 0, 5 is still an edited mark.
    if (edit.mark && (edit.mark->x != 0 || edit.mark->y != 0)) {
        mark.x = edit.mark->x;
        mark.y = edit.mark->y;
        // Deletion goes by coordinates and level, which the new mark shares, so it has to come
        // before the new mark is added.
        delete_automap_mark(c.parts.automap, mark.x, mark.y, level);
    } else {
        // Marks are kept in automap coordinates, so the dialog's map position is converted. An
        // edited mark's x and y are in that form already and are copied as they are.
        mark.x = automap_x(edit.position);
        mark.y = automap_y(edit.position);
    }
    add_automap_mark(c.parts.automap, level, std::move(mark));
    close_dialog(c.parts);
}

// Writes the three values straight into the panel state, under the VIP's id, where
// `edit_vip_content` finds them the next time the dialog is built.
void store_vip_details(ActionContext& c)
{
    const std::vector<bool> boxes = check_box_states(c.layout.widgets);
    // The subscript creates the entry if the VIP had none, and otherwise the whole entry is
    // replaced. The values are given by position: symbol, note, then the login notice from the
    // first check box, which is false if there is no box.
    c.parts.panels.vip_details[std::get<dialog::EditVip>(c.dialog).vip_id] = VipDetails {
        chosen_icon(c.layout.widgets),
        first_text_area(c.layout.widgets).value_or(""),
        !boxes.empty() && boxes.front(),
    };
    close_dialog(c.parts);
}

// Ties a dialog kind and a button label to the action behind it. The kind matters for more than
// lookup: the actions call `std::get` for their own dialog type, which throws if the dialog holds
// another one.
constexpr std::array entry_rows {
    ActionRow { DialogKind::MoveCount, "Ok", move_counted_things },
    ActionRow { DialogKind::AddVip, "Add", add_vip },
    ActionRow { DialogKind::ChannelMember, "Add", invite_or_exclude },
    ActionRow { DialogKind::MarkEdit, "Ok", store_mark },
    ActionRow { DialogKind::EditVip, "Ok", store_vip_details },
};

} // namespace

// The sum is made in a wider type and cut back to 16 bits. An x of 0 gives 32640, 100 gives 32740
// and -1 gives 32639, so neighbouring fields stay neighbours across zero.
uint16_t automap_x(const Position& position)
{
    return uint16_t(uint16_t(position.x) + 0x7F80);
}

// Works like `automap_x` but with an offset of its own, so the two cannot be swapped: a y of 0
// gives 32256.
uint16_t automap_y(const Position& position)
{
    return uint16_t(uint16_t(position.y) + 0x7E00);
}

DialogContent move_count_content(const dialog::MoveCount& move)
{
    DialogContent content;
    content.title = "Move Objects";
    // The count shown follows the slider; the common stage sets it.
    push_widget(content.widgets, widget::ItemCountView { 0, 0, 32, move.item_type, move.count });
    push_widget(content.widgets, widget::Label { "Set the number of\nitems you want to move:", { 45, 2, 155, 28 } });
    // The slider starts at the full count, so confirming at once moves the whole stack.
    // `move_counted_things` reads the chosen number back from here.
    push_widget(content.widgets, widget::Slider { { 45, 32, 155, 12 }, { 1, move.count, move.count, 11 } });
    content.width = 200;
    content.height = 44;
    content.buttons = dialog_buttons(move);
    return content;
}

DialogContent add_vip_content()
{
    // An empty dialog value is enough, since `name_entry` uses it only to choose the buttons.
    return name_entry("Add to VIP list", 200, dialog::AddVip {});
}

DialogContent channel_member_content(const render::Font& font, const dialog::ChannelMember& member)
{
    std::string title = member.mode == 0 ? "Invite player to private chat channel" : "Exclude player from private chat channel";
    // The width is worked out in a statement of its own because the title is moved away in the
    // next one.
    const int32_t width = content_width_for_title(font, title, 225);
    return name_entry(std::move(title), width, member);
}

DialogContent mark_edit_content(const dialog::MarkEdit& edit, const DialogInput& input)
{
    // A symbol picked while the dialog is open wins over the stored one, and a new mark starts
    // with symbol 0. The stored type is capped rather than just cast: 256 would turn into 0 and
    // select the first symbol, whereas 255 matches no button.
    const uint8_t chosen = input.choice.value_or(edit.mark ? uint8_t(std::min<uint32_t>(edit.mark->type, 255)) : 0);
    DialogContent content;
    content.title = "Edit Mark";
    auto& w = content.widgets;
    push_widget(w, widget::Label { "Enter a short description:", { 0, 0, 250, 14 } });
    push_widget(w, focused_text_input({ 0, 15, 250, 16 }, mark_text_max_length, edit.mark ? edit.mark->text : ""));
    push_widget(w, widget::Label { "Select a type:", { 0, 46, 250, 14 } });
    // Lays the symbols out in rows of seven, 20 pixels apart. Symbol 8 is in column 1 of row 1, at
    // x 20 and y 81; that second row ends at 97, the height of the content. Each button carries
    // its number as its value, which `chosen_icon` returns when the mark is stored.
    for (uint8_t k = 0; k < mark_type_count; ++k)
        push_widget(w,
            widget::IconButton { widget::IconButtonIcon { skin::map_marks + k, 11 },
                { 20 * (k % 7), 61 + 20 * (k / 7), 16, 16 }, chosen == k, k });
    content.width = 250;
    content.height = 97;
    content.buttons = dialog_buttons(edit);
    return content;
}

DialogContent edit_vip_content(const dialog::EditVip& edit, const DialogInput& input, const state::WorldState& world,
    const PanelState& panels)
{
    // The name comes from the world state and the details from the panel state, and either may
    // lack this id. The dialog is still built then, with an empty name, or with an empty note and
    // the notice unticked.
    const auto vip = world.vips.find(edit.vip_id);
    const bool known = vip != world.vips.end();
    const auto stored = panels.vip_details.find(edit.vip_id);
    const bool has_details = stored != panels.vip_details.end();
    // As with marks, a symbol picked in the open dialog comes before the stored one, so rebuilding
    // the contents does not undo the choice.
    const uint8_t chosen = input.choice.value_or(vip_type(panels, world, edit.vip_id));

    DialogContent content;
    content.title = "Change player in VIP list";
    auto& w = content.widgets;
    push_widget(w, widget::Label { known ? vip->second.name : "", { 0, 0, 250, 14 } });
    push_widget(w, widget::Separator { 0, 15, 250 });
    push_widget(w, widget::Label { "Select a type:", { 0, 32, 250, 14 } });
    for (uint8_t k = 0; k < vip_type_count; ++k) {
        std::optional<widget::IconButtonIcon> icon;
        // Type 0 gets a button without a picture, but it can be chosen like the others and stands
        // for having no symbol.
        if (k > 0)
            icon = widget::IconButtonIcon { skin::vip_icons + k, 12 };
        push_widget(w, widget::IconButton { icon, { 20 * k, 47, 16, 16 }, chosen == k, k });
    }
    push_widget(w, widget::Label { "Enter a short description:", { 0, 76, 250, 14 } });
    widget::TextArea note;
    note.text = has_details ? stored->second.note : "";
    note.rect = { 0, 91, 250, 48 };
    note.editable = true;
    push_widget(w, std::move(note));
    // `store_vip_details` takes the first check box as the login notice, so this one must stay
    // ahead of others.
    push_widget(w, widget::CheckBox { "Notify at login", { 0, 152, 250, 22 }, has_details && stored->second.notify });
    content.width = 250;
    content.height = 174;
    content.buttons = dialog_buttons(edit);
    return content;
}

std::span<const ActionRow> entry_dialog_actions()
{
    // The table has static storage, so the returned span stays valid for the whole run of the
    // program.
    return entry_rows;
}

} // namespace qm::client
