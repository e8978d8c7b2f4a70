#include "client/tests/dialog_support.h"

#include "client/dialogs/dialog_actions.h"

namespace qm::client::testing {

GameScreen screen_with_dialog(Dialog dialog)
{
    GameScreen screen = new_game_screen(content::AppearanceTable {});
    open_dialog(screen, std::move(dialog));
    return screen;
}

DialogLayout open_layout(const GameScreen& screen)
{
    return build_dialog(generated_assets(), screen);
}

void press_button(GameScreen& screen, std::string_view label)
{
    ASSERT_TRUE(screen.dialog.has_value());
    const Dialog dialog = *screen.dialog;
    const DialogLayout layout = open_layout(screen);
    dialog_action(screen, generated_assets(), layout, dialog, label);
}

std::vector<std::pair<std::string_view, render::Rect>> layout_buttons(const DialogLayout& layout)
{
    std::vector<std::pair<std::string_view, render::Rect>> buttons;
    for (const DialogWidget& widget : layout.widgets)
        if (const auto* button = std::get_if<widget::Button>(&widget))
            buttons.emplace_back(button->label, button->rect);
    return buttons;
}

} // namespace qm::client::testing
