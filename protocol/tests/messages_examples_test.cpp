// The byte examples of server messages, beside the client commands' in
// command_examples_test.cpp, the refusals of messages_test.cpp and the
// round trips of messages_round_trip_test.cpp: four files, so that none
// compiles for long.

#include "protocol/server_messages.h"
#include "protocol/wire_text.h"

#include "protocol/tests/wire_bytes.h"

#include <gtest/gtest.h>

#include <variant>

using namespace qm;
using namespace qm::protocol;
using wire_test::ByteExample;
using wire_test::expect_byte_examples;

namespace {

using Example = std::variant<ServerMessage, Thing>;

} // namespace

// Pins the wire form of server messages. `Thing` is a variant member of its own so that one item
// can be checked without a message around it.
TEST(WireMessages, ByteExamples)
{
    using namespace server;
    // Speed 300 is AC 02, as 44 + 2 * 128, and y -100 is sent as 199, or C7 01, because the sign
    // goes in the lowest bit. In a tile list 00 starts a run of empty positions and 01 a list of
    // things, so the run of 2016 is 00 E0 0F, while a position given as an empty list is 01 00 and
    // stays distinct from a run. The slice's position follows its tiles: 02 04 07 for { 1, 2, 7 }.
    const ByteExample<Example> cases[] = {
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
        { ServerMessage(MapSlice { Facing::North,
              { MapTileThings { { ItemThing { 100, 1 }, ItemThing { 3031, 0 } } }, MapTileEmpty { 2 }, MapTileThings { {} },
                  MapTileThings { { ItemThing { 5, 6 } } } },
              { 1, 2, 7 } }),
            "07 00 04 01 02 00 64 01 00 D7 17 00 00 02 01 00 01 01 00 05 06 02 04 07" },
        { ServerMessage(ContainerOpen { 1, 2853, "bag", 8, false, {} }), "0F 01 A5 16 03 62 61 67 08 00 00" },
    };
    expect_byte_examples(std::span<const ByteExample<Example>>(cases));
}
