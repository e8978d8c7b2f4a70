// Server messages and client commands share one encoding walk: their
// refusals, batches and readable forms here, their byte examples and round
// trips in files of their own (so that no file compiles for long).

#include "protocol/client_commands.h"
#include "protocol/server_messages.h"
#include "protocol/wire_text.h"

#include "protocol/tests/wire_bytes.h"
#include "types/tests/commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

using namespace qm;
using namespace qm::protocol;
using wire_test::hex;
using wire_test::same_value;
using wire_test::to_hex;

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
        // Tile lists: counts that the bytes cannot hold, a cut entry, a
        // thing of no kind, in each of the three messages that carry one.
        { Kind::Server, "06 00 00 00 FF FF FF FF 0F", WireError::EndOfInput },
        { Kind::Server, "06 00 00 00 02 00 05 01", WireError::EndOfInput },
        { Kind::Server, "06 00 00 00 01 01 FF FF FF FF FF FF FF FF FF 01", WireError::EndOfInput },
        { Kind::Server, "07 01 02 01 01 00 64 00 01 01 02", WireError::BadValue },
        { Kind::Server, "08 01 00 00 00 01 00 80 80", WireError::EndOfInput },
        { Kind::Server, "08 01 00 00 00 01 00 80 80 04", WireError::BadVarint },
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
        EXPECT_TRUE(same_value(*message, ServerMessage(server::Login { 1, 2, false })));
    }
    {
        const Bytes input = hex("1C 80 80 03");
        WireReader reader(input);
        EXPECT_TRUE(same_value(decode_client_command(reader), ClientCommand(client::OpenChannel { 49152 })));
    }
    {
        // The reader stops after the command and leaves what follows.
        const Bytes input = hex("01 FF");
        WireReader reader(input);
        EXPECT_TRUE(same_value(decode_client_command(reader), ClientCommand(client::Logout {})));
        EXPECT_EQ(reader.remaining(), 1u);
    }
}

TEST(WireMessages, BatchOfMessages)
{
    const std::vector<ServerMessage> batch { server::Ping {}, server::CreatureSpeed { 300, 220 }, server::TradeClose {} };
    WireWriter writer;
    serialize_server_messages(batch, writer);
    EXPECT_EQ(to_hex(writer.bytes()), "03 05 20 AC 02 DC 01 17");
    WireReader reader(writer.bytes());
    EXPECT_TRUE(same_value(deserialize_server_messages(reader), batch));
}

// The batch reader hands its place from one message's reader to the next
// and back to the caller, whichever way a message is read: with its longest
// form left or near the end, with or without fields, with a text.
TEST(WireMessages, BatchReaderStopsAfterItsLastMessage)
{
    const std::vector<ServerMessage> batches[] = {
        { server::CreatureSpeed { 300, 220 } },
        { server::TradeClose {}, server::CreatureSpeed { 300, 220 }, server::TradeClose {} },
        { server::CreatureSpeed { 300, 220 }, server::TextMessage { 22, "You see a chest." } },
    };
    for (const auto& batch : batches) {
        for (const std::size_t trailing : { 0u, 1u, 16u }) {
            WireWriter writer;
            serialize_server_messages(batch, writer);
            const std::size_t length = writer.size();
            for (std::size_t index = 0; index < trailing; ++index)
                writer.write_u8(0xFF);
            WireReader reader(writer.bytes());
            EXPECT_TRUE(same_value(deserialize_server_messages(reader), batch)) << length << " + " << trailing;
            EXPECT_EQ(reader.remaining(), trailing) << length << " + " << trailing;
        }
    }
}

