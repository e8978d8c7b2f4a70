#pragma once
// The layout of the open dialog: its title, frame size and widgets.
//
// `build_dialog` lays out every dialog kind in three stages: the kind's
// content (title, widgets in content coordinates, content size, up to
// three button labels; one builder per family of kinds), the common frame
// (content moved to (18, 32), the separator and the button row), and the
// folding of the screen's `DialogInput` into the widgets (typed texts,
// ticks, selections, scroll positions), clamped to what the widgets hold.
//
// Rules: nothing here is stored. Drawing, hit testing, every input event
// and the button actions build the layout again, so what is drawn and what
// is clicked always agree; building twice from the same state gives equal
// layouts. A widget's index in `widgets` is how the input state and the
// actions name it, so a kind's widget order is a contract with its actions.
// The builder never fails: every kind yields a layout, also with empty
// lists and texts.

#include "client/net/session_types.h"
#include "client/screen/dialog.h"
#include "client/screen/dialog_state.h"
#include "client/screen/recording_state.h"
#include "client/settings/settings.h"
#include "client/ui/help_text.h"
#include "client/ui/scrollbar.h"
#include "client/ui/skin_names.h"
#include "client/ui/text_field.h"
#include "render/painter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qm::render {
struct Assets;
}

namespace qm::client {

// A list row: its text and whether it is drawn white.
struct ListRow {
    std::string text;    // As shown.
    bool bright = false; // Drawn white.

    friend bool operator==(const ListRow&, const ListRow&) = default;
};

// An outfit as the outfit preview draws it.
struct OutfitPreviewLook {
    uint16_t outfit_type = 0;          // The outfit appearance.
    std::array<uint8_t, 4> colours {}; // Head, body, legs, feet.
    uint8_t addons = 0;                // Bit 0 the first add-on, bit 1 the second.

