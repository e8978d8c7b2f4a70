/*
 * Checks the opening exchange of a connection: the bytes of a client hello, how reply bodies
 * decode or are refused, and the exchange itself over a loopback TLS connection. The byte tests
 * call the encoder and decoder directly. The others hand a list of steps to connect_peer, run the
 * client call on the stream it returns, and then compare what the scripted server recorded. That
 * record fills while the test runs, so wait_for must see the expected entry before record() is
 * read.
 */
#include "protocol/session.h"
#include "protocol/testing/test_server.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::protocol;
using namespace std::chrono_literals;
namespace script = qm::protocol::testing;

namespace {

// `first` is a copy that gets extended and returned, so the caller's bytes stay as they were.
Bytes joined(Bytes first, const Bytes& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Narrowing to a byte keeps the low eight bits of each shift, lowest byte first: 1025 (0x401)
// becomes 01 04 00 00.
Bytes prefix(std::uint32_t length)
{
    return { std::uint8_t(length), std::uint8_t(length >> 8), std::uint8_t(length >> 16), std::uint8_t(length >> 24) };
}

// Members are destroyed in reverse order, so the client stream goes before the server it talks to.
struct Peer {
    std::unique_ptr<script::TestServer> server;
    TlsStream stream;
};

// The client is configured with the authority from the same generated set as the server's key, so
// the handshake is expected to succeed. The checks are EXPECT_ ones because ASSERT_ returns
// without a value and does not compile in a function that returns one.
Peer connect_peer(std::vector<script::Step> steps)
{
    auto keys = script::make_test_pki();
    EXPECT_TRUE(keys);
    auto server = script::TestServer::start(keys->server, { script::ConnectionScript { .steps = std::move(steps) } });
    EXPECT_TRUE(server);
    auto config = tls_config_from_pem(std::string_view(keys->authority.certificate_pem));
    EXPECT_TRUE(config);
    auto stream = connect_tls(script::connect_loopback((*server)->port()), *config, 5s);
    EXPECT_TRUE(stream) << io_error_text(stream.error());
    return { std::move(*server), std::move(*stream) };
}

} // namespace

TEST(ClientHello, WireBytes)
{
    EXPECT_EQ(frame_bytes(encode(ClientHello { hello::Status {} })), (Bytes { 1, 0, 0, 0, 1 }));

    hello::Login login;
    login.account = 1;
    // The values 100 to 131 all differ, so a shifted or reordered identity would show in the
    // comparison.
    for (std::size_t index = 0; index < 32; ++index)
        login.identity[index] = std::uint8_t(index + 100);
    // Two leading bytes, 32 of identity, then account 1 in one byte and a zero length for the
    // password left unset: 2 + 32 + 2 = 36.
    Bytes expected { 0, 9 };
    expected.insert(expected.end(), login.identity.begin(), login.identity.end());
    expected.insert(expected.end(), { 1, 0 });
    EXPECT_EQ(encode(ClientHello { login }), expected);
    EXPECT_EQ(expected.size(), 36u);

    login.account = 300;
    login.password = "pw";
    const Bytes bytes = encode(ClientHello { login });
    // Offset 34 skips the two leading bytes and the identity. 300 is 2 * 128 + 44, so its low
    // seven bits go out first with the continuation bit (0x2C | 0x80 = 0xAC), then 2.
    EXPECT_EQ(Bytes(bytes.begin() + 34, bytes.end()), (Bytes { 0xAC, 0x02, 2, 'p', 'w' }));
}

TEST(HelloReply, Decoding)
{
    const auto decoded = [](Bytes body) { return decode_hello_reply(body); };
    // The 99 after the two-byte text belongs to no field; the reply still decodes, so trailing
    // bytes are tolerated.
    const auto refused = decoded({ 0, 2, 'n', 'o', 99 });
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, HelloReply { reply::Refused { "no" } });

    const auto accepted = decoded({ 1, 1, 'W', 2, 1, 'a', 1, 'b', 1, 1, 0x05 });
    ASSERT_TRUE(accepted);
    EXPECT_EQ(*accepted, (HelloReply { reply::Accepted { "W", { "a", "b" }, { { true } }, 5 } }));

    const auto motd = decoded({ 2, 0 });
    ASSERT_TRUE(motd);
    EXPECT_EQ(*motd, HelloReply { reply::Motd {} });

