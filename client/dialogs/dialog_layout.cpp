/*
 * Turns a dialog and the player's input so far into a layout: widgets with pixel rectangles
 * relative to the dialog, in the state to be shown. The content is picked by dialog kind,
 * frame_dialog moves it into the window frame and adds the separator and buttons, and apply_input
 * then lays the stored toggles, texts, selections and scroll positions over it. Stored input is
 * found by widget index, so a kind's content has to keep its widget order from build to build; the
 * buttons come last and shift nothing. The remaining functions measure and wrap text, format list
 * rows and build small widgets.
 */
#include "client/dialogs/dialog_layout.h"

#include "client/dialogs/dialog_draw.h"
#include "client/dialogs/entry_dialogs.h"
#include "client/dialogs/help_dialogs.h"
#include "client/dialogs/info_dialogs.h"
#include "client/dialogs/list_dialogs.h"
#include "client/dialogs/login_dialogs.h"
#include "client/dialogs/options_dialogs.h"
#include "client/dialogs/outfit_dialog.h"
#include "client/dialogs/report_dialogs.h"
#include "client/screen/dialog_state.h"
#include "client-state/state.h"
#include "render/assets.h"
#include "render/font.h"
#include "types/panic.h"
#include "types/utf8.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>

namespace qm::client {

namespace {

// Font numbers of the assets: the font list's font 3 and font 2.
constexpr uint8_t dialog_font_number = 4;
constexpr uint8_t button_font_number = 3;

// What the frame adds to the content, both sides taken together: content of 250 x 100 gives a
// window of 286 x 192, unless the least width makes it wider.
constexpr int32_t frame_extra_width = 36;
constexpr int32_t frame_extra_height = 92;
// The title strip is the frame's width less 5 pixels on either side.
constexpr int32_t title_margins = 10;

// Each std::get matches the case it stands in, so it cannot meet another alternative. Some
// builders take the input because their content depends on it, such as the chosen entry of the
// bestiary; for the rest the input is laid over the finished widgets by apply_input.
DialogContent dialog_content(const render::Assets& assets, const Dialog& dialog, const DialogState& dialogs,
    const DialogScene& scene)
{
    const render::Font& font = dialog_font(assets);
    const int32_t text_width = outside_text_width(scene.ui_width);
    switch (dialog_kind(dialog)) {
    case DialogKind::LeaveGame:
    case DialogKind::MessageBox:
    case DialogKind::WaitNotice:
        return message_family_content(font, dialog, text_width);
    case DialogKind::AccountLogin:
        return account_login_content();
    case DialogKind::CharacterList:
        return character_list_content(font, scene.login);
    case DialogKind::WaitingList:
        return waiting_list_content(font, std::get<dialog::WaitingList>(dialog), scene.now, text_width);
    case DialogKind::Options:
        return options_menu_content(font);
    case DialogKind::GeneralOptions:
        return general_options_content(scene.options, scene.walking_keys);
    case DialogKind::ConsoleOptions:
        return console_options_content(scene.console);
    case DialogKind::NetworkOptions:
        return network_options_content(scene.options);
    case DialogKind::HotkeyOptions:
        return hotkey_options_content(font, dialogs.input, scene.options);
    case DialogKind::GraphicsOptions:
        return graphics_options_content(dialogs, scene.graphics);
    case DialogKind::EditList:
        return edit_list_content(std::get<dialog::EditList>(dialog));
    case DialogKind::ChannelChoice:
        return channel_choice_content(font, std::get<dialog::ChannelChoice>(dialog));
    case DialogKind::IgnoreLists:
        return ignore_lists_content(scene.options);
    case DialogKind::HintList:
        return hint_list_content();
    case DialogKind::RecordingList:
        return recording_list_content(scene.recordings);
    case DialogKind::MoveCount:
        return move_count_content(std::get<dialog::MoveCount>(dialog));
    case DialogKind::AddVip:
        return add_vip_content();
    case DialogKind::ChannelMember:
        return channel_member_content(font, std::get<dialog::ChannelMember>(dialog));
    case DialogKind::MarkEdit:
        return mark_edit_content(std::get<dialog::MarkEdit>(dialog), dialogs.input);
    case DialogKind::EditVip:
        return edit_vip_content(std::get<dialog::EditVip>(dialog), dialogs.input, scene.world, scene.panels);
    case DialogKind::CloseWarning:
        return close_warning_content(font, text_width);
    case DialogKind::About:
        return about_content();
    case DialogKind::UpdateOffer:
        return update_offer_content(font, std::get<dialog::UpdateOffer>(dialog), text_width);
    case DialogKind::OutfitChoice:
        return outfit_choice_content(font, assets.appearances.outfits, std::get<dialog::OutfitChoice>(dialog));
    case DialogKind::Help:
        return help_menu_content(font);
    case DialogKind::TextWindow:
        return text_window_content(font, std::get<dialog::TextWindow>(dialog));
    case DialogKind::Bestiary:
        return bestiary_content(font, std::get<dialog::Bestiary>(dialog), dialogs.input.selection);
    case DialogKind::Hint:
        return hint_content(assets, std::get<dialog::Hint>(dialog));
    case DialogKind::ViolationRequest:
        return violation_request_content();
    case DialogKind::BugReport:
        return bug_report_content(font);
    case DialogKind::ReportForm:
        return report_form_content(std::get<dialog::ReportForm>(dialog), scene.world.rights, dialogs.input.selection);
    }
    QM_PANIC("dialog kind {} has no content", int(dialog_kind(dialog)));
}

void move_rect(render::Rect& rect, int32_t dx, int32_t dy)
{
    rect.x += dx;
    rect.y += dy;
}

// Moves a widget from content to dialog coordinates.
void place_widget(DialogWidget& widget, int32_t dx, int32_t dy)
{
    // Widgets fall into three groups: those with a bare x and y, clipped text, and those with a
    // rect. A new widget type without a rect will not compile until it is given its own branch.
    std::visit(
        [&](auto& w) {
            using W = std::decay_t<decltype(w)>;
            if constexpr (std::is_same_v<W, widget::Separator> || std::is_same_v<W, widget::ColourGrid>
                || std::is_same_v<W, widget::ItemCountView>) {
                w.x += dx;
                w.y += dy;
            } else if constexpr (std::is_same_v<W, widget::ClippedText>) {
                // Clip and text position move together; moving one alone would show a different
                // part of the text.
                move_rect(w.clip, dx, dy);
                w.x += dx;
                w.y += dy;
            } else
                move_rect(w.rect, dx, dy);
        },
        widget);
}

// The highest first row or line of a list or text area, or a slider's highest value; 0 for widgets
// without a scrollbar. For a text area this wraps its current text, so the text must be final
// before the call.
int32_t scroll_maximum(const DialogWidget& widget, const render::Font& font)
{
    const auto bar = dialog_scrollbar(widget, font);
    return bar ? bar->range.highest : 0;
}

// No value means the widget was never scrolled, which callers tell apart from a stored 0 to choose
// their own starting position.
std::optional<int32_t> stored_scroll(const DialogInput& input, uint64_t index)
{
    const auto found = input.scroll_values.find(index);
    if (found == input.scroll_values.end())
        return std::nullopt;
    return found->second;
}

void apply_text_area(widget::TextArea& area, const DialogInput& input, uint64_t index)
{
    const auto found = input.field_states.find(index);
    // An area not yet typed into keeps the dialog's text. If it is editable its cursor stands
    // after the last character, and a read-only area gets no cursor.
    if (found == input.field_states.end()) {
        if (area.editable)
            area.cursor = render::char_count(area.text);
        return;
    }
    const TextField& field = found->second;
    // The stored field wins over the text the content was built with, so typing survives the
    // rebuilding of the layout.
    area.text = field.text;
    if (area.editable)
        area.cursor = field.cursor;
    if (const auto range = edit_selection_range(field))
        area.selection = std::make_pair(range->start, range->end);
}

void apply_input(DialogLayout& layout, const Dialog& dialog, const DialogInput& input, const GraphicsSettings& graphics,
    const render::Font& font)
{
    const DialogKind kind = dialog_kind(dialog);
    // Text areas get their text in a pass of their own, because the scroll limits in the next loop
    // are worked out from the wrapped lines of that text.
    for (uint64_t i = 0; i < layout.widgets.size(); ++i)
        if (auto* area = std::get_if<widget::TextArea>(&layout.widgets[i]))
            apply_text_area(*area, input, i);

    for (uint64_t i = 0; i < layout.widgets.size(); ++i) {
        DialogWidget& widget = layout.widgets[i];
        const int32_t highest = scroll_maximum(widget, font);
        if (auto* box = std::get_if<widget::CheckBox>(&widget)) {
            // With a hotkey selected, its box shows that hotkey's own flag,
            // which a click flips in the edited table rather than here.
            const bool own_flag = kind == DialogKind::HotkeyOptions && i == hotkey_send_widget && input.selection;
            // The set holds flips, not states: a box built as checked and found in the set is
            // shown unchecked.
            if (input.toggled.contains(i) && !own_flag)
                box->checked = !box->checked;
        } else if (auto* list = std::get_if<widget::ListBox>(&widget)) {
            // Lists share one selection, except widget 7 of the report form, which has its own so
            // that the two choices do not overwrite each other.
            list->selection = kind == DialogKind::ReportForm && i == 7 ? input.second_selection : input.selection;
            // The first row is selected in the layout alone; input.selection stays empty until the
            // player chooses.
            if (kind == DialogKind::CharacterList && !list->selection && !list->rows.empty())
                list->selection = 0;
            // Until a row is chosen, the scale list shows the one that stands for the present
            // graphics settings.
            if (kind == DialogKind::GraphicsOptions && i == graphics_scale_widget && !list->selection)
                list->selection = scale_row(graphics);
            // Clamping handles lists that have become shorter: with 10 rows and 4 shown the
            // highest first row is 6, so a stored 8 becomes 6.
            list->first_row = std::clamp(stored_scroll(input, i).value_or(0), 0, highest);
        } else if (auto* text = std::get_if<widget::TextInput>(&widget)) {
            if (const auto found = input.field_states.find(i); found != input.field_states.end())
                text->field = found->second;
            // Until a focus is stored, the inputs keep the focus their builder gave them; after
            // that it belongs to the input whose index is stored, and the others lose it.
            if (input.focus)
                text->focused = *input.focus == i;
        } else if (auto* area = std::get_if<widget::TextArea>(&widget)) {
            // An editable area opens scrolled to its end, where its cursor was put; a read-only
            // one opens at the top.
            const int32_t initial = area->editable ? highest : 0;
            area->first_line = std::clamp(stored_scroll(input, i).value_or(initial), 0, highest);
        } else if (auto* slider = std::get_if<widget::Slider>(&widget)) {
            ScrollRange& range = slider->range;
            // A slider never moved keeps the value from its content. The inner max keeps the
            // bounds in order when the highest value lies below the lowest.
            range.current = std::clamp(stored_scroll(input, i).value_or(range.current), range.lowest,
                std::max(range.lowest, range.highest));
        }
    }

    // This has to follow the loop above, which sets the slider's current value; the item views
    // then show the count the slider stands at.
    const auto first_slider = std::find_if(layout.widgets.begin(), layout.widgets.end(),
        [](const DialogWidget& w) { return std::holds_alternative<widget::Slider>(w); });
    if (first_slider != layout.widgets.end()) {
        const int32_t value = std::get<widget::Slider>(*first_slider).range.current;
        for (DialogWidget& widget : layout.widgets)
            if (auto* view = std::get_if<widget::ItemCountView>(&widget))
                view->count = uint8_t(value);
    }

    // The frame rate text is widget 6 and its slider widget 7 of the graphics content. Both types
    // are checked, so with another widget order the text simply stays as built.
    if (kind == DialogKind::GraphicsOptions && layout.widgets.size() > 7) {
        const auto* slider = std::get_if<widget::Slider>(&layout.widgets[7]);
        auto* text = std::get_if<widget::ClippedText>(&layout.widgets[6]);
        if (slider && text) {
            const int32_t value = slider->range.current;
            // The slider's top end stands for no limit and its low end is raised to 10: 5 reads
            // "10 fps", 60 reads "60 fps", 240 reads "240 fps" and 241 reads "No limit".
            text->text = value < 241 ? fmt::format("{} fps", std::max(value, 10)) : "No limit";
        }
    }
}

// Small letters whose capital is more than one character (Unicode's
// unconditional special casing), with the capital's characters.
struct SpecialUpper {
    char32_t small;
    std::array<char32_t, 3> capital; // Ends at the first 0.
};

// Entries with fewer than three characters have the rest filled with 0 by the language, so the
// sharp s holds S, S, 0 and append_upper skips the 0. The table is searched from the front, and
// its order does not matter.
constexpr SpecialUpper special_uppers[] = {
    { U'\u00DF', { U'S', U'S' } },
    { U'\u0149', { U'\u02BC', U'N' } },
    { U'\u01F0', { U'J', U'\u030C' } },
    { U'\u0390', { U'\u0399', U'\u0308', U'\u0301' } },
    { U'\u03B0', { U'\u03A5', U'\u0308', U'\u0301' } },
    { U'\u0587', { U'\u0535', U'\u0552' } },
    { U'\u1E96', { U'H', U'\u0331' } },
    { U'\u1E97', { U'T', U'\u0308' } },
    { U'\u1E98', { U'W', U'\u030A' } },
    { U'\u1E99', { U'Y', U'\u030A' } },
    { U'\u1E9A', { U'A', U'\u02BE' } },
    { U'\u1F50', { U'\u03A5', U'\u0313' } },
    { U'\u1F52', { U'\u03A5', U'\u0313', U'\u0300' } },
    { U'\u1F54', { U'\u03A5', U'\u0313', U'\u0301' } },
    { U'\u1F56', { U'\u03A5', U'\u0313', U'\u0342' } },
    { U'\u1FB2', { U'\u1FBA', U'\u0399' } },
    { U'\u1FB3', { U'\u0391', U'\u0399' } },
    { U'\u1FB4', { U'\u0386', U'\u0399' } },
    { U'\u1FB6', { U'\u0391', U'\u0342' } },
    { U'\u1FB7', { U'\u0391', U'\u0342', U'\u0399' } },
    { U'\u1FBC', { U'\u0391', U'\u0399' } },
    { U'\u1FC2', { U'\u1FCA', U'\u0399' } },
    { U'\u1FC3', { U'\u0397', U'\u0399' } },
    { U'\u1FC4', { U'\u0389', U'\u0399' } },
    { U'\u1FC6', { U'\u0397', U'\u0342' } },
    { U'\u1FC7', { U'\u0397', U'\u0342', U'\u0399' } },
    { U'\u1FCC', { U'\u0397', U'\u0399' } },
    { U'\u1FD2', { U'\u0399', U'\u0308', U'\u0300' } },
    { U'\u1FD3', { U'\u0399', U'\u0308', U'\u0301' } },
    { U'\u1FD6', { U'\u0399', U'\u0342' } },
    { U'\u1FD7', { U'\u0399', U'\u0308', U'\u0342' } },
    { U'\u1FE2', { U'\u03A5', U'\u0308', U'\u0300' } },
    { U'\u1FE3', { U'\u03A5', U'\u0308', U'\u0301' } },
    { U'\u1FE4', { U'\u03A1', U'\u0313' } },
    { U'\u1FE6', { U'\u03A5', U'\u0342' } },
    { U'\u1FE7', { U'\u03A5', U'\u0308', U'\u0342' } },
    { U'\u1FF2', { U'\u1FFA', U'\u0399' } },
    { U'\u1FF3', { U'\u03A9', U'\u0399' } },
    { U'\u1FF4', { U'\u038F', U'\u0399' } },
    { U'\u1FF6', { U'\u03A9', U'\u0342' } },
    { U'\u1FF7', { U'\u03A9', U'\u0342', U'\u0399' } },
    { U'\u1FFC', { U'\u03A9', U'\u0399' } },
    { U'\uFB00', { U'F', U'F' } },
    { U'\uFB01', { U'F', U'I' } },
    { U'\uFB02', { U'F', U'L' } },
    { U'\uFB03', { U'F', U'F', U'I' } },
    { U'\uFB04', { U'F', U'F', U'L' } },
    { U'\uFB05', { U'S', U'T' } },
    { U'\uFB06', { U'S', U'T' } },
    { U'\uFB13', { U'\u0544', U'\u0546' } },
    { U'\uFB14', { U'\u0544', U'\u0535' } },
    { U'\uFB15', { U'\u0544', U'\u053B' } },
    { U'\uFB16', { U'\u054E', U'\u0546' } },
    { U'\uFB17', { U'\u0544', U'\u053D' } },
};

// The capital of a small letter that stays one character; other
// characters stay as they are. Covers the scripts names come in: Latin-1,
// Latin Extended-A, Greek, Cyrillic and Armenian.
char32_t simple_upper(char32_t c)
{
    // Capitals that do not lie at their range's usual distance are settled first. Two of these
    // letters fall inside ranges tested below and would come out wrong there: U+0131 would become
    // U+0130, and U+03C2 the unassigned U+03A2.
    switch (c) {
    case U'\u00B5': return U'\u039C'; // micro sign: Greek capital mu
    case U'\u00FF': return U'\u0178';
    case U'\u0131': return U'I';       // dotless i
    case U'\u017F': return U'S';       // long s
    case U'\u03C2': return U'\u03A3'; // final sigma
    case U'\u03AC': return U'\u0386';
    case U'\u03CC': return U'\u038C';
    case U'\u03CD': return U'\u038E';
    case U'\u03CE': return U'\u038F';
    default: break;
    }
    // U+00F7 is the division sign, and subtracting 0x20 would turn it into the multiplication
    // sign.
    if (c >= U'\u00E0' && c <= U'\u00FE' && c != U'\u00F7')
        return c - 0x20;
    if (c >= U'\u0100' && c <= U'\u017E' && c != U'\u0130' && c != U'\u0138') {
        // Latin Extended-A pairs capitals with small letters: even and odd
        // from U+0100, odd and even in U+0139 to U+0148 and U+0179 to U+017E.
        const bool odd_pairs = (c >= U'\u0139' && c <= U'\u0148') || (c >= U'\u0179' && c <= U'\u017E');
        // U+0101 is odd and gives U+0100, while U+013A lies in an odd pair range, is even and
        // gives U+0139. Capitals fail the test and come back unchanged.
        return (odd_pairs ? (c % 2 == 0) : (c % 2 == 1)) ? c - 1 : c;
    }
    // The accented Greek epsilon, eta and iota: U+03AD to U+03AF become U+0388 to U+038A.
    if (c >= U'\u03AD' && c <= U'\u03AF')
        return c - 0x25;
    // The Greek letters and the basic Cyrillic ones share one distance: U+0431 becomes U+0411.
    if ((c >= U'\u03B1' && c <= U'\u03CB') || (c >= U'\u0430' && c <= U'\u044F'))
        return c - 0x20;
    // The further Cyrillic letters have their capitals at the start of the block: U+0451 becomes
    // U+0401.
    if (c >= U'\u0450' && c <= U'\u045F')
        return c - 0x50;
    if (c >= U'\u0561' && c <= U'\u0586')
        return c - 0x30;
    return c;
}

// The upper case of a character above 180, by the Unicode mapping, which
// may give up to three characters.
void append_upper(std::string& out, char32_t c)
{
    // The table comes before the general rules, because some of its letters lie in their ranges:
    // U+0149 would otherwise be paired with U+0148.
    for (const SpecialUpper& special : special_uppers)
        if (special.small == c) {
            for (const char32_t part : special.capital)
                if (part != 0)
                    append_utf8(out, part);
            return;
        }
    // The Greek letters with a subscript iota: the capital keeps the
    // letter's breathing and accent and writes the iota as a capital.
    if (c >= U'\u1F80' && c <= U'\u1FAF') {
        constexpr char32_t capitals[] = { U'\u1F08', U'\u1F28', U'\u1F68' }; // alpha, eta, omega
        // The block has a row of 16 characters for each of the three letters, and the last three
        // bits give breathing and accent. U+1F95 is 0x15 into the block: row 1 is eta, 0x1F28 + 5
        // is U+1F2D, and the iota follows it.
        append_utf8(out, char32_t(capitals[(c - U'\u1F80') / 16] + c % 8));
        append_utf8(out, U'\u0399');
        return;
    }
    append_utf8(out, simple_upper(c));
}

} // namespace

const render::Font& dialog_font(const render::Assets& assets)
{
    return render::font_by_number(assets, dialog_font_number);
}

const render::Font& dialog_button_font(const render::Assets& assets)
{
    return render::font_by_number(assets, button_font_number);
}

// The measured width includes the spacing after the last character, which shows nothing and is
// taken off. An empty text has no such spacing and must not come out negative.
int32_t ink_width(const render::Font& font, std::string_view text)
{
    return text.empty() ? 0 : render::text_width(font, text) - font.spacing;
}

// Solves the frame's width for the content: a title of 300 pixels needs a frame of 310, so the
// content must be 310 - 36 = 274 wide. A content already wider than that keeps its width.
int32_t content_width_for_title(const render::Font& font, std::string_view title, int32_t width)
{
    return std::max(width, ink_width(font, title) + title_margins - frame_extra_width);
}

// Measured at 0, 0 because just the width is used; the label's position and height stay as they
// were.
widget::Label widened_to_text(const render::Font& font, widget::Label label)
{
    label.rect.w = std::max(label.rect.w, dialog_text_label(font, 0, 0, label.text).rect.w);
    return label;
}

void push_widget(std::vector<DialogWidget>& widgets, DialogWidget widget)
{
    widgets.push_back(std::move(widget));
}

widget::CheckBox check_box_at(std::string_view label, int32_t x, int32_t y, int32_t width, bool checked)
{
    return { label, { x, y, width, 22 }, checked };
}

widget::TextInput focused_text_input(render::Rect rect, uint64_t max_length, std::string text)
{
    widget::TextInput input { new_text_field(max_length), rect, true, false };
    input.field.text = std::move(text);
    // The cursor counts characters, not bytes, so the two differ as soon as the text has an
    // umlaut. The count is taken from the field because the parameter has been moved from.
    input.field.cursor = render::char_count(input.field.text);
    return input;
}

// Measures the text as it stands, without wrapping: the width is that of its widest line, the
// height its number of lines. An empty text is one line high, and a final line feed adds an empty
// line, so "a\nb\n" counts as three.
widget::Label dialog_text_label(const render::Font& font, int32_t x, int32_t y, std::string text)
{
    int32_t width = 0;
    int32_t lines = 0;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        const std::string_view line = std::string_view(text).substr(start, end == std::string::npos ? end : end - start);
        width = std::max(width, ink_width(font, line));
        ++lines;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return { std::move(text), { x, y, width, lines * font.line_height } };
}

int32_t outside_text_width(int32_t ui_width)
{
    // Without a known screen width the text is not limited, so just its own line feeds break it.
    // Otherwise the frame's share is taken off, 800 leaving 764, and at least 1 pixel remains even
    // on a tiny screen.
    if (ui_width <= 0)
        return std::numeric_limits<int32_t>::max();
    return std::max(ui_width - frame_extra_width, 1);
}

// Handles each line of the text by itself, so its own line feeds stay, and breaks lines that are
// too wide at blanks. The blank at a break is dropped, as the line feed takes its place.
std::string wrapped_to_width(const render::Font& font, std::string_view text, int32_t width)
{
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view rest = text.substr(start, end - start);
        while (ink_width(font, rest) > width) {
            const size_t fit = render::text_fit_count(font, rest, width);
            // A blank just past the fitting characters still ends a line
            // that fits.
            const size_t fit_bytes = render::char_to_byte_offset(rest, fit);
            // The search starts at the first byte that no longer fits. In "ab cd" with room for
            // "ab" that byte is the blank at 2, so the line becomes "ab" and "cd" remains. A blank
            // at 0 is not used, since it would give an empty line.
            const size_t blank = fit_bytes == 0 ? std::string_view::npos : rest.rfind(' ', fit_bytes);
            if (blank != std::string_view::npos && blank > 0) {
                out.append(rest.substr(0, blank));
                rest.remove_prefix(blank + 1);
            } else {
                // With no blank to break at, the first word alone is too wide: as much of it as
                // fits is kept and the rest of that word is dropped. With room for five
                // characters, "abcdefgh ij" gives "abcde" and then "ij".
                const size_t word_end = std::min(rest.find(' '), rest.size());
                out += render::text_fit(font, rest.substr(0, word_end), width);
                rest.remove_prefix(std::min(word_end + 1, rest.size()));
                // When the cut word was the last of its line, leaving here avoids a line feed with
                // nothing behind it.
                if (rest.empty())
                    break;
            }
            out += '\n';
        }
        out.append(rest);
        if (end == text.size())
            break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

widget::Label outside_text_label(const render::Font& font, int32_t x, int32_t y, std::string_view text, int32_t width)
{
    return dialog_text_label(font, x, y, wrapped_to_width(font, text, width));
}

// The label grows in width alone; its height stays the caller's even if the text has several
// lines, so widgets placed below it need not move.
widget::Label fitted_label(const render::Font& font, std::string text, render::Rect at_least)
{
    widget::Label label = dialog_text_label(font, at_least.x, at_least.y, std::move(text));
    label.rect = { at_least.x, at_least.y, std::max(at_least.w, label.rect.w), at_least.h };
    return label;
}

// The frame takes one pixel at the top and one at the bottom. A row that would fit just in part is
// not counted, and a rectangle too low for a row gives 0.
int32_t list_visible_rows(const render::Rect& rect)
{
    return std::max(0, (rect.h - 2) / dialog_row_height);
}

int32_t text_area_visible_lines(const render::Rect& rect)
{
    return std::max(0, (rect.h - 6) / dialog_row_height);
}

// Works out the bar's rectangle and range afresh from the widget, so drawing, dragging and
// clamping can share one rule. For lists and text areas the range counts hidden lines: 30 rows
// with 8 shown scroll from 0 to 22.
std::optional<DialogScrollbar> dialog_scrollbar(const DialogWidget& widget, const render::Font& font)
{
    if (const auto* list = std::get_if<widget::ListBox>(&widget)) {
        const render::Rect& r = list->rect;
        const int32_t shown = list_visible_rows(r);
        const int32_t rows = int32_t(std::min<size_t>(list->rows.size(), INT32_MAX));
        // The bar is 12 pixels wide and leaves one for the frame: in a list at x 10 with width 100
        // it runs from 97 up to 109, and the list ends at 110.
        return DialogScrollbar { { r.x + r.w - 13, r.y + 1, 12, r.h - 2 },
            { 0, std::max(0, rows - shown), list->first_row, shown } };
    }
    if (const auto* area = std::get_if<widget::TextArea>(&widget)) {
        const render::Rect& r = area->rect;
        const int32_t shown = text_area_visible_lines(r);
        // The lines are wrapped 18 pixels narrower than the area, which keeps the text clear of
        // the bar. text_area_key wraps to the same width, so both get the same lines.
        const int32_t lines = int32_t(std::min<size_t>(wrap_text_lines(font, area->text, r.w - 18).size(), INT32_MAX));
        return DialogScrollbar { { r.x + r.w - 13, r.y + 1, 12, r.h - 2 },
            { 0, std::max(0, lines - shown), area->first_line, shown } };
    }
    if (const auto* slider = std::get_if<widget::Slider>(&widget))
        return DialogScrollbar { slider->rect, slider->range };
    return std::nullopt;
}

DialogLayout frame_dialog(DialogContent content)
{
    DialogLayout layout;
    layout.title = std::move(content.title);
    layout.disabled = std::move(content.disabled);
    layout.read_only = std::move(content.read_only);
    // The frame is never narrower than dialog_min_width; a wider content sets the width itself.
    const int32_t width = content.width + frame_extra_width < dialog_min_width + 1 ? dialog_min_width
                                                                                   : content.width + frame_extra_width;
    const int32_t height = content.height + frame_extra_height;
    layout.width = width;
    layout.height = height;
    layout.widgets = std::move(content.widgets);
    for (DialogWidget& widget : layout.widgets) {
        // Content widgets are shifted before the separator and the buttons are added, because
        // those two are already given in dialog coordinates and must not be moved again.
        place_widget(widget, content_origin_x, content_origin_y);
        // A label as wide as the content spans the frame's inner width.
        if (auto* label = std::get_if<widget::Label>(&widget); label && label->rect.w == content.width)
            label->rect.w = width - frame_extra_width;
    }
    push_widget(layout.widgets, widget::Separator { 13, height - 40, width - 26 });
    // Buttons run from right to left, 43 wide with gaps of 10, and at most three are placed. In a
    // frame 286 wide they stand at x 230, 177 and 124; the first ends at 273, level with the end
    // of the separator.
    for (size_t k = 0; k < content.buttons.size() && k < 3; ++k)
        push_widget(layout.widgets,
            widget::Button { content.buttons[k], { width - 56 - 53 * int32_t(k), height - 30, 43, 20 } });
    return layout;
}

// The dialog is passed separately from the dialog state, so the one laid out need not be the open
// one; the stored input is applied to it in either case.
DialogLayout build_dialog_for(const render::Assets& assets, const Dialog& dialog, const DialogState& dialogs,
    const DialogScene& scene)
{
    const render::Font& font = dialog_font(assets);
    DialogLayout layout = frame_dialog(dialog_content(assets, dialog, dialogs, scene));
    apply_input(layout, dialog, dialogs.input, scene.graphics, font);
    return layout;
}

// With no open dialog the layout has no widgets, so loops over it do nothing.
DialogLayout build_dialog(const render::Assets& assets, const DialogState& dialogs, const DialogScene& scene)
{
    if (!dialogs.open)
        return {};
    return build_dialog_for(assets, *dialogs.open, dialogs, scene);
}

std::string capitalize_first(std::string_view text)
{
    if (text.empty())
        return {};
    size_t offset = 0;
    const char32_t first = render::next_char(text, offset);
    std::string out;
    // For the plain letters clearing one bit makes the capital: 'a' is 0x61 and becomes 0x41.
    // Larger characters go through append_upper, which may write more than one, so a leading sharp
    // s becomes "SS".
    if (first >= U'a' && first <= U'z')
        out += char(first & ~0x20u);
    else if (first > 180)
        append_upper(out, first);
    else
        out.append(text.substr(0, offset));
    // The offset stands behind the first character, however many bytes it took, and the rest is
    // copied unchanged.
    out.append(text.substr(offset));
    return out;
}

std::vector<ListRow> format_character_rows(const std::vector<CharacterEntry>& characters)
{
    std::vector<ListRow> rows;
    rows.reserve(characters.size());
    for (const CharacterEntry& entry : characters)
        rows.push_back({ fmt::format("{} ({})", entry.name, entry.world), false });
    return rows;
}

// The rows hold three groups of twelve: index 0 is F1, index 12 is Shift+F1 (12 - 11), index 24 is
// Control+F1 (24 - 23) and index 35 is Control+F12.
std::string fkey_row_label(size_t index, std::string_view text)
{
    if (index < 12)
        return fmt::format("F{}: {}", index + 1, text);
    if (index < 24)
        return fmt::format("Shift+F{}: {}", index - 11, text);
    return fmt::format("Control+F{}: {}", index - 23, text);
}

std::string key_row_label(size_t index, std::string_view text, std::span<const KeyCode> keys)
{
    // The key table may be shorter than the hotkey table. A key of 0 means none, which is what
    // store_recorded_hotkey leaves in a row whose key was given to another.
    if (index >= keys.size() || keys[index] == 0)
        return fmt::format("(no key): {}", text);
    return fmt::format("{}: {}", key_combo_text(keys[index]), text);
}

// Rows keep the order of the table, so a selected row number serves directly as an index into the
// hotkeys and keys. The keys are read for the page that is not HotkeyPage::Always.
std::vector<ListRow> format_hotkey_rows(std::span<const Hotkey> hotkeys, HotkeyPage page,
    std::span<const KeyCode> keys)
{
    std::vector<ListRow> rows;
    rows.reserve(hotkeys.size());
    for (size_t i = 0; i < hotkeys.size(); ++i)
        rows.push_back({ page == HotkeyPage::Always ? fkey_row_label(i, hotkeys[i].text)
                                                    : key_row_label(i, hotkeys[i].text, keys),
            hotkeys[i].send_at_once });
    return rows;
}

std::vector<ListRow> format_bestiary_rows(const std::vector<protocol::BestiaryEntry>& entries)
{
    std::vector<ListRow> rows;
    rows.reserve(entries.size());
    for (const protocol::BestiaryEntry& entry : entries)
        rows.push_back({ fmt::format("{} ({})", capitalize_first(entry.name), entry.kills), false });
    return rows;
}

std::vector<ListRow> format_recording_entries(const std::vector<RecordingEntry>& entries)
{
    // Endings are removed as often as they repeat, and .jsonl goes before .qmrec, so
    // "a.qmrec.jsonl" is shown as "a".
    const auto strip = [](std::string_view& name, std::string_view ending) {
        while (name.ends_with(ending))
            name.remove_suffix(ending.size());
    };
    std::vector<ListRow> rows;
    rows.reserve(entries.size());
    for (const RecordingEntry& entry : entries) {
        std::string_view name = entry.name;
        strip(name, ".jsonl");
        strip(name, ".qmrec");
        // Sizes are rounded up, so a recording of 1 byte shows 1 kB, 2048 bytes show 2 and 2049
        // show 3. Adding the remainder test after the division avoids an overflow that rounding up
        // beforehand could cause.
        rows.push_back({ fmt::format("{} ({} kB)", name, entry.size / 1024 + (entry.size % 1024 != 0)), false });
    }
    return rows;
}

std::vector<ListRow> plain_rows(const std::vector<std::string>& names)
{
    std::vector<ListRow> rows;
    rows.reserve(names.size());
    for (const std::string& name : names)
        rows.push_back({ name, false });
    return rows;
}

// Stacks the entries downwards, with an empty label standing for a separator line. The caller gets
// the widgets together with the size they take up.
MenuColumn menu_button_column(const render::Font& font, const std::vector<MenuColumnEntry>& entries)
{
    MenuColumn column;
    int32_t y = 0;
    for (const MenuColumnEntry& entry : entries) {
        if (entry.label.empty()) {
            push_widget(column.widgets, widget::Separator { 0, y, 250 });
            y += 17;
            continue;
        }
        push_widget(column.widgets, widget::Button { entry.label, { 0, y, 86, 20 }, skin::wide_button });
        push_widget(column.widgets, dialog_text_label(font, 99, y, std::string(entry.help)));
        y += 33;
    }
    column.width = 250;
    // Each button is 20 high and followed by a gap of 13, and the last gap is taken off again. A
    // button, a separator and a button give 33 + 17 + 33 = 83, so the column is 70 high, which is
    // where the second button ends.
    column.height = y - 13;
    return column;
}

widget::Label fkey_hint_label(int32_t y)
{
    return { "F1 to F12, with Shift or Control.", { 0, y + 207, 200, 14 } };
}

// The order matters: frame_dialog puts the first label at the far right, so "No" stands to the
// right of "Yes". The labels are literals, so the views stay valid for the whole run.
std::vector<std::string_view> dialog_buttons(const Dialog& dialog)
{
    using Labels = std::vector<std::string_view>;
    switch (dialog_kind(dialog)) {
    case DialogKind::Options:
    case DialogKind::Help:
    case DialogKind::MessageBox:
    case DialogKind::About:
    case DialogKind::Bestiary:
    case DialogKind::Hint:
        return Labels { "Ok" };
    case DialogKind::LeaveGame:
        return Labels { "No", "Yes" };
    case DialogKind::CloseWarning:
        return Labels { "Cancel", "Logout", "Exit" };
    case DialogKind::GeneralOptions:
    case DialogKind::ConsoleOptions:
    case DialogKind::NetworkOptions:
        return Labels { "Cancel", "Ok", "Help" };
    case DialogKind::TextWindow:
        // A text that cannot be changed has nothing to cancel, so it gets a single button.
        if (std::get<dialog::TextWindow>(dialog).writable)
            return Labels { "Cancel", "Ok" };
        return Labels { "Ok" };
    case DialogKind::ChannelChoice:
        return Labels { "Cancel", "Open" };
    case DialogKind::AddVip:
    case DialogKind::ChannelMember:
        return Labels { "Cancel", "Add" };
    case DialogKind::WaitNotice:
    case DialogKind::WaitingList:
        return Labels { "Abort" };
    case DialogKind::RecordingList:
        return Labels { "Cancel", "Play", "Delete" };
    case DialogKind::UpdateOffer:
        // A running download shows no buttons, in step with enter_button and escape_button, which
        // give no label for it either.
        if (std::get<dialog::UpdateOffer>(dialog).progress)
            return Labels {};
        return Labels { "Later", "Update" };
    case DialogKind::BugReport:
        return Labels { "Cancel", "Send" };
    case DialogKind::HotkeyOptions:
    case DialogKind::GraphicsOptions:
    case DialogKind::EditList:
    case DialogKind::IgnoreLists:
    case DialogKind::ViolationRequest:
    case DialogKind::HintList:
    case DialogKind::OutfitChoice:
    case DialogKind::MoveCount:
    case DialogKind::MarkEdit:
    case DialogKind::EditVip:
    case DialogKind::AccountLogin:
    case DialogKind::CharacterList:
    case DialogKind::ReportForm:
        return Labels { "Cancel", "Ok" };
    }
    QM_PANIC("dialog kind {} has no buttons", int(dialog_kind(dialog)));
}

} // namespace qm::client