    friend bool operator==(const OutfitPreviewLook&, const OutfitPreviewLook&) = default;
};

// The 17 widget kinds, in their fixed order. Rectangles are dialog pixels.
namespace widget {

struct Button {
    std::string_view label; // A constant of the program.
    render::Rect rect;
    uint64_t piece = skin::button; // A button piece, or its held look for the chosen one of a group.
    friend bool operator==(const Button&, const Button&) = default;
};
// Static text split into lines at line feeds, not wrapped.
struct Label {
    std::string text;
    render::Rect rect;
    friend bool operator==(const Label&, const Label&) = default;
};
// A two-pixel groove.
struct Separator {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    friend bool operator==(const Separator&, const Separator&) = default;
};
struct CheckBox {
    std::string_view label; // A constant of the program, right of the box.
    render::Rect rect;
    bool checked = false;
    friend bool operator==(const CheckBox&, const CheckBox&) = default;
};
// A selection list with 14-pixel rows and a scrollbar in its rightmost 13 pixels.
struct ListBox {
    std::optional<uint64_t> selection;        // Selected row.
    std::vector<ListRow> rows;
    std::vector<render::Color> row_colours;   // One per row, or empty.
    render::Rect rect;
    int32_t first_row = 0;                    // First row shown.
    bool active = false;                      // A selected row keeps its own colour.
    friend bool operator==(const ListBox&, const ListBox&) = default;
};
// A one-line text field; a masked one shows one "*" per character.
struct TextInput {
    TextField field;
    render::Rect rect;
    bool focused = false;
    bool masked = false;
    friend bool operator==(const TextInput&, const TextInput&) = default;
};
// Multi-line text, wrapped to its width less 18, with a scrollbar.
struct TextArea {
    std::optional<uint64_t> cursor;                   // Character index, editable areas only.
    std::optional<std::pair<uint64_t, uint64_t>> selection; // Start and end characters.
    std::string text;
    render::Rect rect;
    int32_t first_line = 0;                           // First wrapped line shown.
    bool editable = false;
    friend bool operator==(const TextArea&, const TextArea&) = default;
};
// An object's icon or a skin piece.
struct IconView {
    std::variant<uint16_t, uint64_t> picture; // An object type, or a skin piece number.
    render::Rect rect;
    friend bool operator==(const IconView&, const IconView&) = default;
};
// A framed outfit preview; the figure is drawn 50 x 50 at (+9, +9).
struct OutfitView {
    render::Rect rect;
    OutfitPreviewLook look;
    friend bool operator==(const OutfitView&, const OutfitView&) = default;
};
// The 133-colour outfit palette: 19 columns by 7 rows of 12 x 12 cells on a 13-pixel pitch.
struct ColourGrid {
    int32_t x = 0;
    int32_t y = 0;
    uint8_t selected = 0; // Palette index 0-132.
    friend bool operator==(const ColourGrid&, const ColourGrid&) = default;
};
struct ItemCountView {
    int32_t x = 0;
    int32_t y = 0;
    int32_t size = 32;        // Pixels.
    uint16_t object_type = 0;
    uint8_t count = 0;
    friend bool operator==(const ItemCountView&, const ItemCountView&) = default;
};
// A horizontal scrollbar used as a value slider: minimum, maximum, value, page.
struct Slider {
    render::Rect rect;
    ScrollRange range;
    friend bool operator==(const Slider&, const Slider&) = default;
};
struct IconButtonIcon {
    uint64_t piece = 0; // Skin piece.
    int32_t size = 0;   // Drawn size, pixels.
    friend bool operator==(const IconButtonIcon&, const IconButtonIcon&) = default;
};
// A framed selectable icon: frame piece 25 when selected, else 24; icon at (+2, +2).
struct IconButton {
    std::optional<IconButtonIcon> icon;
    render::Rect rect;
    bool selected = false;
    uint8_t value = 0; // What choosing it stores.
    friend bool operator==(const IconButton&, const IconButton&) = default;
};
// One text run at its own point, clipped to its own rectangle.
struct ClippedText {
    std::string text;
    render::Rect clip;
    int32_t x = 0;
    int32_t y = 0;
    render::TextAlign align = render::TextAlign::Left; // Left or centred.
    render::Color colour;
    friend bool operator==(const ClippedText&, const ClippedText&) = default;
};
// A one-pixel frame.
struct FrameBox {
    render::Rect rect;
    friend bool operator==(const FrameBox&, const FrameBox&) = default;
};
// Laid-out help markup.
struct RichText {
    std::vector<HelpRun> runs;
    render::Rect rect;
    friend bool operator==(const RichText&, const RichText&) = default;
};
struct ProgressBar {
    render::Rect rect;
    int32_t value = 0;
    int32_t maximum = 0;
    friend bool operator==(const ProgressBar&, const ProgressBar&) = default;
};

} // namespace widget

using DialogWidget = std::variant<widget::Button, widget::Label, widget::Separator, widget::CheckBox,
    widget::ListBox, widget::TextInput, widget::TextArea, widget::IconView, widget::OutfitView, widget::ColourGrid,
    widget::ItemCountView, widget::Slider, widget::IconButton, widget::ClippedText, widget::FrameBox,
    widget::RichText, widget::ProgressBar>;
static_assert(std::variant_size_v<DialogWidget> == 17);

struct DialogLayout {
    std::string title;
    std::vector<DialogWidget> widgets; // Drawing order; the index names the widget.
    std::set<uint64_t> disabled;       // Greyed, no hit region, not activated.
    std::set<uint64_t> read_only;      // Greyer text, no hit region, not activated, skipped by Tab.
    int32_t width = 0;                 // Frame size, pixels.
    int32_t height = 0;

    friend bool operator==(const DialogLayout&, const DialogLayout&) = default;
};

// What a kind's builder gives the common frame.
struct DialogContent {
    std::string title;
    std::vector<DialogWidget> widgets;     // Content coordinates: (0, 0) is the content origin.
    int32_t width = 0;                     // Content size, pixels.
    int32_t height = 0;
    std::vector<std::string_view> buttons; // Right to left: the first label is the rightmost button.
    std::set<uint64_t> disabled;
    std::set<uint64_t> read_only;
};

// Where the content starts inside the dialog.
inline constexpr int32_t content_origin_x = 18;
inline constexpr int32_t content_origin_y = 32;
inline constexpr int32_t dialog_min_width = 162;
// Row and line pitch of lists and text areas.
inline constexpr int32_t dialog_row_height = 14;

// The text font of dialogs (font 3 of the font list) and the button font (font 2).
const render::Font& dialog_font(const render::Assets&);
const render::Font& dialog_button_font(const render::Assets&);

// The open dialog's layout; an empty layout when none is open.
DialogLayout build_dialog(const render::Assets&, const DialogState&, const DialogScene&);

// The layout of a given dialog with the open dialog's input state.
DialogLayout build_dialog_for(const render::Assets&, const Dialog&, const DialogState&, const DialogScene&);

// The frame around a kind's content: size, placement, separator, buttons.
DialogLayout frame_dialog(DialogContent);

struct DialogScrollbar {
    render::Rect rect;  // Dialog pixels.
    ScrollRange range;

