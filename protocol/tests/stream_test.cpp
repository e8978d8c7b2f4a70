/*
 * Exercises framing and the session loop over loopback TLS against a server that follows a list of
 * steps. The framing tests check the length prefix and call read_frame on the stream directly. The
 * loop tests move the stream into session_io_loop, which passes decoded batches to a callback and
 * writes commands taken from a channel. Each makes the loop return for a different reason: the
 * peer closes, a frame does not read, the callback returns false, the command queue closes or it
 * overflows. Results are checked after the loop has returned.
 */
#include "protocol/stream.h"
#include "protocol/testing/message_batch.h"
#include "protocol/testing/test_server.h"

#include <gtest/gtest.h>

#include <thread>

using namespace qm;
using namespace qm::protocol;
using namespace qm::protocol::testing;
using namespace std::chrono_literals;

namespace {

// The loop tests move `stream` away and keep `server`, whose record they read afterwards.
struct Peer {
    std::unique_ptr<TestServer> server;
    TlsStream stream;
};

// A server following `steps`, and a client stream connected to it.
Peer connect_peer(std::vector<qm::protocol::testing::Step> steps)
{
    auto keys = make_test_pki();
    EXPECT_TRUE(keys);
    auto server = TestServer::start(keys->server, { ConnectionScript { .steps = std::move(steps) } });
    EXPECT_TRUE(server);
    auto config = tls_config_from_pem(std::string_view(keys->authority.certificate_pem));
    EXPECT_TRUE(config);
    auto stream = connect_tls(connect_loopback((*server)->port()), *config, 5s);
    EXPECT_TRUE(stream) << io_error_text(stream.error());
    return { std::move(*server), std::move(*stream) };
}

// Takes the length as a number, not from a body, so a test can announce more bytes than it sends,
// as prefix(10) before two bytes does.
Bytes prefix(std::uint32_t length)
{
    return { std::uint8_t(length), std::uint8_t(length >> 8), std::uint8_t(length >> 16), std::uint8_t(length >> 24) };
}

Bytes joined(Bytes first, const Bytes& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

server::ErrorText text_message(const std::string& text)
{
    return server::ErrorText { text };
}

ClientCommand say(const std::string& text)
{
    client::Say command;
    command.text = text;
    return command;
}

} // namespace

TEST(FrameBytes, PrefixIsLittleEndianLength)
{
    EXPECT_EQ(frame_bytes(Bytes { 1 }), (Bytes { 1, 0, 0, 0, 1 }));
    // 300 is 0x12C, so the prefix is 2C 01 00 00 and the frame has 4 + 300 bytes.
    const Bytes frame = frame_bytes(Bytes(300, 0));
    EXPECT_EQ(frame.size(), 304u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes { 0x2C, 1, 0, 0 }));
    // A command without fields encodes to its tag alone; the four prefix bytes are not part of
    // encode_command's result.
    EXPECT_EQ(encode_command(ClientCommand { client::Blank {} }).size(), 1u);
}

TEST(ReadFrame, LimitsAndEarlyEnds)
{
    // An absent `body` means that `error` is expected. The limit is inclusive and counts the body
    // without its prefix: 1,024 bytes pass a limit of 1,024 and 1,025 do not. A length of zero is
    // a valid empty frame at this level, though the session loop ends on one.
    const struct {
        const char* what;
        Bytes sent;
        std::size_t limit;
        std::optional<Bytes> body;
        IoError error;
    } cases[] = {
        { "a body", joined(prefix(3), { 7, 8, 9 }), 1024, Bytes { 7, 8, 9 }, {} },
        { "length 0", prefix(0), 1024, Bytes {}, {} },
        { "exactly the limit", joined(prefix(1024), Bytes(1024, 5)), 1024, Bytes(1024, 5), {} },
        { "1 MiB", joined(prefix(1 << 20), Bytes(1 << 20, 5)), 1 << 20, Bytes(1 << 20, 5), {} },
        { "over the limit", joined(prefix(1025), Bytes(1025, 5)), 1024, std::nullopt,
            { IoErrorKind::InvalidData, 0, "a frame of 1025 bytes" } },
        { "2 of 4 prefix bytes", { 3, 0 }, 1024, std::nullopt, { IoErrorKind::UnexpectedEnd, 0, "" } },
        { "short body", joined(prefix(10), { 1, 2 }), 1024, std::nullopt, { IoErrorKind::UnexpectedEnd, 0, "early eof" } },
    };
    for (const auto& c : cases) {
        // No Hold follows the bytes: the connection has to end after them, or the two cut-short
        // cases would run into the deadline instead of reporting UnexpectedEnd.
        Peer peer = connect_peer({ step::SendRaw { c.sent } });
        auto body = read_frame(peer.stream, c.limit, TlsStream::Clock::now() + 5s);
        if (c.body) {
            ASSERT_TRUE(body) << c.what << ": " << io_error_text(body.error());
            EXPECT_EQ(*body, *c.body) << c.what;
        } else {
            ASSERT_FALSE(body) << c.what;
            EXPECT_EQ(body.error(), c.error) << c.what << ": " << io_error_text(body.error());
        }
    }
}

