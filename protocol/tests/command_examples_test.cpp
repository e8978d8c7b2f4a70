// The byte examples of client commands; see messages_examples_test.cpp.

#include "protocol/client_commands.h"
#include "protocol/wire_text.h"

#include "protocol/tests/wire_bytes.h"

#include <gtest/gtest.h>

#include <variant>

using namespace qm;
using namespace qm::protocol;
using wire_test::ByteExample;
using wire_test::expect_byte_examples;

namespace {

using Example = std::variant<ClientCommand, ItemPlace>;

} // namespace

// Pins the wire form of client commands byte by byte, so a change in field order, tag or number
// encoding shows up here. An item place is also a variant member of its own, which lets one row
// check it outside any command.
TEST(WireMessages, CommandByteExamples)
{
    using namespace client;
    // The first byte of a command is its tag. Larger numbers go seven bits at a time, lowest
    // first, with the high bit set while more follow: 3400 is C8 1A, as 72 + 26 * 128. Map x and y
    // fold the sign into the lowest bit, so -1 is 01 and 100 is 200, or C8 01, whereas a click
    // offset of -1 is the single byte FF. Text is its length and then its bytes, and an optional
    // value is 00, or 01 followed by the value.
    const ByteExample<Example> cases[] = {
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
    expect_byte_examples(std::span<const ByteExample<Example>>(cases));
}
