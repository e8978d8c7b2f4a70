// The product's web addresses: what the program has built in, shown or
// opened for the player and where the updater looks, is on one placeholder
// host; pages the settings name stand in for the built-in ones.

#include "client/dialogs/dialog_actions.h"
#include "client/dialogs/login_dialogs.h"
#include "client/screen/game_screen.h"
#include "client/session/connection_errors.h"
#include "client/session/login_flow.h"
#include "client/tests/dialog_support.h"
#include "client/update/updater.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace qm::client {
namespace {

TEST(ProductSite, EveryAddressIsOnTheOneReservedHost)
{
    // The information box's button names the host.
    const DialogLayout about = testing::open_layout(testing::screen_with_dialog(dialog::About {}));
    const std::string host(testing::widget_at<widget::Button>(about, 7).label);
    EXPECT_TRUE(host.ends_with(".test")) << host;

    GameScreen screen = new_game_screen(content::AppearanceTable {});
    login_menu_action(session_parts(screen), LoginMenuCode::AccessAccount);
    EXPECT_EQ(screen.outbox.links, std::vector<std::string> { "https://" + host + "/" });

    for (const ConnectionTarget target : { ConnectionTarget::LoginServer, ConnectionTarget::GameServer }) {
        const std::string offline = connection_error_text(10061, target);
        EXPECT_NE(offline.find("Check " + host + "\n"), std::string::npos) << offline;
        EXPECT_NE(offline.find("info page at " + host + "/info."), std::string::npos) << offline;
    }

    EXPECT_EQ(default_update_web_base, "https://" + host);
    for (const std::string& page :
        { built_in_product_pages().front_page, built_in_product_pages().information, built_in_product_pages().registration })
        EXPECT_TRUE(page.starts_with("https://" + host + "/")) << page;
}

// Whoever ships the program names its pages in the settings; every button
// and menu entry that opens one opens the page named there.
TEST(ProductSite, TheButtonsOpenThePagesTheSettingsName)
{
    const ProductPages named { "https://example.org/help", "https://example.org/", "https://accounts.example.org/new" };
    struct Case {
        Dialog dialog;
        std::string_view button;
        std::string ProductPages::*page;
    };
    const Case cases[] = {
        { dialog::About {}, product_site_host, &ProductPages::front_page },
        { account_login_dialog(), "Create Account", &ProductPages::registration },
        { dialog::Help {}, "Manual", &ProductPages::information },
        { dialog::Help {}, "FAQ", &ProductPages::information },
        { dialog::GeneralOptions {}, "Help", &ProductPages::information },
        { dialog::ConsoleOptions {}, "Help", &ProductPages::information },
        { dialog::NetworkOptions {}, "Help", &ProductPages::information },
    };
    for (const Case& c : cases) {
        GameScreen screen = testing::screen_with_dialog(c.dialog);
        screen.settings.pages = named;
        testing::press_button(screen, c.button);
        EXPECT_EQ(screen.outbox.links, std::vector<std::string> { named.*c.page }) << c.button;
    }

    GameScreen screen = new_game_screen(content::AppearanceTable {});
    screen.settings.pages = named;
    login_menu_action(session_parts(screen), LoginMenuCode::AccessAccount);
    EXPECT_EQ(screen.outbox.links, std::vector<std::string> { named.front_page });
}

} // namespace
} // namespace qm::client
