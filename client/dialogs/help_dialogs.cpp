/*
 * Lays out the help menu, the text window, the bestiary and the hint page, and carries out the
 * buttons of the first two. The content functions are given the dialog's state, and for the
 * bestiary the list selection as well, and measure text with the font or assets so that sizes
 * follow the words. Two helpers, `text_window_header` and `bestiary_details`, decide the wording
 * from which values are filled in. The actions run later from the table: they close the dialog and
 * then open another one, queue a step or push a command to the outbox.
 */
#include "client/dialogs/help_dialogs.h"

#include "client/dialogs/dialog_actions.h"
#include "client/dialogs/dialog_draw.h"
#include "client/dialogs/hint_pages.h"
#include "client/net/outbox.h"
#include "client/screen/tutorial_hints.h"
#include "client/ui/help_text.h"
#include "render/font.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>

namespace qm::client {

namespace {

// The channel where tutors answer new players' questions.
constexpr uint16_t tutor_channel = 7;

// Ends each header of a writable window, whichever form the rest of the header takes.
constexpr std::string_view new_text_prompt = "You can enter new text.";

void show_client_help(ActionContext& c)
{
    close_dialog(c.parts);
    // Help mode is only queued here as a step; it has not started when this returns.
    c.parts.steps.emplace_back(std::in_place_type<screen_step::StartHelpMode>);
}

// The hint list comes first; the help menu waits behind it for when the
// player is done with the hints.
void show_hint_list(ActionContext& c)
{
    // The menu that was clicked is closed first, so that the one opened below is the only help
    // menu left waiting.
    close_dialog(c.parts);
    open_dialog(c.parts.dialogs, dialog::HintList {});
    open_dialog(c.parts.dialogs, dialog::Help {});
}

// Only asks the server for the channel; nothing is opened on the client's side here.
void ask_tutor(ActionContext& c)
{
    push_command(c.parts.outbox, protocol::client::OpenChannel { tutor_channel });
    close_dialog(c.parts);
}

void request_rule_violation(ActionContext& c)
{
    close_dialog(c.parts);
    open_dialog(c.parts.dialogs, dialog::ViolationRequest {});
}

// Serves both the "Manual" and the "FAQ" row, which therefore lead to the same page.
void open_information_page(ActionContext& c)
{
    close_dialog(c.parts);
    open_web_page(c.parts.outbox, c.parts.pages.information);
}

void send_written_text(ActionContext& c)
{
    const auto& window = std::get<dialog::TextWindow>(c.dialog);
    // Read-only windows have an "Ok" button too and reach this action, but for them it just closes
    // the window. For a writable one the reply is sent even if the text is empty or unchanged,
    // together with the window's id.
    if (window.writable)
        push_command(c.parts.outbox,
            protocol::client::TextWindowReply { window.window_id, first_text_area(c.layout.widgets).value_or("") });
    close_dialog(c.parts);
}

// The six help rows share one dialog kind, so the label alone tells them apart. A label changed
// here has to be changed in `help_menu_content` as well, and the other way round.
constexpr std::array help_rows {
    ActionRow { DialogKind::Help, "Client Help", show_client_help },
    ActionRow { DialogKind::Help, "Hints", show_hint_list },
    ActionRow { DialogKind::Help, "Tutor Help", ask_tutor },
    ActionRow { DialogKind::Help, "Rule Violation", request_rule_violation },
    ActionRow { DialogKind::Help, "Manual", open_information_page },
    ActionRow { DialogKind::Help, "FAQ", open_information_page },
    ActionRow { DialogKind::TextWindow, "Ok", send_written_text },
};

// The count is in characters while `substr` counts bytes, so it is converted first. Cutting at the
// bare count could split a character that takes several bytes.
std::string first_characters(std::string_view text, size_t count)
{
    return std::string(text.substr(0, render::char_to_byte_offset(text, count)));
}

// The values are given by position, so the order head, body, legs, feet has to match the fields of
// the preview type.
OutfitPreviewLook preview_of(const protocol::Outfit& outfit)
{
    return { outfit.look_type, { outfit.head, outfit.body, outfit.legs, outfit.feet }, outfit.addons };
}

// An empty list reads "nothing", so that the line in the bestiary says "Immune to: nothing"
// instead of stopping after the colon.
std::string joined(const std::vector<std::string>& names)
{
    if (names.empty())
        return "nothing";
    return fmt::format("{}", fmt::join(names, ", "));
}

} // namespace

// `hint_content` passes its number through here before it looks up title and text, so both lookups
// get the same number, within 1 and `hint_count`.
uint8_t shown_hint(uint8_t hint)
{
    return std::clamp<uint8_t>(hint, 1, hint_count);
}

// The wording depends on three things: whether the window is writable, whether it has text and
// whether the author is known.
std::string text_window_header(const dialog::TextWindow& window)
{
    if (!window.writable) {
        // Emptiness is tested before the author, so an empty text never names one, even if the
        // window has it.
        if (window.text.empty())
            return "It is empty.";
        if (window.author.empty())
            return "You read the following.";
        return fmt::format("You read the following, written by\n{}.", window.author);
    }
    if (window.text.empty())
        return fmt::format("It is currently empty.\n{}", new_text_prompt);
    if (window.author.empty())
        return fmt::format("You read the following.\n{}", new_text_prompt);
    // This is the longest form, three lines for an author's name without line feeds. At 14 pixels
    // a line that fills the 42 pixels `text_window_content` gives the header.
    return fmt::format("You read the following, written by\n{}.\n{}", window.author, new_text_prompt);
}

// The two parts are decided separately, each by the optional fields in the entry and not by its
// kill count. The kill numbers appear only in the wording of the notices.
std::string bestiary_details(const protocol::BestiaryEntry& entry)
{
    std::string text;
    // Both values are needed: if just one is there, the notice is shown and the other stays
    // unseen.
    if (entry.hit_points && entry.experience)
        text += fmt::format("Hit points: {}\nExperience: {}\n", *entry.hit_points, *entry.experience);
    else
        text += fmt::format("Its hit points and experience\nshow at {} kills.\n", bestiary_values_kills);
    text += '\n';
    // Returning here when either list is missing is what allows both to be dereferenced below.
    if (!entry.immunities || !entry.loot) {
        text += fmt::format("What it is immune to and\nwhat you looted from it\nshow at {} kills.\n",
            bestiary_details_kills);
        return text;
    }
    text += fmt::format("Immune to: {}\n\nLooted:\n", joined(*entry.immunities));
    // A loot list that is present but empty means nothing was looted so far, which differs from a
    // missing list, already handled by the notice above.
    if (entry.loot->empty())
        text += "nothing yet\n";
    for (const std::string& name : *entry.loot)
        text += fmt::format("{}\n", name);
    return text;
}

DialogContent help_menu_content(const render::Font& font)
{
    MenuColumn column = menu_button_column(font,
        {
            { "Client Help", "Click here to get\ninfo on the client." },
            { "Hints", "Show previous hints" },
            { "Tutor Help", "Ask a tutor for help" },
            { "Rule Violation", "Report rule violations" },
            { "Manual", "Read the manual on\nthe website" },
            { "FAQ", "Read the FAQ on\nthe website." },
        });
    DialogContent content;
    content.title = "Help";
    content.buttons = { "Ok" };
    // Only the widgets are moved out of the column; its width and height are plain numbers and can
    // still be read afterwards.
    content.widgets = std::move(column.widgets);
    content.width = column.width;
    content.height = column.height;
    return content;
}

DialogContent text_window_content(const render::Font& font, const dialog::TextWindow& window)
{
    // A long author's name widens the window rather than being cut.
    widget::Label header = fitted_label(font, text_window_header(window), { 45, 0, 205, 42 });
    DialogContent content;
    content.title = window.writable ? "Edit Text" : "Show Text";
    content.buttons = window.writable ? std::vector<std::string_view> { "Cancel", "Ok" }
                                      : std::vector<std::string_view> { "Ok" };
    // The header starts at 45 and is at least meant to fill 205 pixels, which gives the usual 250.
    // A header 300 wide makes the content 345 wide. This has to be read before the header is moved
    // into the widget list below.
    content.width = std::max(250, header.rect.x + header.rect.w);
    content.height = 177;
    push_widget(content.widgets, std::move(header));
    push_widget(content.widgets, widget::IconView { window.item_type, { 0, 0, 32, 32 } });
    widget::TextArea area;
    // The text is cut to the maximum length before it reaches the text area, in read-only windows
    // as well as writable ones.
    area.text = first_characters(window.text, window.max_length);
    area.rect = { 0, 45, content.width, 132 };
    area.editable = window.writable;
    push_widget(content.widgets, std::move(area));
    return content;
}

// The list is always shown on the left; the right side holds either a prompt or the chosen
// creature's picture, name, kills and details.
DialogContent bestiary_content(const render::Font& font, const dialog::Bestiary& bestiary,
    std::optional<uint64_t> selection)
{
    DialogContent content;
    content.title = "Bestiary";
    content.buttons = { "Ok" };
    content.width = 370;
    content.height = 281;
    auto& widgets = content.widgets;
    // The line above the list may run on over the details, which start lower.
    push_widget(widgets,
        fitted_label(font, bestiary.entries.empty() ? "You have killed no creatures yet." : "Creatures killed:",
            { 0, 0, 160, 14 }));
    widget::ListBox list;
    // The selection is used below as an index into `entries`, so the rows have to be in the same
    // order as the entries.
    list.rows = format_bestiary_rows(bestiary.entries);
    list.rect = { 0, 15, 160, 266 };
    push_widget(widgets, std::move(list));

    // The comparison also covers an empty bestiary: with a size of 0 every selection is out of
    // range and the prompt is shown.
    if (!selection || *selection >= bestiary.entries.size()) {
        push_widget(widgets, widget::TextArea { std::nullopt, std::nullopt, "Select a creature.", { 170, 15, 200, 266 } });
        return content;
    }
    const protocol::BestiaryEntry& entry = bestiary.entries[size_t(*selection)];
    push_widget(widgets, widget::OutfitView { { 170, 15, 68, 68 }, preview_of(entry.outfit) });
    // A name too long for the column beside the picture wraps onto up to
    // three lines (the last one cut with "..."), centred on the picture
    // with the kill count below, rather than running out of the dialog.
    constexpr int32_t name_width = 122;
    constexpr size_t most_name_lines = 3;
    const std::string name = capitalize_first(entry.name);
    std::vector<std::string> lines;
    for (const WrappedLine& line : wrap_text_lines(font, name, name_width)) {
        // Each wrapped line is a range within `name`, from `start` up to but not including `end`,
        // so `name` must stay unchanged while the loop runs.
        std::string text(std::string_view(name).substr(size_t(line.start), size_t(line.end - line.start)));
        // Spaces left at a break are dropped, so that joining lines below puts exactly one space
        // between the words.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        // Once three lines are full, each further piece is appended to the last line, which is
        // then fitted to the width again. The list never grows past three, so the height worked
        // out below stays bounded.
        if (lines.size() == most_name_lines) {
            lines.back() = render::text_fit(font, lines.back() + " " + text, name_width);
            continue;
        }
        lines.push_back(std::move(text));
    }
    // An empty name gives no lines but still takes the height of one, which keeps the kill count
    // in its usual place.
    const int32_t line_count = int32_t(std::max<size_t>(lines.size(), 1));
    // Each extra line moves the top up by half a line: one line starts at 32, two at 25 and three
    // at 18. The kill count, 2 pixels under the name, moves down by the same half line, so the
    // middle of the block stays at 47.
    const int32_t name_top = 32 - 7 * (line_count - 1);
    push_widget(widgets, widget::Label { fmt::format("{}", fmt::join(lines, "\n")), { 248, name_top, name_width, 14 * line_count } });
    push_widget(widgets,
        widget::Label { fmt::format("Killed: {}", entry.kills), { 248, name_top + 14 * line_count + 2, name_width, 14 } });
    push_widget(widgets, widget::TextArea { std::nullopt, std::nullopt, bestiary_details(entry), { 170, 88, 200, 193 } });
    return content;
}

// The text is laid out first and the dialog sized afterwards, because the size comes from the
// finished runs.
DialogContent hint_content(const render::Assets& assets, const dialog::Hint& hint)
{
    const uint8_t number = shown_hint(hint.hint);
    // A line keeps the word that crosses the wrap width, so a page wrapped
    // at its full width would have those words cut by its edge. The wrap
    // width shrinks by the overhang until every line fits; each pass moves
    // at least one word down, so few passes are needed.
    int32_t wrap_width = hint_page_width;
    std::vector<HelpRun> runs = layout_help_text(assets, hint_text(number), wrap_width);
    render::Size extent = help_runs_extent(assets, runs);
    // The second condition ends the loop when narrowing cannot help, as with a single word wider
    // than the page. Otherwise an extent of 412 at wrap width 400 gives 388 for the next pass. The
    // overhang is above 0 whenever the body runs, so the wrap width falls each time.
    while (extent.width > hint_page_width && wrap_width > hint_page_width / 2) {
        wrap_width -= extent.width - hint_page_width;
        runs = layout_help_text(assets, hint_text(number), wrap_width);
        extent = help_runs_extent(assets, runs);
    }
    // The loop may end with a page that is still too wide, and nothing before this limits the
    // height, so both are capped here.
    const int32_t width = std::min(extent.width, hint_page_width);
    const int32_t height = std::min(extent.height, hint_page_height);

    DialogContent content;
    content.title = std::string(hint_title(number));
    content.buttons = { "Ok" };
    content.width = width;
    content.height = height;
    push_widget(content.widgets, widget::RichText { std::move(runs), { 0, 0, width, height } });
    return content;
}

std::span<const ActionRow> help_action_rows()
{
    // The span points into a table with static storage, so the caller may keep it.
    return help_rows;
}

} // namespace qm::client
