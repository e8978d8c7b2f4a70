/*
 * Small constructors make the login dialogs' values, and content builders turn those values,
 * together with the login state and the current time, into widgets. Time limits are stored as
 * absolute moments, so a builder can work out what is left from `now` alone and no counter has to
 * be kept. Some widgets are addressed by index from outside, which makes the order of the pushes
 * in the account and character builders part of the contract with the header's constants.
 */
#include "client/dialogs/login_dialogs.h"

#include "client/screen/login_state.h"
#include "render/font.h"

#include <fmt/format.h>

#include <algorithm>

namespace qm::client {

namespace {

constexpr render::Color status_grey { 192, 192, 192 };
constexpr render::Color status_red { 248, 96, 96 };
constexpr render::Color flag_yes { 96, 248, 96 };
constexpr render::Color flag_no { 248, 96, 96 };
constexpr ScreenMs wait_notice_ms = 2000;

// A text run of the status lines, 14 pixels high, its text centred in them.
widget::ClippedText status_run(const render::Font& font, std::string text, int32_t x, int32_t y, render::Color colour)
{
    // The box is exactly as wide as the text's ink, which lets a caller put the next run right
    // behind it by adding up widths. The offset centres the font in the row: a font 10 pixels tall
    // moves down by 2 in a 14-pixel row.
    const int32_t width = ink_width(font, text);
    const int32_t offset = (dialog_row_height - font.tallest) / 2;
    return { std::move(text), { x, y, width, dialog_row_height }, x, y + offset, render::TextAlign::Left, colour };
}

// The day count selects one of four forms: 0 is a free account, 65535 an unlimited one, 14 and
// more a plain grey line, and 1 to 13 a line with the count in red.
void push_account_status(std::vector<DialogWidget>& widgets, const render::Font& font, uint16_t premium_days)
{
    constexpr int32_t y = 188;
    if (premium_days == 0) {
        push_widget(widgets, status_run(font, "Free Account", 0, y, status_grey));
        return;
    }
    // This must come before the test for more than 13 days, which would otherwise show it as 65535
    // days left.
    if (premium_days == 65535) {
        push_widget(widgets, status_run(font, "Unlimited Premium Account", 0, y, status_grey));
        return;
    }
    const std::string_view plural = premium_days > 1 ? "s" : "";
    if (premium_days > 13) {
        push_widget(widgets,
            status_run(font, fmt::format("Premium Account ({} day{} left)", premium_days, plural), 0, y, status_grey));
        return;
    }
    // Few days left: the count stands out in red.
    const std::string opening = "Premium Account (";
    const std::string days = fmt::format("{} day{} left", premium_days, plural);
    // One run has one colour, so the line is split in three, and each run starts where the widths
    // of the earlier ones end.
    const int32_t opening_width = ink_width(font, opening);
    const int32_t days_width = ink_width(font, days);
    push_widget(widgets, status_run(font, opening, 0, y, status_grey));
    push_widget(widgets, status_run(font, days, opening_width, y, status_red));
    push_widget(widgets, status_run(font, ")", opening_width + days_width, y, status_grey));
}

std::vector<render::Color> character_row_colours(const std::vector<CharacterEntry>& characters)
{
    // The colours are all or nothing: one character without a flag leaves the whole list
    // uncoloured. The result is therefore either empty or has one colour per row, and the flags
    // read below are known to be present.
    const bool all_flagged = std::all_of(characters.begin(), characters.end(),
        [](const CharacterEntry& entry) { return entry.flag.has_value(); });
    std::vector<render::Color> colours;
    if (!all_flagged)
        return colours;
    for (const CharacterEntry& entry : characters)
        colours.push_back(*entry.flag ? flag_yes : flag_no);
    return colours;
}

} // namespace

Dialog account_login_dialog()
{
    return dialog::AccountLogin {};
}

Dialog character_list_dialog(ScreenMs now)
{
    // Opened at 5000, the list closes at 35000.
    return dialog::CharacterList { now + character_list_open_ms };
}

Dialog message_box_dialog(std::string title, std::string text)
{
    return dialog::MessageBox { std::move(title), std::move(text) };
}

Dialog leave_game_dialog()
{
    return dialog::LeaveGame { "Warning", "Are you sure you want to leave Quillmere?" };
}

Dialog character_list_loading_notice()
{
    return dialog::WaitNotice { "Connecting", "Your character list is being loaded. Please wait.", std::nullopt };
}

Dialog character_list_wait_notice(ScreenMs now)
{
    return dialog::WaitNotice { "Please wait", "Please wait for your character list.", now + wait_notice_ms };
}

Dialog game_world_connecting_notice()
{
    return dialog::WaitNotice { "Connecting", "Connecting to the game world. Please wait.", std::nullopt };
}

Dialog waiting_list_dialog(std::string text, uint8_t seconds, ScreenMs now)
{
    // The seconds are widened before the multiplication. They are also kept beside the deadline,
    // because the bar and the dialog's width need the length of the whole wait and not just its
    // end.
    return dialog::WaitingList { std::move(text), now + ScreenMs(seconds) * 1000, seconds };
}

std::string reconnect_count_text(int32_t tenths)
{
    // Counts are rounded up past the next full step, so the text never reaches zero: 0 to 9 tenths
    // read "1 second", 10 tenths "2 seconds" and 590 tenths "60 seconds". From 591 on it speaks of
    // minutes, starting at 2 (601 / 600 + 1), so "minutes" needs no singular.
    if (tenths < 591)
        return fmt::format("Trying to reconnect in {} second{}.", (tenths + 10) / 10, tenths < 10 ? "" : "s");
    return fmt::format("Trying to reconnect in {} minutes.", (tenths + 10) / 600 + 1);
}

DialogContent message_family_content(const render::Font& font, const Dialog& dialog, int32_t max_width)
{
    // A dialog of another kind would get an empty title and text here; its buttons would still
    // come from `dialog_buttons`.
    DialogContent content;
    std::string text;
    if (const auto* box = std::get_if<dialog::MessageBox>(&dialog)) {
        content.title = box->title;
        text = box->text;
    } else if (const auto* question = std::get_if<dialog::LeaveGame>(&dialog)) {
        content.title = question->title;
        text = question->text;
    } else if (const auto* notice = std::get_if<dialog::WaitNotice>(&dialog)) {
        content.title = notice->title;
        text = notice->text;
    }
    widget::Label label = outside_text_label(font, 0, 0, text, max_width);
    content.width = label.rect.w;
    content.height = label.rect.h;
    push_widget(content.widgets, std::move(label));
    content.buttons = dialog_buttons(dialog);
    return content;
}

DialogContent account_login_content()
{
    DialogContent content;
    content.title = "Enter Game";
    content.width = 200;
    content.height = 86;
    // Both labels are pushed before the inputs so that the fields get the indices
    // `account_number_widget` (2) and `password_widget` (3).
    push_widget(content.widgets, widget::Label { "Account number:", { 0, 2, 107, 14 } });
    push_widget(content.widgets, widget::Label { "Password:", { 0, 31, 107, 14 } });
    // Both fields are masked and start empty every time: the account
    // number is as private as the password.
    push_widget(content.widgets,
        widget::TextInput { new_text_field(account_number_max_length), { 114, 0, 86, 16 }, true, true });
    push_widget(content.widgets,
        widget::TextInput { new_text_field(password_max_length), { 114, 29, 86, 16 }, false, true });
    push_widget(content.widgets, widget::Label { "If you don't have\nan account yet:", { 0, 58, 114, 28 } });
    push_widget(content.widgets, widget::Button { "Create Account", { 114, 62, 86, 20 }, skin::wide_button });
    content.buttons = { "Cancel", "Ok" };
    return content;
}

DialogContent character_list_content(const render::Font& font, const LoginState& login)
{
    DialogContent content;
    content.title = "Select Character";
    content.width = 200;
    content.height = 202;
    push_widget(content.widgets, widget::Label { "Select character:", { 0, 0, 200, 14 } });
    widget::ListBox list;
    list.rows = format_character_rows(login.characters);
    // Colours run parallel to the rows by index, so both are made from `login.characters` in its
    // own order.
    list.row_colours = character_row_colours(login.characters);
    list.rect = { 0, 15, 200, 146 };
    push_widget(content.widgets, std::move(list));
    // The heading at 174 and the status line at 188 are one 14-pixel row apart, and the second
    // ends at 202, the content's height.
    push_widget(content.widgets, status_run(font, "Account Status:", 0, 174, status_grey));
    push_account_status(content.widgets, font, login.premium_days);
    content.buttons = { "Cancel", "Ok" };
    return content;
}

DialogContent waiting_list_content(const render::Font& font, const dialog::WaitingList& waiting, ScreenMs now,
    int32_t max_width)
{
    // Everything is counted in tenths of a second. Time past the deadline counts as 0 left, and
    // the rest is held to the whole wait. For a 30-second wait with 12 340 ms to go, `left` is
    // 123, the bar stands at 177 of 300 and the text says 13 seconds.
    const int32_t total = int32_t(waiting.seconds) * 10;
    const ScreenMs left_ms = waiting.retry_at - now;
    const int32_t left = int32_t(std::min<ScreenMs>(left_ms > 0 ? left_ms / 100 : 0, total));

    DialogContent content;
    content.title = "Please wait";
    widget::Label label = outside_text_label(font, 0, 0, waiting.text, max_width);
    const int32_t text_height = label.rect.h;
    // Wide enough for the whole wait and four more digits, so the dialog
    // keeps its width while the count goes down.
    const int32_t width = std::max({ label.rect.w,
        ink_width(font, reconnect_count_text(total)) + ink_width(font, "8888"), int32_t(12) });
    label.rect.w = width;
    push_widget(content.widgets, std::move(label));
    // The bar fills as the wait passes. It begins 13 pixels under the text and is 11 high; another
    // 13 pixels lead to the count at 37, whose 14-pixel row ends at 51, the figure added to the
    // height below.
    push_widget(content.widgets, widget::ProgressBar { { 0, text_height + 13, width, 11 }, total - left, total });
    push_widget(content.widgets, widget::Label { reconnect_count_text(left), { 0, text_height + 37, width, 14 } });
    content.width = width;
    content.height = text_height + 51;
    content.buttons = { "Abort" };
    return content;
}

} // namespace qm::client
