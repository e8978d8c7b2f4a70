// The dialog actions' joined table and what its rows do.

#include "client/dialogs/dialog_action_rows.h"
#include "client/dialogs/dialog_actions.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace qm::client {
namespace {

// The families' tables are written apart; a (kind, label) answered twice
// would silently run whichever row was joined first.
TEST(DialogActionTable, NoKindAndLabelIsAnsweredTwice)
{
    std::set<std::pair<DialogKind, std::string_view>> seen;
    for (const ActionRow& row : dialog_action_table()) {
        EXPECT_TRUE(seen.emplace(row.kind, row.label).second)
            << "kind " << int(row.kind) << " label \"" << row.label << "\" has two rows";
        EXPECT_NE(row.run, nullptr);
    }
    EXPECT_FALSE(seen.empty());
}

} // namespace
} // namespace qm::client
