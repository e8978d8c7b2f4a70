// The product's web addresses: whatever the player is shown or sent to,
// and where the updater looks, is on one placeholder host.

#include "client/dialogs/dialog_actions.h"
#include "client/screen/game_screen.h"
#include "client/session/connection_errors.h"
#include "client/session/login_flow.h"
#include "client/tests/dialog_support.h"
#include "client/update/updater.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

TEST(ProductSite, EveryAddressIsOnTheOneReservedHost)
{
    // The information box's button names the host.
    const DialogLayout about = testing::open_layout(testing::screen_with_dialog(dialog::About {}));
    const std::string host(testing::widget_at<widget::Button>(about, 7).label);
    EXPECT_TRUE(host.ends_with(".test")) << host;

    GameScreen screen = new_game_screen(content::AppearanceTable {});
    login_menu_action(screen, LoginMenuCode::AccessAccount);
    EXPECT_EQ(screen.outbox.links, std::vector<std::string> { "https://" + host + "/" });

    for (const ConnectionTarget target : { ConnectionTarget::LoginServer, ConnectionTarget::GameServer }) {
        const std::string offline = connection_error_text(10061, target);
        EXPECT_NE(offline.find("Check " + host + "\n"), std::string::npos) << offline;
        EXPECT_NE(offline.find("info page at " + host + "/info."), std::string::npos) << offline;
    }

    EXPECT_EQ(default_update_web_base, "https://" + host);
    for (const std::string& page :
        { product_pages().front_page, product_pages().information, product_pages().registration })
        EXPECT_TRUE(page.starts_with("https://" + host + "/")) << page;
}

} // namespace
} // namespace qm::client
