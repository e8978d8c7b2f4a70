/*
 * Builds the outfit dialog's widgets from the open dialog's choice and carries out its buttons.
 * The body part and cycling buttons change that choice in place, for the next layout to show,
 * while "Ok" queues the look as a command and closes the dialog. Whether any list entry names
 * add-ons decides both the form laid out and how "Next" walks the list. Widget indices follow from
 * push order, so widgets common to both forms come first.
 */
#include "client/dialogs/outfit_dialog.h"

#include "client/net/outbox.h"
#include "client/ui/skin_names.h"

#include <algorithm>
#include <array>

namespace qm::client {

namespace {

constexpr int32_t content_width = 384;
// Both heights end with the notice, which is 28 high: 105 + 28 = 133 here, and 145 + 28 = 173 in
// the extended form.
constexpr int32_t plain_content_height = 133;
constexpr int32_t extended_content_height = 173;
// The button piece that looks held down: the chosen body part.

const dialog::OutfitOption* find_outfit(const std::vector<dialog::OutfitOption>& outfits, uint16_t outfit_type)
{
    // The result points into `outfits` and is good only until that list changes. Of several
    // entries with the same type, the first is taken.
    const auto found = std::ranges::find(outfits, outfit_type, &dialog::OutfitOption::outfit_type);
    return found == outfits.end() ? nullptr : &*found;
}

OutfitPreviewLook preview_of(const dialog::OutfitLook& look)
{
    return { look.outfit_type, look.colours, look.addons };
}

// The open dialog's outfit choice, which the buttons change in place.
dialog::OutfitChoice* open_outfit_choice(DialogState& dialogs)
{
    // Null when no dialog is open or the open one is of another kind, so callers check before they
    // write.
    return dialogs.open ? std::get_if<dialog::OutfitChoice>(&*dialogs.open) : nullptr;
}

void choose_body_part(ActionContext& c)
{
    // One function serves four buttons and finds the part from the pressed label. The order is
    // that of `look.colours`: "Legs" gives part 2, whose colour is `colours[2]`.
    constexpr std::array<std::string_view, 4> parts { "Head", "Body", "Legs", "Feet" };
    const auto part = std::ranges::find(parts, c.label);
    if (dialog::OutfitChoice* choice = open_outfit_choice(c.parts.dialogs); choice && part != parts.end())
        choice->part = size_t(part - parts.begin());
}

void change_outfit(ActionContext& c)
{
    dialog::OutfitChoice* choice = open_outfit_choice(c.parts.dialogs);
    if (choice == nullptr)
        return;
    dialog::OutfitLook& look = choice->look;
    look.outfit_type = c.label == "Prev" ? previous_outfit_type(look.outfit_type, choice->outfits)
                                         : next_outfit_type(look.outfit_type, choice->outfits);
    // Comes after the change of type, as the mask is that of the new outfit. Bits are only
    // removed: add-ons 3 with a mask of 1 become 1, and going back to the earlier outfit does not
    // bring the other one back.
    look.addons &= allowed_addons(c.assets.appearances.outfits, look.outfit_type, choice->outfits);
}

void send_outfit(ActionContext& c)
{
    // `look` refers into the dialog, so the command is built before the dialog is closed. The
    // colours go out as head, body, legs, feet.
    const dialog::OutfitLook& look = std::get<dialog::OutfitChoice>(c.dialog).look;
    push_command(c.parts.outbox,
        protocol::client::SetOutfit { { look.outfit_type, look.colours[0], look.colours[1], look.colours[2],
            look.colours[3], look.addons } });
    close_dialog(c.parts);
}

constexpr std::array outfit_rows {
    ActionRow { DialogKind::OutfitChoice, "Head", choose_body_part },
    ActionRow { DialogKind::OutfitChoice, "Body", choose_body_part },
    ActionRow { DialogKind::OutfitChoice, "Legs", choose_body_part },
    ActionRow { DialogKind::OutfitChoice, "Feet", choose_body_part },
    ActionRow { DialogKind::OutfitChoice, "Next", change_outfit },
    ActionRow { DialogKind::OutfitChoice, "Prev", change_outfit },
    ActionRow { DialogKind::OutfitChoice, "Ok", send_outfit },
};

} // namespace

bool outfit_list_has_addons(const std::vector<dialog::OutfitOption>& outfits)
{
    // Only the presence of the value counts: an entry that names add-ons of 0 still brings up the
    // extended form.
    return std::ranges::any_of(outfits, [](const dialog::OutfitOption& entry) { return entry.addons.has_value(); });
}

uint8_t allowed_addons(const std::vector<content::Appearance>& outfit_appearances, uint16_t outfit_type,
    const std::vector<dialog::OutfitOption>& outfits)
{
    const content::Appearance* appearance = content::find_appearance(outfit_appearances, outfit_type);
    if (appearance == nullptr)
        return 0;
    const dialog::OutfitOption* entry = find_outfit(outfits, outfit_type);
    const uint8_t offered = entry && entry->addons ? *entry->addons : 0;
    // The first layer is the outfit itself; each further one can show an
    // add-on, and two add-ons are all the dialog offers.
    const int32_t layers = std::max<int32_t>(appearance->layers, 1);
    // Counting at least one layer keeps the shift from being negative. One layer gives a mask of
    // 0, two give 1, three or more give 3; so an offer of 3 on an outfit with two layers leaves 1.
    const int32_t kept_bits = std::min(layers - 1, 2);
    return uint8_t(offered & ((1u << kept_bits) - 1));
}

uint16_t next_outfit_type(uint16_t current, const std::vector<dialog::OutfitOption>& outfits)
{
    if (outfit_list_has_addons(outfits)) {
        const auto found = std::ranges::find(outfits, current, &dialog::OutfitOption::outfit_type);
        // An unlisted type and the last entry both start over at the front. `front()` is valid
        // here, as a list that names add-ons has at least one entry.
        if (found == outfits.end() || found + 1 == outfits.end())
            return outfits.front().outfit_type;
        return (found + 1)->outfit_type;
    }
    // Without add-ons the list is read as a run of consecutive types from
    // its first entry, as older servers send it.
    const uint32_t first = outfits.empty() ? 0 : outfits.front().outfit_type;
    // The run ends at the first gap. Types 128, 129, 130, 134 make a run of 3, so 129 goes to 130
    // and 130 back to 128. The sums are 32 bits wide and do not wrap at 65535.
    uint32_t run = 1;
    while (run < outfits.size() && outfits[run].outfit_type == first + run)
        ++run;
    return current < first + run - 1 ? uint16_t(current + 1) : uint16_t(first);
}

uint16_t previous_outfit_type(uint16_t current, const std::vector<dialog::OutfitOption>& outfits)
{
    if (outfits.empty())
        return current;
    const auto found = std::ranges::find(outfits, current, &dialog::OutfitOption::outfit_type);
    if (found == outfits.end() || found == outfits.begin())
        return outfits.back().outfit_type;
    return (found - 1)->outfit_type;
}

DialogContent outfit_choice_content(const render::Font& font,
    const std::vector<content::Appearance>& outfit_appearances, const dialog::OutfitChoice& choice)
{
    const bool extended = outfit_list_has_addons(choice.outfits);
    const dialog::OutfitLook& look = choice.look;
    // Keeps `part` a valid index into the four colours, whatever the dialog holds.
    const size_t part = std::min<size_t>(choice.part, 3);

    DialogContent content;
    content.title = "Select Outfit";
    content.buttons = { "Cancel", "Ok" };
    content.width = content_width;
    content.height = extended ? extended_content_height : plain_content_height;

    auto& widgets = content.widgets;
    push_widget(widgets, widget::OutfitView { { 0, 0, 68, 68 }, preview_of(look) });
    push_widget(widgets,
        extended ? widget::Button { "Next", { 36, 72, 34, 20 }, skin::small_button }
                 : widget::Button { "Next", { 13, 72, 43, 20 }, skin::button });
    constexpr std::array<std::string_view, 4> part_labels { "Head", "Body", "Legs", "Feet" };
    for (size_t i = 0; i < part_labels.size(); ++i)
        push_widget(widgets,
            widget::Button { part_labels[i], { 81, int32_t(24 * i), 43, 20 },
                i == part ? skin::held(skin::button) : skin::button });
    push_widget(widgets, widget::ColourGrid { 137, 0, look.colours[part] });
    push_widget(widgets,
        fitted_label(font, "Choose an outfit and determine the colours of the various\nparts of your character's body",
            { 0, extended ? 145 : 105, 336, 28 }));
    // The plain form ends with widgets 0 to 7. The extended one adds 8 to 11 behind them, with
    // "Prev" last although it stands to the left of "Next", so the earlier indices hold in both.
    if (!extended)
        return content;

    // Bit 0 is the first add-on and bit 1 the second, the same bits `allowed_addons` returns.
    push_widget(widgets, widget::CheckBox { "Addon 1", { 0, 96, 76, 22 }, (look.addons & 1) != 0 });
    push_widget(widgets, widget::CheckBox { "Addon 2", { 0, 120, 76, 22 }, (look.addons & 2) != 0 });
    const dialog::OutfitOption* shown = find_outfit(choice.outfits, look.outfit_type);
    push_widget(widgets, widget::Label { shown ? shown->name : std::string(), { 81, 100, 303, 14 } });
    push_widget(widgets, widget::Button { "Prev", { 0, 72, 34, 20 }, skin::small_button });

    const uint8_t allowed = allowed_addons(outfit_appearances, look.outfit_type, choice.outfits);
    if ((allowed & 1) == 0)
        content.disabled.insert(outfit_first_addon_widget);
    if ((allowed & 2) == 0)
        content.disabled.insert(outfit_second_addon_widget);
    return content;
}

std::span<const ActionRow> outfit_action_rows()
{
    return outfit_rows;
}

} // namespace qm::client