// The split readers make each appended element the alternative its tag
// names without destroying what it held first, which is sound only while the
// element is appended holding the first alternative: after other
// alternatives, with room left and when the sequence must grow.
TEST(WireMessages, AppendedElementHoldsTheFirstAlternative)
{
    std::vector<ServerMessage> messages { server::Speech { 1, "Ann", 1, TalkTargetNone {}, "Hello" } };
    messages.reserve(3);
    for (int round = 0; round < 4; ++round)
        EXPECT_EQ(WireOutOfLine<ServerMessage>::append_element(messages).index(), 0u) << round;
    EXPECT_EQ(messages.size(), 5u);
    EXPECT_EQ(std::get<server::Speech>(messages.front()).text, "Hello");

    std::vector<ClientCommand> commands { client::Logout {} };
    for (int round = 0; round < 4; ++round)
        EXPECT_EQ(WireOutOfLine<ClientCommand>::append_element(commands).index(), 0u) << round;
    EXPECT_EQ(commands.size(), 5u);
}

// A batch is read into the room reserved for its count, which is none when
// the count is past its bytes and a mebibyte's worth at most: messages past
// the room grow the batch, keep what came before, and a count that the
// bytes do not hold still ends in EndOfInput.
TEST(WireMessages, BatchesGrowPastTheRoomReservedAhead)
{
    const std::size_t reserved = sequence_reserve_count(~std::uint64_t(0) >> 1, ~std::size_t(0), sizeof(ServerMessage));
    const ServerMessage speech = server::Speech { 7, "Ann", 1, TalkTargetNone {}, "longer than the text a string keeps in itself" };
    const auto batch_of = [&](std::uint64_t count, std::size_t present) {
        WireWriter writer;
        writer.write_count(count);
        for (std::size_t index = 0; index < present; ++index)
            serialize_server_message(index == 0 || index + 1 == present ? speech : ServerMessage { server::Ping {} }, writer);
        return writer.take_bytes();
    };
    const struct {
        const char* what;
        std::uint64_t count;
        std::size_t present;
        bool complete;
    } cases[] = {
        { "a count past its bytes, nothing reserved", 1'000'000, 3, false },
        { "a count of bytes cut short", 40, 39, false },
        { "two past the most reserved", reserved + 2, reserved + 2, true },
    };
    for (const auto& c : cases) {
        const Bytes input = batch_of(c.count, c.present);
        WireReader reader(input);
        const auto batch = deserialize_server_messages(reader);
        if (!c.complete) {
            ASSERT_FALSE(batch) << c.what;
            EXPECT_EQ(batch.error(), WireError::EndOfInput) << c.what;
            continue;
        }
        ASSERT_TRUE(batch) << c.what;
        ASSERT_EQ(batch->size(), c.present) << c.what;
        EXPECT_EQ(batch->front(), speech) << c.what;
        EXPECT_EQ(batch->back(), speech) << c.what;
        EXPECT_TRUE(std::holds_alternative<server::Ping>((*batch)[reserved])) << c.what;
        EXPECT_TRUE(reader.at_end()) << c.what;
    }
}

TEST(WireMessages, ReadableForm)
{
    EXPECT_EQ(describe_server_message(server::CreatureTurn { { 1, -2, 7 }, 3, 300, Facing::West }),
        "CreatureTurn { position: (1, -2, 7), stack_pos: 3, creature_id: 300, facing: West }");
    EXPECT_EQ(describe_client_command(client::Say { TalkKind::PrivateMessage, "Bo", 0, "a\"b\n", {} }),
        "Say { kind: PrivateMessage, receiver: \"Bo\", channel: 0, text: \"a\\\"b\\n\", trace: none }");
    EXPECT_EQ(describe_server_message(server::Ping {}), "Ping");
    EXPECT_EQ(describe_server_message(server::MapSlice { Facing::East,
                  { MapTileEmpty { 3 }, MapTileThings { { ItemThing { 100, 0 }, ItemThing { 7, 1 } } }, MapTileThings { {} } },
                  { 1, 2, 7 } }),
        "MapSlice { side: East, tiles: [MapTileEmpty { count: 3 }, MapTileThings { things: [ItemThing { item_id: 100, data: 0 }, "
        "ItemThing { item_id: 7, data: 1 }] }, MapTileThings { things: [] }], position: (1, 2, 7) }");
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
        std::FILE* pipe = popen(qm::types::testing::with_time_limit(command).c_str(), "r");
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
