/*
 * Carries the handshake over the stream's frame calls. `exchange_hello` writes the hello, reads
 * one frame and passes its body to `decode_hello_reply`, whose detailed error it drops for an
 * empty optional; `send_character` writes a separate frame.
 */
#include "protocol/session.h"

#include <fmt/format.h>

namespace qm::protocol {

std::string handshake_error_text(const HandshakeError& error)
{
    if (error.kind == HandshakeErrorKind::TooLong)
        return fmt::format("a handshake frame of {} bytes", error.length);
    return fmt::format("a handshake frame that won't read: {}", wire_error_text(error.wire));
}

std::expected<HelloReply, HandshakeError> decode_hello_reply(std::span<const std::uint8_t> body)
{
    // `read_frame` already refuses such a length on the `exchange_hello` path; this check covers
    // bodies that come from elsewhere.
    if (body.size() > handshake_frame_limit)
        return std::unexpected(HandshakeError { HandshakeErrorKind::TooLong, body.size(), {} });
    WireReader reader(body);
    auto reply = decode<HelloReply>(reader);
    if (!reply)
        return std::unexpected(HandshakeError { HandshakeErrorKind::Decode, 0, reply.error() });
    return std::move(*reply);
}

std::optional<HelloReply> exchange_hello(TlsStream& stream, const ClientHello& hello, std::chrono::milliseconds limit)
{
    // One time point bounds both steps: if the write takes 5 of 20 seconds, the read has 15 left.
    const Deadline deadline = TlsStream::Clock::now() + limit;
    if (!write_frame(stream, encode(hello), deadline))
        return std::nullopt;
    auto body = read_frame(stream, handshake_frame_limit, deadline);
    if (!body)
        return std::nullopt;
    auto reply = decode_hello_reply(*body);
    if (!reply)
        return std::nullopt;
    return std::move(*reply);
}

IoStatus send_character(TlsStream& stream, const std::string& name)
{
    WireWriter writer;
    writer.write_string(name);
    return write_frame(stream, writer.bytes());
}

} // namespace qm::protocol
