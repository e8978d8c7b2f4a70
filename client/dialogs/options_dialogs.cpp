/*
 * Lays out the options menu and its pages, and holds the functions their buttons run. Content
 * functions turn the current settings, overlaid by what the player has changed in `DialogInput`,
 * into widgets; a table ties dialog kinds and button labels to functions that take an
 * `ActionContext`. Choices made on a page stay in the dialog's input or its widgets until "Ok"
 * reads them back, partly by position, and closes the page. Saving is only queued, as a step
 * appended to `parts.steps`. Widget order, button labels and the list of scales must therefore
 * agree between the layout and the code that reads it.
 */
#include "client/dialogs/options_dialogs.h"

#include "client/dialogs/dialog_actions.h"
#include "client/dialogs/dialog_pointer.h"
#include "client/console/console.h"
#include "client/net/outbox.h"
#include "render/font.h"

#include <algorithm>
#include <array>

namespace qm::client {

namespace {

constexpr render::Color value_grey { 176, 176, 176 };
constexpr uint64_t hotkey_text_max_length = 255;

// The interface scales the graphics page offers, after "Automatic".
constexpr std::array<double, 4> fixed_scales { 1.0, 1.5, 2.0, 3.0 };

uint64_t wide_piece(bool chosen)
{
    return chosen ? skin::held(skin::wide_button) : skin::wide_button;
}

using LabelledBox = std::pair<std::string_view, bool>;

// The height is given, not computed, so a page that gains a box needs a new one. The general
// page's six boxes at a pitch of 33 put the last top at 5 * 33 = 165, and its height of 187 leaves
// 22 for that box; the console page has 4 * 35 + 22 = 162.
struct BoxColumn {
    int32_t width = 0;  // Of each box, and of the content.
    int32_t pitch = 0;  // From one box's top to the next.
    int32_t height = 0; // Of the content.
};

// A page of check boxes, one under another from the content's top.
DialogContent check_box_page(std::string title, std::span<const LabelledBox> boxes, BoxColumn column, const Dialog& page)
{
    DialogContent content;
    content.title = std::move(title);
    // Box `k` starts at `pitch * k`: with a pitch of 35 the third box starts at 70.
    for (size_t k = 0; k < boxes.size(); ++k)
        push_widget(content.widgets,
            check_box_at(boxes[k].first, 0, column.pitch * int32_t(k), column.width, boxes[k].second));
    content.width = column.width;
    content.height = column.height;
    content.buttons = dialog_buttons(page);
    return content;
}

// The hotkey page's shown tables: the edited copies once there are any.
std::span<const Hotkey> shown_hotkeys(const DialogInput& input, const Options& options)
{
    // The span views storage inside `input` or `options` and owns nothing, so it must not outlive
    // them. Each page has its own edited copy: editing one table leaves the other page showing the
    // stored options.
    if (input.hotkey_page == 1)
        return input.wasd_hotkey_edit ? std::span<const Hotkey>(*input.wasd_hotkey_edit)
                                      : std::span<const Hotkey>(options.wasd_hotkeys);
    return input.hotkey_edit ? std::span<const Hotkey>(*input.hotkey_edit) : std::span<const Hotkey>(options.hotkeys);
}

// Keys belong to the WASD table alone, so the page is not asked. A row number means the same
// hotkey here and in `wasd_hotkeys`.
std::span<const KeyCode> shown_keys(const DialogInput& input, const Options& options)
{
    return input.hotkey_keys_edit ? std::span<const KeyCode>(*input.hotkey_keys_edit)
                                  : std::span<const KeyCode>(options.wasd_hotkey_keys);
}

// A renderer picked on the page wins over the stored one, so the held button follows the press
// before "Ok" stores anything. The numbers 0, 1 and 2 are the "CPU", "Integrated" and "Discrete"
// buttons.
uint8_t shown_renderer(const DialogInput& input, const GraphicsSettings& graphics)
{
    return input.choice.value_or(uint8_t(graphics.renderer));
}

// With no renderers offered this is false for each number, which disables all three buttons.
bool renderer_available(const DialogState& dialogs, uint8_t renderer)
{
    const std::vector<RendererChoice>& offered = dialogs.offered_renderers;
    return std::find(offered.begin(), offered.end(), RendererChoice(renderer)) != offered.end();
}

// Options menu: each page opens in front, with the menu waiting behind it.
template<Dialog (*make)()>
void open_from_menu(ActionContext& c)
{
    // The order decides what is in front: opening the new menu before the page would leave the
    // page waiting behind it.
    close_dialog(c.parts);
    open_dialog(c.parts.dialogs, make());
    open_dialog(c.parts.dialogs, dialog::Options {});
}

// `open_from_menu` takes a function returning a `Dialog` as its template argument, so each page
// type needs a wrapper that converts it.
Dialog general_page() { return dialog::GeneralOptions {}; }
Dialog graphics_page() { return dialog::GraphicsOptions {}; }
Dialog console_page() { return dialog::ConsoleOptions {}; }
Dialog network_page() { return dialog::NetworkOptions {}; }
Dialog hotkey_page() { return dialog::HotkeyOptions {}; }

void save_and_close_menu(ActionContext& c)
{
    close_dialog(c.parts);
    c.parts.steps.emplace_back(std::in_place_type<screen_step::SaveSettings>);
}

void reopen_menu(ActionContext& c)
{
    close_dialog(c.parts);
    open_dialog(c.parts.dialogs, dialog::Options {});
}

// Neither closes the dialog nor stores anything, so the player can go on with the page afterwards.
void open_information_page(ActionContext& c)
{
    open_web_page(c.parts.outbox, c.parts.pages.information);
}

void store_general_options(ActionContext& c)
{
    // Box numbers count from 1 in the order of `general_options_content`: 1 is "Classic Control"
    // and 6 is "Show Textual Effects". Moving a box there means changing its number here.
    const std::vector<bool> boxes = check_box_states(c.layout.widgets);
    Options& options = c.parts.options;
    options.classic_control = check_box_checked(boxes, 1);
    // No separate flag is set for this box: having a key map is what it stores. A map that is
    // already there is kept while the box stays ticked, so one that differs from the built-in map
    // survives "Ok"; unticking drops it.
    if (!check_box_checked(boxes, 2))
        c.parts.key_map.reset();
    else if (!c.parts.key_map)
        c.parts.key_map = wasd_key_map();
    options.auto_chase_off = check_box_checked(boxes, 3);
    options.show_new_hints = check_box_checked(boxes, 4);
    // The option is a number but the box knows only on and off. A nonzero value shows as ticked,
    // and "Ok" then stores 2, so a stored 1 becomes 2.
    options.creature_info = check_box_checked(boxes, 5) ? 2 : 0;
    options.textual_effects = check_box_checked(boxes, 6);
    close_dialog(c.parts);
}

void store_console_options(ActionContext& c)
{
    // In the page's order of boxes.
    static constexpr std::array flags { &Console::show_info, &Console::show_events, &Console::show_status,
        &Console::time_stamps, &Console::private_in_view };
    store_check_boxes(c.parts.console, flags, check_box_states(c.layout.widgets));
    close_dialog(c.parts);
}

void store_network_options(ActionContext& c)
{
    c.parts.options.test_server = check_box_checked(check_box_states(c.layout.widgets), 1);
    close_dialog(c.parts);
}

// Copies only the rows both tables have, and `table` keeps its size. With 10 rows and 8 edited
// ones, rows 8 and 9 keep their values; extra edited rows are dropped.
template<typename Table>
void replace_table(Table& table, const auto& edited)
{
    const size_t count = std::min(table.size(), edited.size());
    std::copy_n(edited.begin(), count, table.begin());
}

void store_hotkeys(ActionContext& c)
{
    const DialogInput& input = c.parts.dialogs.input;
    Options& options = c.parts.options;
    // A table without an edited copy was not changed and is skipped. The three are independent, so
    // "Ok" on one page also stores edits made on the other. `input` refers into the dialog state,
    // so the copying comes before `close_dialog`.
    if (input.hotkey_edit)
        replace_table(options.hotkeys, *input.hotkey_edit);
    if (input.wasd_hotkey_edit)
        replace_table(options.wasd_hotkeys, *input.wasd_hotkey_edit);
    if (input.hotkey_keys_edit)
        replace_table(options.wasd_hotkey_keys, *input.hotkey_keys_edit);
    close_dialog(c.parts);
    c.parts.steps.emplace_back(std::in_place_type<screen_step::SaveSettings>);
}

// Turning a hotkey page shows its first row, with nothing typed or
// scrolled carried over from the other page.
template<uint8_t page>
void show_hotkey_page(ActionContext& c)
{
    DialogInput& input = c.parts.dialogs.input;
    // The edited tables are left in place, so changes on one page are kept while the other is
    // shown. Recording must end here, as the "Always" page has no "Record Key" button to turn it
    // off with.
    input.hotkey_page = page;
    input.selection = 0;
    input.record_key = false;
    input.field_states.clear();
    input.scroll_values.clear();
}

void toggle_record_key(ActionContext& c)
{
    // A second press cancels the recording. While it is on, `hotkey_options_content` takes the
    // focus from the text field and shows a prompt instead of the key's name.
    c.parts.dialogs.input.record_key = !c.parts.dialogs.input.record_key;
}

// Changes only the dialog's input; the graphics settings keep their renderer until
// `store_graphics` picks the choice up.
template<uint8_t renderer>
void choose_renderer(ActionContext& c)
{
    c.parts.dialogs.input.choice = renderer;
}

void store_graphics(ActionContext& c)
{
    GraphicsSettings& graphics = c.parts.graphics;
    const std::vector<bool> boxes = check_box_states(c.layout.widgets);
    // The V-Sync box is the first one on the page. Unticking it must not undo an unlimited present
    // mode, which the page has no control for: `Unlimited` stays, while the other modes become
    // `Mailbox`.
    if (!boxes.empty() && boxes.front())
        graphics.present_mode = PresentMode::Vsync;
    else if (graphics.present_mode != PresentMode::Unlimited)
        graphics.present_mode = PresentMode::Mailbox;
    if (const auto choice = c.parts.dialogs.input.choice; choice && *choice <= 2)
        graphics.renderer = RendererChoice(*choice);
    // Row 0 is "Automatic", stored as no value; row `n` is `fixed_scales[n - 1]`, so row 2 gives
    // 1.5 and row 4 is the last one taken. Without a selected row the stored scale stays, even a
    // factor the list has no row for.
    if (const auto row = c.parts.dialogs.input.selection; row && *row <= fixed_scales.size())
        graphics.scale = *row == 0 ? std::nullopt : std::optional<double>(fixed_scales[size_t(*row - 1)]);
    // Sharp scaling, connection info and framerate are found from the end. Asking for at least
    // four boxes keeps V-Sync from being taken for one of them: with four, V-Sync is 0 and these
    // are 1 to 3.
    if (boxes.size() >= 4) {
        const size_t n = boxes.size();
        graphics.filter = boxes[n - 3] ? ScaleFilter::Sharp : ScaleFilter::Nearest;
        graphics.connection_info = boxes[n - 2];
        graphics.framerate = boxes[n - 1];
    }
    // The index and the widget's type are both checked, so a layout without the slider leaves the
    // stored cap alone.
    if (c.layout.widgets.size() > graphics_cap_widget)
        if (const auto* slider = std::get_if<widget::Slider>(&c.layout.widgets[graphics_cap_widget]))
            graphics.frame_cap = frame_cap_from_slider(slider->range.current);
    close_dialog(c.parts);
    // Graphics settings have a save step of their own, apart from the `SaveSettings` step of the
    // menu and the hotkey page.
    c.parts.steps.emplace_back(std::in_place_type<screen_step::SaveGraphics>);
}

// Labels have to match the button texts the content functions lay out, so a renamed button needs
// its row renamed too. The numbers given to `choose_renderer` and `show_hotkey_page` are the ones
// the content functions compare with to draw a button held.
constexpr std::array options_rows {
    ActionRow { DialogKind::Options, "Ok", save_and_close_menu },
    ActionRow { DialogKind::Options, "General", open_from_menu<general_page> },
    ActionRow { DialogKind::Options, "Graphics", open_from_menu<graphics_page> },
    ActionRow { DialogKind::Options, "Console", open_from_menu<console_page> },
    ActionRow { DialogKind::Options, "Network", open_from_menu<network_page> },
    ActionRow { DialogKind::Options, "Hotkeys", open_from_menu<hotkey_page> },
    ActionRow { DialogKind::Options, "Motd", open_from_menu<motd_box> },
    ActionRow { DialogKind::Options, "", reopen_menu },
    ActionRow { DialogKind::GeneralOptions, "Ok", store_general_options },
    ActionRow { DialogKind::GeneralOptions, "Help", open_information_page },
    ActionRow { DialogKind::ConsoleOptions, "Ok", store_console_options },
    ActionRow { DialogKind::ConsoleOptions, "Help", open_information_page },
    ActionRow { DialogKind::NetworkOptions, "Ok", store_network_options },
    ActionRow { DialogKind::NetworkOptions, "Help", open_information_page },
    ActionRow { DialogKind::HotkeyOptions, "Ok", store_hotkeys },
    ActionRow { DialogKind::HotkeyOptions, "Always", show_hotkey_page<0> },
    ActionRow { DialogKind::HotkeyOptions, "WASD Mode", show_hotkey_page<1> },
    ActionRow { DialogKind::HotkeyOptions, "Record Key", toggle_record_key },
    ActionRow { DialogKind::GraphicsOptions, "CPU", choose_renderer<0> },
    ActionRow { DialogKind::GraphicsOptions, "Integrated", choose_renderer<1> },
    ActionRow { DialogKind::GraphicsOptions, "Discrete", choose_renderer<2> },
    ActionRow { DialogKind::GraphicsOptions, "Ok", store_graphics },
};

} // namespace

KeyMap wasd_key_map()
{
    auto parsed = parse_key_map(DEFAULT_KEY_MAP_TEXT);
    return parsed ? std::move(*parsed) : KeyMap {};
}

std::optional<uint64_t> scale_row(const GraphicsSettings& graphics)
{
    if (!graphics.scale)
        return 0;
    // Comparing doubles exactly works because `store_graphics` takes its scales from this same
    // table. 1.5 is found at index 1 and gives row 2, as row 0 is "Automatic"; 1.25 gives no row.
    const auto found = std::find(fixed_scales.begin(), fixed_scales.end(), *graphics.scale);
    if (found == fixed_scales.end())
        return std::nullopt;
    return uint64_t(found - fixed_scales.begin()) + 1;
}

uint32_t frame_cap_from_slider(int32_t value)
{
    // The right end is tested first, so it is not taken for a cap of 241. Below it, 60 stays 60
    // and 3 is raised to 10.
    if (value >= frame_cap_slider_unlimited)
        return 0;
    return uint32_t(std::max(value, int32_t(MIN_FRAME_CAP)));
}

DialogContent options_menu_content(const render::Font& font)
{
    const MenuColumn column = menu_button_column(font,
        {
            { "General", "Change general\ngame options" },
            { "Graphics", "Change graphics and\nperformance settings" },
            { "Console", "Customise the console" },
            { "Network", "Change network settings" },
            { "Hotkeys", "Edit your hotkey texts" },
            { "", "" },
            { "Motd", "Show the most recent\nMessage of the Day" },
        });
    DialogContent content;
    content.title = "Options";
    // Width and height come with the laid-out column, so an added button needs no new numbers
    // here, only a row in `options_rows`.
    content.widgets = column.widgets;
    content.width = column.width;
    content.height = column.height;
    content.buttons = dialog_buttons(dialog::Options {});
    return content;
}

DialogContent general_options_content(const Options& options, bool walking_keys)
{
    // `walking_keys` is passed in separately because that mode is kept in the key map, not in
    // `Options`.
    const LabelledBox boxes[] = {
        { "Classic Control", options.classic_control },
        { "WASD Mode (Enter to Chat)", walking_keys },
        { "Auto Chase Off", options.auto_chase_off },
        { "Show Hints", options.show_new_hints },
        { "Show Names of Creatures", options.creature_info != 0 },
        { "Show Textual Effects", options.textual_effects },
    };
    return check_box_page("General Options", boxes, { 200, 33, 187 }, dialog::GeneralOptions {});
}

DialogContent console_options_content(const Console& console)
{
    const LabelledBox boxes[] = {
        { "Show Info Messages in Console", console.show_info },
        { "Show Event Messages in Console", console.show_events },
        { "Show Status Messages in Console", console.show_status },
        { "Show Timestamp in Console", console.time_stamps },
        { "Show Private Messages in Game Window", console.private_in_view },
    };
    return check_box_page("Console Options", boxes, { 260, 35, 162 }, dialog::ConsoleOptions {});
}

DialogContent network_options_content(const Options& options)
{
    const LabelledBox boxes[] = { { "Test Server Login", options.test_server } };
    // The one box has index 0, so the pitch has no effect.
    return check_box_page("Network Options", boxes, { 200, 0, 22 }, dialog::NetworkOptions {});
}

DialogContent hotkey_options_content(const render::Font& font, const DialogInput& input, const Options& options)
{
    const bool walking_page = input.hotkey_page == 1;
    const std::span<const Hotkey> hotkeys = shown_hotkeys(input, options);
    const std::span<const KeyCode> keys = shown_keys(input, options);
    const std::optional<uint64_t> row = input.selection;
    // Without a row, or with one past the table, this is null: the text field is then empty and
    // the send box unticked.
    const Hotkey* selected = row && *row < hotkeys.size() ? &hotkeys[size_t(*row)] : nullptr;

    DialogContent content;
    content.title = "Hotkey Options";
    auto& w = content.widgets;
    // The first seven widgets are the same on both pages, which keeps the send box at index 4. The
    // page buttons stand at the top of the dialog but are pushed after it; pushed in screen order
    // they would move it to 6.
    push_widget(w, widget::Label { walking_page ? "Hotkeys in WASD mode:" : "Available hotkeys:", { 0, 28, 200, 14 } });
    widget::ListBox list;
    list.rect = { 0, 43, 200, 104 };
    list.rows = format_hotkey_rows(hotkeys, walking_page ? HotkeyPage::WalkingKeys : HotkeyPage::Always, keys);
    list.active = true;
    push_widget(w, std::move(list));
    push_widget(w, widget::Label { "Edit hotkey text:", { 0, 160, 200, 14 } });
    widget::TextInput text;
    text.field = new_text_field(hotkey_text_max_length);
    text.field.text = selected ? selected->text : std::string();
    text.field.cursor = render::char_count(text.field.text);
    text.rect = { 0, 175, 200, 16 };
    // Typing needs a row to write to, and a key press meant for recording must not go into the
    // text.
    text.focused = row.has_value() && !input.record_key;
    push_widget(w, std::move(text));
    push_widget(w, check_box_at("Send automatically", 0, 204, 200, selected && selected->send_at_once));
    push_widget(w, widget::Button { "Always", { 9, 0, 86, 20 }, wide_piece(!walking_page) });
    push_widget(w, widget::Button { "WASD Mode", { 105, 0, 86, 20 }, wide_piece(walking_page) });
    if (walking_page) {
        push_widget(w, widget::Button { "Record Key", { 0, 232, 86, 20 }, wide_piece(input.record_key) });
        std::string key_text;
        // Recording wins over the key's name. A chosen row shows its key, or "No key" when the
        // code is 0 or the row lies past the key table.
        if (input.record_key)
            key_text = "Press a key...";
        else if (row)
            key_text = *row < keys.size() && keys[size_t(*row)] != 0 ? key_combo_text(keys[size_t(*row)]) : "No key";
        push_widget(w, widget::Label { std::move(key_text), { 96, 235, 104, 14 } });
        // Index 7 is the "Record Key" button; without a row there is no hotkey to record a key
        // for.
        if (!row)
            content.disabled.insert(7);
    } else
        push_widget(w, widened_to_text(font, fkey_hint_label(28)));
    // A chosen row with no text has nothing to send.
    if (row && (!selected || selected->text.empty()))
        content.disabled.insert(hotkey_send_widget);
    content.width = 200;
    content.height = 252;
    content.buttons = dialog_buttons(dialog::HotkeyOptions {});
    return content;
}

DialogContent graphics_options_content(const DialogState& dialogs, const GraphicsSettings& graphics)
{
    const uint8_t renderer = shown_renderer(dialogs.input, graphics);
    DialogContent content;
    content.title = "Graphics Options";
    auto& w = content.widgets;
    push_widget(w, widget::Label { "Draw with:", { 0, 0, 340, 14 } });
    // These must stay at indices 1 to 3, as the loop at the end disables renderer `kind` as widget
    // `1 + kind`: 2 is "Discrete" at index 3.
    push_widget(w, widget::Button { "CPU", { 31, 15, 86, 20 }, wide_piece(renderer == 0) });
    push_widget(w, widget::Button { "Integrated", { 127, 15, 86, 20 }, wide_piece(renderer == 1) });
    push_widget(w, widget::Button { "Discrete", { 223, 15, 86, 20 }, wide_piece(renderer == 2) });
    push_widget(w, widget::Label { "Framerate", { 0, 45, 340, 14 } });
    push_widget(w, widget::FrameBox { { 0, 60, 60, 16 } });
    // The value text is written by the common stage from the slider's value.
    push_widget(w, widget::ClippedText { "", { 1, 61, 58, 14 }, 30, 62, render::TextAlign::Centre, value_grey });
    // No cap and caps from 241 up share the slider's right end: 0 and 300 both give 241, while 60
    // stays 60. The limit is applied before the cast, so a huge cap cannot turn negative.
    const int32_t cap = graphics.frame_cap == 0 ? frame_cap_slider_unlimited
                                                : int32_t(std::min<uint32_t>(graphics.frame_cap, frame_cap_slider_unlimited));
    push_widget(w, widget::Slider { { 66, 62, 274, 12 }, { 10, frame_cap_slider_unlimited, cap, 10 } });
    push_widget(w, check_box_at("V-Sync", 0, 83, 80, graphics.present_mode == PresentMode::Vsync));
    push_widget(w, widget::Label { "Interface scale:", { 0, 118, 340, 14 } });
    widget::ListBox scales;
    scales.rect = { 0, 133, 160, 76 };
    // After "Automatic" the rows follow `fixed_scales`; a new scale goes into both at the same
    // place.
    scales.rows = plain_rows({ "Automatic", "1x", "1.5x", "2x", "3x" });
    push_widget(w, std::move(scales));
    // `store_graphics` counts these three from the end, so a box pushed after them would shift
    // what it reads.
    push_widget(w, check_box_at("Sharp scaling", 180, 133, 160, graphics.filter == ScaleFilter::Sharp));
    push_widget(w, check_box_at("Connection info", 180, 158, 160, graphics.connection_info));
    push_widget(w, check_box_at("Show framerate", 180, 183, 160, graphics.framerate));
    for (uint8_t kind = 0; kind < 3; ++kind)
        if (!renderer_available(dialogs, kind))
            content.disabled.insert(1 + kind);
    content.width = 340;
    content.height = 209;
    content.buttons = dialog_buttons(dialog::GraphicsOptions {});
    return content;
}

std::span<const ActionRow> options_dialog_actions()
{
    return options_rows;
}

} // namespace qm::client
