#pragma once
// What the dialog family tests share: a screen with a dialog open, typed
// access to a layout's widgets, and pressing a button as the player does.

#include "client/dialogs/dialog_layout.h"
#include "client/screen/dialog.h"
#include "client/screen/game_screen.h"
#include "client/tests/screen_support.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

namespace qm::client::testing {

// A fresh game screen (in the game) with the dialog open.
GameScreen screen_with_dialog(Dialog);

// The open dialog's layout.
DialogLayout open_layout(const GameScreen&);

// Runs the action of the open dialog's button labelled so, as a click on
// it does: on a copy of the dialog and its layout. Fails the test when the
// layout has no such button.
void press_button(GameScreen&, std::string_view label);

// Runs the open dialog's action for a label it does not show, as no click
// can: for the tests of what the action table falls back to.
void run_label_action(GameScreen&, std::string_view label);

template<typename W>
const W& widget_at(const DialogLayout& layout, size_t index)
{
    const W* found = index < layout.widgets.size() ? std::get_if<W>(&layout.widgets[index]) : nullptr;
    EXPECT_NE(found, nullptr) << "widget " << index << " is missing or of another kind";
    static const W none {};
    return found ? *found : none;
}

// The buttons of the layout in widget order, with their rectangles.
std::vector<std::pair<std::string_view, render::Rect>> layout_buttons(const DialogLayout&);

// Every text of the layout is shown whole: labels' lines within their
// rectangles, button labels within their buttons, check box labels within
// their boxes, clipped runs within their clip rectangles.
void expect_texts_fit(const DialogLayout&);

} // namespace qm::client::testing