    // The 1,025-byte body is a tag, an empty text and 1,023 trailing zeros, which would decode if
    // it were shorter; its size is the one reason to refuse it. A null `text` leaves the wording
    // unchecked.
    const struct {
        const char* what;
        Bytes body;
        HandshakeError error;
        const char* text;
    } failures[] = {
        { "tag 3", { 3 }, { HandshakeErrorKind::Decode, 0, WireError::BadValue }, nullptr },
        { "flag byte 2", { 1, 0, 0, 1, 2, 0 }, { HandshakeErrorKind::Decode, 0, WireError::BadBool }, nullptr },
        { "option byte 2", { 2, 2 }, { HandshakeErrorKind::Decode, 0, WireError::BadOption }, nullptr },
        { "bad UTF-8", { 0, 2, 0xC3, 0x28 }, { HandshakeErrorKind::Decode, 0, WireError::BadUtf8 }, nullptr },
        { "short", { 0, 5, 'a' }, { HandshakeErrorKind::Decode, 0, WireError::EndOfInput },
            "a handshake frame that won't read: Hit the end of buffer, expected more data" },
        { "1025 bytes", joined({ 0, 0 }, Bytes(1023, 0)), { HandshakeErrorKind::TooLong, 1025, {} }, "a handshake frame of 1025 bytes" },
    };
    for (const auto& c : failures) {
        auto result = decoded(c.body);
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error(), c.error) << c.what;
        if (c.text) {
            EXPECT_EQ(handshake_error_text(result.error()), c.text) << c.what;
        }
    }
}

TEST(ExchangeHello, ReadsTheReplyWithinItsLimits)
{
    // A refusal whose text fills the frame to exactly 1,024 bytes: tag,
    // a two-byte length, 1,021 bytes of text.
    const Bytes longest = joined({ 0, 0xFD, 0x07 }, Bytes(1021, 'x'));
    // The length bytes FD 07 mean 0x7D + 7 * 128 = 1021, and with the three bytes before the text
    // that makes 1,024.
    ASSERT_EQ(longest.size(), 1024u);
    const struct {
        const char* what;
        std::vector<script::Step> steps;
        bool answered;
    } cases[] = {
        { "a refusal", { script::step::ReadHello {}, script::step::Reply { reply::Refused { "no" } } }, true },
        { "1,024 bytes", { script::step::ReadHello {}, script::step::SendFrame { longest } }, true },
        { "length 1,025", { script::step::ReadHello {}, script::step::SendRaw { joined(prefix(1025), Bytes(1025, 0)) }, script::step::Hold {} }, false },
        { "closed before the reply", { script::step::ReadHello {}, script::step::Close {} }, false },
        { "a reply that won't read", { script::step::ReadHello {}, script::step::SendFrame { { 7 } }, script::step::Hold {} }, false },
        { "no answer", { script::step::ReadHello {}, script::step::Hold {} }, false },
    };
    for (const auto& c : cases) {
        Peer peer = connect_peer(c.steps);
        const auto start = std::chrono::steady_clock::now();
        // Only the silent server needs the limit to pass; the others answer or
        // fail at once, however busy the machine.
        auto reply = exchange_hello(peer.stream, ClientHello { hello::Status {} }, c.answered ? 5000ms : 300ms);
        EXPECT_EQ(reply.has_value(), c.answered) << c.what;
        // Two seconds is well under the 5000ms given to the answered cases, so a reply that came
        // back only as the limit ran out would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << c.what;
        // The hello goes out before the reply is read, so the failing cases must leave exactly one
        // in the record too.
        ASSERT_TRUE(peer.server->wait_for([](const script::ServerRecord& record) { return record.hellos.size() == 1; }, 2s)) << c.what;
        EXPECT_EQ(peer.server->record().hellos[0], ClientHello { hello::Status {} }) << c.what;
    }
}

TEST(SendCharacter, WritesTheNameAsOneText)
{
    Peer peer = connect_peer({ script::step::ReadCharacter {}, script::step::Hold {} });
    ASSERT_TRUE(send_character(peer.stream, "Eliane"));
    ASSERT_TRUE(peer.server->wait_for([](const script::ServerRecord& record) { return !record.characters.empty(); }, 2s));
    EXPECT_EQ(peer.server->record().characters, std::vector<std::string> { "Eliane" });
}
