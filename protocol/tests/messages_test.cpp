// Server messages and client commands share one encoding walk, so their
// examples, refusals and round trips are tested together.

#include "protocol/client_commands.h"
#include "protocol/server_messages.h"
#include "protocol/wire_text.h"

#include "protocol/testing/random_values.h"
#include "protocol/tests/wire_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>
#include <random>

using namespace qm;
using namespace qm::protocol;
using wire_test::hex;
using wire_test::to_hex;

namespace {

using Example = std::variant<ServerMessage, ClientCommand, Thing, ItemPlace>;

using qm::protocol::testing::Generator;

template<typename Variant>
void expect_round_trips(uint32_t seed)
{
    Generator generator(seed);
    for (size_t tag = 0; tag < std::variant_size_v<Variant>; ++tag) {
        for (int repeat = 0; repeat < 40; ++repeat) {
            Variant value;
            generator.fill_alternative(value, tag, std::make_index_sequence<std::variant_size_v<Variant>>());
            const Bytes bytes = encode(value);
            WireReader reader(bytes);
            const auto decoded = decode<Variant>(reader);
            ASSERT_TRUE(decoded) << describe(value) << ": " << wire_error_text(decoded.error());
            EXPECT_EQ(*decoded, value) << describe(value);
            EXPECT_TRUE(reader.at_end()) << describe(value);
            EXPECT_EQ(encode(*decoded), bytes) << describe(value);
            // Every cut of a valid encoding runs out of input, never decodes.
            for (size_t length = 0; length < bytes.size(); ++length) {
                WireReader cut(std::span<const uint8_t>(bytes).first(length));
                const auto partial = decode<Variant>(cut);
                ASSERT_FALSE(partial) << describe(value) << " cut at " << length;
                EXPECT_EQ(partial.error(), WireError::EndOfInput) << describe(value) << " cut at " << length;
            }
        }
    }
}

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
                EXPECT_EQ(*decoded, value) << c.bytes;
                EXPECT_TRUE(reader.at_end()) << c.bytes;
            },
            c.value);
    }
}

TEST(WireMessages, RefusedInput)
{
    enum class Kind { Server, Client };
    const struct {
        Kind kind;
        const char* bytes;
        WireError error;
    } cases[] = {
        { Kind::Server, "39", WireError::BadValue },
        { Kind::Server, "B9 80 80 80 00", WireError::BadValue },
        { Kind::Server, "FF FF FF FF 1F", WireError::BadVarint },
        { Kind::Server, "0C 00 00 00 00 01 04", WireError::BadValue },
        { Kind::Server, "36 04", WireError::BadValue },
        { Kind::Server, "06 00 00 00 01 02", WireError::BadValue },
        { Kind::Server, "0A 00 00 00 02", WireError::BadValue },
        { Kind::Server, "2B 01 00 00 04", WireError::BadValue },
        { Kind::Server, "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
            WireError::EndOfInput },
        { Kind::Server, "28 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D", WireError::EndOfInput },
        { Kind::Server, "0A 00 00 00 01 05 00 02", WireError::BadOption },
        { Kind::Server, "08 02", WireError::BadBool },
        { Kind::Server, "03 02 C3 28", WireError::BadUtf8 },
        { Kind::Client, "32", WireError::BadValue },
        { Kind::Client, "03 04", WireError::BadValue },
        { Kind::Client, "02 08", WireError::BadValue },
        { Kind::Client, "07 17", WireError::BadValue },
        { Kind::Client, "0B 02", WireError::BadValue },
        { Kind::Client, "0B 00 00 00 00 01 00 00 02", WireError::BadOption },
        { Kind::Client, "0B 00 00 00 00 01 00 00 01 03", WireError::BadValue },
        { Kind::Client, "04 05 00 00", WireError::EndOfInput },
        { Kind::Client, "1C 80 80 04", WireError::BadVarint },
        { Kind::Client, "2F 00 00 00 00 00 02", WireError::BadBool },
        { Kind::Client, "10 02 00", WireError::BadBool },
    };
    for (const auto& c : cases) {
        const Bytes input = hex(c.bytes);
        WireReader reader(input);
        const WireError error = c.kind == Kind::Server ? deserialize_server_message(reader).error()
                                                       : decode_client_command(reader).error();
        EXPECT_EQ(error, c.error) << c.bytes;
    }
}

