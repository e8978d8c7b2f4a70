// Round trips of every server message and client command kind, with random
// fields of every shape; in a file of its own beside messages_test.cpp so
// that neither compiles for long.

#include "protocol/client_commands.h"
#include "protocol/server_messages.h"
#include "protocol/wire_text.h"

#include "protocol/testing/random_values.h"
#include "protocol/tests/wire_bytes.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::protocol;

namespace {

using qm::protocol::testing::Generator;
using wire_test::same_value;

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
            EXPECT_TRUE(same_value(*decoded, value));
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

TEST(WireMessages, ServerMessagesRoundTrip) { expect_round_trips<ServerMessage>(20261215); }

TEST(WireMessages, ClientCommandsRoundTrip) { expect_round_trips<ClientCommand>(20261216); }
