#pragma once
// The records of the dialog actions' table, shared by every dialog family.
//
// Each family keeps the rows of its own buttons in its own module and
// exposes them as a span; dialog_actions.cpp joins the families' spans into
// the one table that `dialog_action` looks a (kind, label) up in. A family
// adds its buttons by adding rows to its own span, and its span by one line
// in the joined list.
//
// Rules: a row with a label answers that exact, case-sensitive label; a row
// with an empty label answers every other label of its kind. Exact rows win
// over catch-all rows whatever table they stand in; two exact rows for one
// (kind, label) are a fault (the first found runs).

#include "client/dialogs/dialog_layout.h"
#include "client/screen/dialog.h"
#include "client/screen/dialog_state.h"

#include <array>
#include <span>
#include <string_view>
#include <vector>

namespace qm::render {
struct Assets;
}

namespace qm::client {

// What one action is given: the parts of the screen it acts on, and copies
// of the open dialog and its layout taken before the action closes or
// replaces them.
struct ActionContext {
    DialogParts& parts;
    const render::Assets& assets;
    const DialogLayout& layout;
    const Dialog& dialog;
    std::string_view label;
};

using ActionFunction = void (*)(ActionContext&);

struct ActionRow {
    DialogKind kind;
    std::string_view label; // Empty: every label of the kind that has no row of its own.
    ActionFunction run;
};

// Every family's rows, joined in the order of the families' list.
std::span<const ActionRow> dialog_action_table();

// Check box k of the layout's states (counted from 0) becomes flag k of the
// record; a box the layout lacks clears its flag.
template<typename Record, size_t N>
void store_check_boxes(Record& record, const std::array<bool Record::*, N>& flags, const std::vector<bool>& states)
{
    for (size_t k = 0; k < N; ++k)
        record.*flags[k] = k < states.size() && states[k];
}

// The two answers most rows share: close the dialog, or leave it open.
void close_dialog_action(ActionContext&);
void keep_dialog_open_action(ActionContext&);

} // namespace qm::client