TEST(WireMessages, LongerFormsAndTrailingBytes)
{
    {
        // A non-minimal tag still names its variant.
        const Bytes input = hex("80 00 01 02 00");
        WireReader reader(input);
        const auto message = deserialize_server_message(reader);
        ASSERT_TRUE(message);
        EXPECT_EQ(*message, ServerMessage(server::Login { 1, 2, false }));
    }
    {
        const Bytes input = hex("1C 80 80 03");
        WireReader reader(input);
        EXPECT_EQ(decode_client_command(reader), ClientCommand(client::OpenChannel { 49152 }));
    }
    {
        // The reader stops after the command and leaves what follows.
        const Bytes input = hex("01 FF");
        WireReader reader(input);
        EXPECT_EQ(decode_client_command(reader), ClientCommand(client::Logout {}));
        EXPECT_EQ(reader.remaining(), 1u);
    }
}

TEST(WireMessages, ServerMessagesRoundTrip) { expect_round_trips<ServerMessage>(20261215); }

TEST(WireMessages, ClientCommandsRoundTrip) { expect_round_trips<ClientCommand>(20261216); }

TEST(WireMessages, BatchOfMessages)
{
    const std::vector<ServerMessage> batch { server::Ping {}, server::CreatureSpeed { 300, 220 }, server::TradeClose {} };
    WireWriter writer;
    serialize_server_messages(batch, writer);
    EXPECT_EQ(to_hex(writer.bytes()), "03 05 20 AC 02 DC 01 17");
    WireReader reader(writer.bytes());
    EXPECT_EQ(deserialize_server_messages(reader), batch);
}

TEST(WireMessages, ReadableForm)
{
    EXPECT_EQ(describe_server_message(server::CreatureTurn { { 1, -2, 7 }, 3, 300, Facing::West }),
        "CreatureTurn { position: (1, -2, 7), stack_pos: 3, creature_id: 300, facing: West }");
    EXPECT_EQ(describe_client_command(client::Say { TalkKind::PrivateMessage, "Bo", 0, "a\"b\n", {} }),
        "Say { kind: PrivateMessage, receiver: \"Bo\", channel: 0, text: \"a\\\"b\\n\", trace: none }");
    EXPECT_EQ(describe_server_message(server::Ping {}), "Ping");
    EXPECT_EQ(server_message_name(server::VipStatus {}), "VipStatus");
    EXPECT_EQ(client_command_name(client::ShortcutJ {}), "ShortcutJ");
}

TEST(WireMessages, QmtoolDecodesOneWholeMessage)
{
    const struct {
        const char* arguments;
        int exit_code;
        const char* output; // Standard output and standard error together.
    } cases[] = {
        { "server-message 20AC02DC01", 0, "CreatureSpeed { creature_id: 300, speed: 220 }\n20ac02dc01\n" },
        { "server-message '80 00 01 02 00'", 0,
            "Login { player_id: 1, beat: 2, can_report_bugs: false }\n00010200\n" },
        { "server-message 39", 1, "Found a value that couldn't be decoded\n" },
        { "server-message 0101", 1, "Hit the end of buffer, expected more data\n" },
        { "server-message 0505", 1, "1 byte follows past the end of the value\n" },
        { "client-command '0E00C801900307F010010103 0001'", 0,
            "MoveThing { from: ItemPlaceMap { position: (100, 200, 7) }, item_id: 2160, stack_pos: 1, "
            "to: ItemPlaceSlot { slot: 3, index: 0 }, count: 1 }\n0e00c801900307f0100101030001\n" },
        { "client-command 1C808004", 1, "Found a varint that didn't terminate\n" },
        { "client-command '2F0000000000 02'", 1, "Found a bool that wasn't 0 or 1\n" },
        { "client-command 0X", 2, "not a hexadecimal byte string\nusage: qmtool client-command HEX\n" },
    };
    for (const auto& c : cases) {
        const std::string command = std::string(QM_QMTOOL) + " " + c.arguments + " 2>&1";
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[512];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, count);
        const int status = pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status)) << c.arguments;
        EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << c.arguments;
        EXPECT_EQ(output, c.output) << c.arguments;
    }
}