    friend bool operator==(const DialogScrollbar&, const DialogScrollbar&) = default;
};

// The scrollbar of a list, text area or slider; none for other kinds.
std::optional<DialogScrollbar> dialog_scrollbar(const DialogWidget&, const render::Font&);

// Lines a text area shows and rows a list shows.
int32_t text_area_visible_lines(const render::Rect&);
int32_t list_visible_rows(const render::Rect&);

// A label of the text at (x, y), as large as its longest line and its
// line count.
widget::Label dialog_text_label(const render::Font&, int32_t x, int32_t y, std::string text);

// The widest text line a dialog of texts from outside (message boxes,
// warnings, update texts) may have, so that its frame stays inside the
// UI area of that width; no limit while the width is not known (0).
int32_t outside_text_width(int32_t ui_width);

// The text with every line wider than `width` broken at the last blank
// that leaves the line within the width, the blank dropped; a word longer
// than the width is cut with the font's fit (ending in "...") and the text
// goes on after it. Lines that fit stay as they are.
std::string wrapped_to_width(const render::Font&, std::string_view text, int32_t width);

// `dialog_text_label` of the text wrapped to the width.
widget::Label outside_text_label(const render::Font&, int32_t x, int32_t y, std::string_view text, int32_t width);

// A label in the rectangle, widened to its longest line where that is
// wider: the dialog font may set a text wider than its place was drawn for,
// and a label is clipped to its rectangle.
widget::Label fitted_label(const render::Font&, std::string text, render::Rect at_least);

// The ink width of a run: its width less the spacing after the last
// character; 0 for an empty run.
int32_t ink_width(const render::Font&, std::string_view);

// The label made wide enough for its longest line. The layouts' widths were
// set for a narrower font; a label a few pixels short would cut its text.
widget::Label widened_to_text(const render::Font&, widget::Label);

// A content width of at least `width` whose frame's title strip holds the
// whole title, for titles our font makes wider than the layout allowed for.
int32_t content_width_for_title(const render::Font&, std::string_view title, int32_t width);

void push_widget(std::vector<DialogWidget>&, DialogWidget);

// A check box of the usual 22-pixel height.
widget::CheckBox check_box_at(std::string_view label, int32_t x, int32_t y, int32_t width, bool checked);

// A focused one-line input holding the text, its cursor at the end.
widget::TextInput focused_text_input(render::Rect, uint64_t max_length, std::string text = {});

// The first character in upper case (ASCII by clearing bit 5, characters
// above 180 by their Unicode mapping), the rest unchanged.
std::string capitalize_first(std::string_view);

// "{name} ({world})" for each character.
std::vector<ListRow> format_character_rows(const std::vector<CharacterEntry>&);

// The hotkey list's rows: "F1: ...", "Shift+F1: ...", "Control+F1: ..."
// on the plain page; the recorded key ("(no key)" without one) on the
// walking-keys page. A hotkey sent at once is drawn bright.
std::string fkey_row_label(size_t index, std::string_view text);
std::string key_row_label(size_t index, std::string_view text, std::span<const KeyCode> keys);
enum class HotkeyPage : uint8_t {
    Always = 0,
    WalkingKeys = 1,
};
std::vector<ListRow> format_hotkey_rows(std::span<const Hotkey>, HotkeyPage, std::span<const KeyCode> keys);

// "{name} ({kills})" with the name capitalised.
std::vector<ListRow> format_bestiary_rows(const std::vector<protocol::BestiaryEntry>&);

// "{name} ({size} kB)": the name without its ".jsonl" and ".qmrec"
// endings, the size rounded up to whole kilobytes.
std::vector<ListRow> format_recording_entries(const std::vector<RecordingEntry>&);

// The plain rows of a list of names.
std::vector<ListRow> plain_rows(const std::vector<std::string>&);

// A column of wide buttons, each with its help text beside it, and gaps
// drawn as separators (the options and help menus).
struct MenuColumnEntry {
    std::string_view label; // Empty: a gap.
    std::string_view help;
};
struct MenuColumn {
    std::vector<DialogWidget> widgets;
    int32_t width = 0;
    int32_t height = 0;
};
MenuColumn menu_button_column(const render::Font&, const std::vector<MenuColumnEntry>&);

// "F1 to F12, with Shift or Control." under the hotkey list.
widget::Label fkey_hint_label(int32_t y);

// The button labels of each kind, right to left.
std::vector<std::string_view> dialog_buttons(const Dialog&);

} // namespace qm::client
