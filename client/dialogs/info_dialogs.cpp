/*
 * Two halves meet in these dialogs: builders turn a dialog value into widgets, size and buttons,
 * and the rows of `info_rows` tie a dialog kind and a button caption to the function a press runs.
 * Those functions do no slow work themselves; they queue a command, raise a request flag or ask
 * for a web page. The update offer links both halves through its optional `progress`: empty means
 * the question is still open, and any value, even 0, means the download runs and the builder draws
 * a bar.
 */
#include "client/dialogs/info_dialogs.h"

#include "client/dialogs/dialog_actions.h"
#include "client/net/outbox.h"
#include "client/screen/login_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>

namespace qm::client {

namespace {

constexpr render::Color about_grey { 176, 176, 176 };

widget::ClippedText about_line(std::string text, int32_t y)
{
    // The anchor x of 104 is the middle of the clip box (9 + 190 / 2), so centred text stays
    // centred in what can be seen.
    return { std::move(text), { 9, 9, 190, 70 }, 104, y, render::TextAlign::Centre, about_grey };
}

// Kilobytes for the progress bar, which counts in 32-bit signed steps.
int32_t saturated_kilobytes(uint64_t bytes)
{
    // The limit is applied while the value is still 64 bits wide, so the cast cannot wrap to a
    // negative step. Division rounds down: 5 000 000 bytes give 4882, and anything below 1024
    // bytes gives 0.
    return int32_t(std::min<uint64_t>(bytes / 1024, std::numeric_limits<int32_t>::max()));
}

void log_out_and_close(ActionContext& c)
{
    push_command(c.parts.outbox, protocol::client::Logout {});
    close_dialog(c.parts);
}

// The program ends without logging the character out; the warning said so.
void exit_without_logout(ActionContext& c)
{
    // Nothing is sent to the server here; the quit flag alone carries the request onwards.
    close_dialog(c.parts);
    c.parts.login.quit_requested = true;
}

void open_front_page(ActionContext& c)
{
    open_web_page(c.parts.outbox, c.parts.pages.front_page);
}

// The first press starts the download and keeps the dialog to show its
// progress; a press while it runs only closes the dialog.
void start_update(ActionContext& c)
{
    if (std::get<dialog::UpdateOffer>(c.dialog).progress) {
        close_dialog(c.parts);
        return;
    }
    // The request stands even if no update offer is open any more. Setting `progress` to 0 makes
    // the optional hold a value, which is what turns the next press into a plain close.
    c.parts.outbox.update_requested = true;
    if (c.parts.dialogs.open)
        if (auto* offer = std::get_if<dialog::UpdateOffer>(&*c.parts.dialogs.open))
            offer->progress = 0;
}

// The About row and the button in `about_content` take their caption from the same constant, so
// they cannot drift apart.
constexpr std::array info_rows {
    ActionRow { DialogKind::CloseWarning, "Logout", log_out_and_close },
    ActionRow { DialogKind::CloseWarning, "Exit", exit_without_logout },
    ActionRow { DialogKind::About, product_site_host, open_front_page },
    ActionRow { DialogKind::UpdateOffer, "Update", start_update },
};

} // namespace

std::string megabytes_text(uint64_t bytes)
{
    // These are decimal megabytes, while the progress bar counts units of 1024 bytes; the two
    // figures are not interchangeable.
    return fmt::format("{:.1f}", double(bytes) / 1'000'000.0);
}

DialogContent close_warning_content(const render::Font& font, int32_t max_width)
{
    widget::Label text = outside_text_label(font, 0, 0,
        "If you shut down the program, your character might stay in the game.\n"
        "Click on \"Logout\" to ensure that your character leaves the game properly.\n"
        "Click on \"Exit\" if you want to exit the program without logging out your character.",
        max_width);
    DialogContent content;
    content.title = "Warning";
    content.width = text.rect.w;
    content.height = text.rect.h;
    content.widgets.push_back(std::move(text));
    content.buttons = dialog_buttons(dialog::CloseWarning {});
    return content;
}

DialogContent about_content()
{
    DialogContent content;
    content.title = "Info";
    content.width = 208;
    content.height = 129;
    content.buttons = dialog_buttons(dialog::About {});
    auto& w = content.widgets;
    push_widget(w, widget::FrameBox { { 0, 0, 208, 129 } });
    // The empty first and last runs keep the box's five-line grid.
    push_widget(w, about_line("", 9));
    // Lines are 14 pixels apart, from 9 to 65, and five of them fill the 70-pixel clip box
    // exactly.
    push_widget(w, about_line("Hello,", 23));
    push_widget(w, about_line("funny you pressed", 37));
    push_widget(w, about_line("the Info button.", 51));
    push_widget(w, about_line("", 65));
    push_widget(w, widget::Separator { 9, 83, 190 });
    push_widget(w, widget::Button { product_site_host, { 113, 100, 86, 20 }, skin::wide_button });
    push_widget(w,
        widget::ClippedText { "Official Website", { 9, 103, 104, 14 }, 9, 105, render::TextAlign::Left, about_grey });
    return content;
}

DialogContent update_offer_content(const render::Font& font, const dialog::UpdateOffer& offer, int32_t max_width)
{
    // Clamping keeps the text and the bar from passing the full size if more bytes are reported
    // than the offer named.
    const uint64_t fetched = std::min(offer.progress.value_or(0), offer.size);
    const std::string text = offer.progress
        ? fmt::format("Downloading version {}...\n{} of {} MB", offer.version, megabytes_text(fetched),
              megabytes_text(offer.size))
        : fmt::format("Version {} is available ({} MB).\nUpdate now? The client starts again.", offer.version,
              megabytes_text(offer.size));
    widget::Label label = outside_text_label(font, 0, 0, text, max_width);
    const int32_t width = std::max(label.rect.w, 12);
    const int32_t height = label.rect.h;
    label.rect.w = width;

    DialogContent content;
    content.title = "Update";
    content.width = width;
    content.widgets.push_back(std::move(label));
    if (offer.progress) {
        // A size below 1024 bytes rounds down to 0 kilobytes, so the maximum is raised to 1 to
        // keep the bar's range from being empty. The bar starts 13 pixels under the text and is 11
        // high, hence the 24 added to the height.
        const int32_t maximum = saturated_kilobytes(offer.size);
        push_widget(content.widgets,
            widget::ProgressBar { { 0, height + 13, width, 11 }, saturated_kilobytes(fetched), maximum < 2 ? 1 : maximum });
        content.height = height + 24;
    } else
        content.height = height;
    content.buttons = dialog_buttons(offer);
    return content;
}

std::span<const ActionRow> info_dialog_actions()
{
    return info_rows;
}

} // namespace qm::client