TEST(ReadFrame, DeadlinePasses)
{
    Peer peer = connect_peer({ step::Hold {} });
    // The server stays connected and sends nothing, so the deadline is what ends the read. It is a
    // point in time, not a duration.
    auto body = read_frame(peer.stream, 1024, TlsStream::Clock::now() + 50ms);
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().kind, IoErrorKind::TimedOut);
}

TEST(SessionLoop, DeliversBatchesInOrderUntilThePeerCloses)
{
    // The first batch is encoded without the dictionary and the second with it, while the loop
    // holds the dictionary for both, so it has to tell the two forms apart frame by frame.
    const auto dictionary = new_dictionary({ 'E', 'r', 'r', 'o', 'r' });
    const std::vector<ServerMessage> first = batch_of(text_message("one"), text_message("two"));
    const std::vector<ServerMessage> second = batch_of(text_message("three"));
    Peer peer = connect_peer({
        step::SendFrame { encode_frame(first, {}, nullptr) },
        step::SendFrame { encode_frame(second, {}, dictionary.get()) },
        step::SendRaw { joined(prefix(session_frame_limit), joined({ 0, 1, 0, 0 }, Bytes(session_frame_limit - 4, 0))) },
        step::Close {},
    });
    std::vector<std::vector<ServerMessage>> batches;
    // `sender` stays in scope though nothing is sent: dropping it would close the queue, which
    // also ends the loop, and the frames might then not all be read.
    auto [sender, receiver] = make_channel<ClientCommand>();
    session_io_loop(std::move(peer.stream), dictionary.get(), [&](std::vector<ServerMessage> batch) {
        batches.push_back(std::move(batch));
        return true;
    }, receiver);
    // The 1 MiB frame (an empty list and trailing zeros) is read whole.
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0], first);
    EXPECT_EQ(batches[1], second);
    // A frame with no messages still reaches the callback, as an empty batch.
    EXPECT_TRUE(batches[2].empty());
}

TEST(SessionLoop, EndsOnFramesThatDoNotRead)
{
    // For the length over 1 MiB just the prefix is sent and the server then holds, so the loop has
    // to refuse on the length alone, without waiting for a body.
    const struct {
        const char* what;
        Bytes sent;
    } cases[] = {
        { "an empty body", prefix(0) },
        { "a length over 1 MiB", prefix(session_frame_limit + 1) },
        { "compressed without a dictionary", frame_bytes(Bytes { 1, 0, 0 }) },
    };
    for (const auto& c : cases) {
        Peer peer = connect_peer({ step::SendRaw { c.sent }, step::Hold {} });
        int batches = 0;
        auto [sender, receiver] = make_channel<ClientCommand>();
        // The comma expression counts the call and returns true, so the callback never asks the
        // loop to stop; the bad frame has to.
        session_io_loop(std::move(peer.stream), nullptr, [&](std::vector<ServerMessage>) { return ++batches, true; }, receiver);
        EXPECT_EQ(batches, 0) << c.what;
        // Leaving the loop released the connection: the server sees it end,
        // with the TLS close alert first.
        EXPECT_TRUE(peer.server->wait_for([](const ServerRecord& record) { return record.client_ends == 1; }, 2s)) << c.what;
        EXPECT_EQ(peer.server->record().close_alerts, 1u) << c.what;
    }
}

