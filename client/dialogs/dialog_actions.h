#pragma once
// The dialog buttons' actions: one dispatcher chosen by the dialog's kind
// and the pressed button's exact label.
//
// `dialog_action` runs when a button is pressed by mouse, by Enter or
// Escape, or by a double click on a list row. It is given a copy of the
// open dialog and its layout, because the action closes or replaces the
// open dialog while it still reads the dialog's data and the widgets'
// values (typed texts, ticks, selections).
//
// Rules: labels are compared as exact, case-sensitive bytes. The actions
// are rows of one table keyed on (kind, label); a row with an empty label
// is its kind's answer to every other label. A label that no row knows
// closes the dialog, except "Help", which leaves it open. Adding a kind's
// actions is adding rows.

#include "client/dialogs/dialog_layout.h"
#include "client/screen/dialog.h"
#include "client/screen/dialog_state.h"
#include "client/update/product_site.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct Outbox;

// Runs the action of the button labelled `label` of the dialog. What it asks
// of the whole screen is added to the parts' steps.
void dialog_action(DialogParts&, const render::Assets&, const DialogLayout&, const Dialog&, std::string_view label);

// What an action reads of the layout, in widget order.
std::vector<bool> check_box_states(const std::vector<DialogWidget>&);
// Whether check box `number` (counted from 1) of those states is ticked;
// a box the layout lacks is not.
bool check_box_checked(const std::vector<bool>& states, size_t number);
std::vector<std::string> text_input_texts(const std::vector<DialogWidget>&);
std::optional<std::string> first_text_input(const std::vector<DialogWidget>&);
std::optional<std::string> first_text_area(const std::vector<DialogWidget>&);
std::optional<size_t> label_index(const std::vector<std::string_view>& labels, std::string_view label);
bool has_cancel_button(const std::vector<DialogWidget>&);

// The message of the day's box when there is none.
Dialog motd_box();

// The product's web pages, which the actions open.

// Leaves full screen and hands the address to the shell, which opens it.
void open_web_page(Outbox&, std::string_view address);

} // namespace qm::client
