// The byte examples of server messages and client commands, beside the
// refusals of messages_test.cpp and the round trips of
// messages_round_trip_test.cpp: three files, so that none compiles for long.

#include "protocol/client_commands.h"
#include "protocol/server_messages.h"
#include "protocol/wire_text.h"

#include "protocol/tests/wire_bytes.h"

#include <gtest/gtest.h>

#include <variant>

using namespace qm;
using namespace qm::protocol;
using wire_test::hex;
using wire_test::same_value;
using wire_test::to_hex;

namespace {

using Example = std::variant<ServerMessage, ClientCommand, Thing, ItemPlace>;

} // namespace

TEST(WireMessages, ByteExamples)
{
    using namespace server;
    using namespace client;
    const struct {
        Example value;
        const char* bytes;
    } cases[] = {
        // Server messages.
        { ServerMessage(Ping {}), "05" },
        { ServerMessage(ReportLocked {}), "34" },
        { ServerMessage(TradeClose {}), "17" },
        { ServerMessage(CancelTarget {}), "2A" },
        { ServerMessage(CreatureSpeed { 300, 220 }), "20 AC 02 DC 01" },
        { ServerMessage(MagicEffect { { 100, -100, 7 }, 5 }), "19 C8 01 C7 01 07 05" },
        { ServerMessage(TextMessage { 17, "hi" }), "2C 11 02 68 69" },
        { Thing(ItemThing { 3031, 100 }), "00 D7 17 64" },
        { ServerMessage(VipStatus { 16777216, true }), "38 80 80 80 08 01" },
        { ServerMessage(MapDescription { { 0, 0, 0 }, { MapTileEmpty { 2016 } } }), "06 00 00 00 01 00 E0 0F" },
        { ServerMessage(ContainerOpen { 1, 2853, "bag", 8, false, {} }), "0F 01 A5 16 03 62 61 67 08 00 00" },
        // Client commands.
        { ClientCommand(Blank {}), "00" },
        { ClientCommand(Logout {}), "01" },
        { ClientCommand(client::Step { Direction::North }), "02 00" },
        { ClientCommand(Turn { Facing::West }), "03 03" },
        { ClientCommand(WalkPath { { Direction::East, Direction::East, Direction::North } }), "04 03 01 01 00" },
        { ClientCommand(Attack { 0 }), "09 00" },
        { ClientCommand(Follow { 0 }), "0A 00" },
        { ClientCommand(Attack { 268435457 }), "09 81 80 80 80 01" },
        { ClientCommand(OpenChannel { 7 }), "1C 07" },
        { ClientCommand(RefreshTile { { -1, 0, 0 } }), "16 01 00 00" },
        { ClientCommand(Say { TalkKind::Say, "", 0, "hi", {} }), "07 00 00 00 02 68 69 00" },
        { ClientCommand(Say { TalkKind::Say, "", 0, "hi", TypingTrace { {}, 12, 3400 } }),
            "07 00 00 00 02 68 69 01 00 0C C8 1A" },
        { ClientCommand(Look { ItemPlaceSlot { 66, 3 }, 2160, 3 }), "14 01 42 03 F0 10 03" },
        { ClientCommand(MoveThing { ItemPlaceMap { { 100, 200, 7 } }, 2160, 1, ItemPlaceSlot { 3, 0 }, 1 }),
            "0E 00 C8 01 90 03 07 F0 10 01 01 03 00 01" },
        { ClientCommand(ShortcutJ {}), "30" },
        { ClientCommand(SpareUnit {}), "24" },
        { ClientCommand(SpareTexts {}), "31 00 00 00 00" },
        { ClientCommand(UseItem { ItemPlaceMap {}, 3031, 1, 0, {} }), "0B 00 00 00 00 D7 17 01 00 00" },
        { ClientCommand(UseItem { ItemPlaceMap {}, 3031, 1, 0, ClickSpotOffset { -1, 2 } }),
            "0B 00 00 00 00 D7 17 01 00 01 00 FF 02" },
        { ItemPlace(ItemPlaceSlot { 65535, 4 }), "01 FF FF 03 04" },
        { ClientCommand(ReportViolation { "a", 1, 2, "", 5, true }), "2F 01 61 01 02 00 05 01" },
    };
    for (const auto& c : cases) {
        std::visit(
            [&](const auto& value) {
                using T = std::remove_cvref_t<decltype(value)>;
                EXPECT_EQ(to_hex(encode(value)), c.bytes) << describe(value);
                const Bytes input = hex(c.bytes);
                WireReader reader(input);
                const auto decoded = decode<T>(reader);
                ASSERT_TRUE(decoded) << c.bytes << ": " << wire_error_text(decoded.error());
                EXPECT_TRUE(same_value(*decoded, value)) << c.bytes;
                EXPECT_TRUE(reader.at_end()) << c.bytes;
            },
            c.value);
    }
}