TEST(SessionLoop, EndsWhenTheGameLoopIsGone)
{
    Peer peer = connect_peer({
        step::SendFrame { encode_frame(batch_of(text_message("a")), {}, nullptr) },
        step::SendFrame { encode_frame(batch_of(text_message("b")), {}, nullptr) },
        step::Hold {},
    });
    int calls = 0;
    auto [sender, receiver] = make_channel<ClientCommand>();
    // Returning false refuses the first batch. The second frame is sent as well, so a loop that
    // carried on would raise the count to 2.
    session_io_loop(std::move(peer.stream), nullptr, [&](std::vector<ServerMessage>) { return ++calls, false; }, receiver);
    EXPECT_EQ(calls, 1);
}

TEST(SessionLoop, WritesQueuedCommandsInOrderThenClosesWhenTheQueueDoes)
{
    // The server keeps sending while the client's queue closes; the loop
    // must end after the TLS close without waiting for more frames.
    std::vector<qm::protocol::testing::Step> steps { step::ReadCommands { 3 } };
    // These frames follow the three commands, so they arrive around the time the client's queue
    // closes.
    for (int index = 0; index < 50; ++index)
        steps.push_back(step::SendFrame { encode_frame(batch_of(text_message("x")), {}, nullptr) });
    steps.push_back(step::ReadUntilClosed {});
    Peer peer = connect_peer(std::move(steps));

    auto [sender, receiver] = make_channel<ClientCommand>();
    // Two go in before the loop runs, one while it runs.
    ASSERT_TRUE(sender.send(ClientCommand { client::Blank {} }));
    ASSERT_TRUE(sender.send(say("second")));
    // The init capture gives the lambda a reference to the structured binding itself, so the
    // assignment below empties the test's own sender and not a copy.
    std::thread late([&sender = sender] {
        std::this_thread::sleep_for(20ms);
        sender.send(say("third"));
        std::this_thread::sleep_for(20ms);
        // Replacing the sender with an empty one closes the queue. "third" was queued before that
        // and must still be written before the loop closes the connection.
        sender = Sender<ClientCommand> {};
    });
    const auto start = std::chrono::steady_clock::now();
    session_io_loop(std::move(peer.stream), nullptr, [](std::vector<ServerMessage>) { return true; }, receiver);
    late.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    ASSERT_TRUE(peer.server->wait_for([](const ServerRecord& record) { return record.client_ends == 1; }, 2s));
    const ServerRecord record = peer.server->record();
    ASSERT_EQ(record.commands.size(), 3u);
    EXPECT_EQ(record.commands[0], ClientCommand { client::Blank {} });
    EXPECT_EQ(record.commands[1], (say("second")));
    EXPECT_EQ(record.commands[2], (say("third")));
}

TEST(SessionLoop, EndsWhenTheCommandQueueOverflowsThoughAWriteIsStuck)
{
    // The server never reads: once the socket's buffers are full the write
    // in progress never ends, and the queue behind it fills.
    Peer peer = connect_peer({ step::Pause { 20s } });
    // Room for four commands, so with 1 MiB commands arriving about every 5ms the queue fills soon
    // after the write stalls.
    auto [sender, receiver] = make_channel<ClientCommand>(4);
    std::thread filling([&sender = sender] {
        const ClientCommand big = say(std::string(std::size_t(1) << 20, 'x'));
        // The thread ends when send returns false; without that, the join below would not return.
        while (sender.send(big))
            std::this_thread::sleep_for(5ms);
    });
    const auto start = std::chrono::steady_clock::now();
    session_io_loop(std::move(peer.stream), nullptr, [](std::vector<ServerMessage>) { return true; }, receiver);
    filling.join();
    // Five seconds is far below the server's 20s pause, so the loop cannot have ended because the
    // server moved on.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(receiver.overflowed());
}
