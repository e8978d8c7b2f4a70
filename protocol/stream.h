#pragma once
// Frames over the TLS stream, and the session loop of a game-world
// connection.
//
// Every message of the wire, the handshake included, travels as a frame: a
// 4-byte little-endian body length, then the body. A reader refuses a length
// above its limit before reading any of the body; nothing limits what is
// written. A frame is assembled in one buffer so that it reaches the TLS
// layer in a single write.
//
// `session_io_loop` runs for the life of a game-world connection: it reads
// server frames and hands each decoded batch on, and at the same time writes
// the commands of the outgoing queue, one frame each, in queue order. Both
// sides run on the stream's single-threaded run time; the first to finish
// ends the loop and abandons the other where it stands.

#include "protocol/channel.h"
#include "protocol/client_commands.h"
#include "protocol/frames.h"
#include "protocol/tls.h"

#include <functional>
#include <optional>

namespace qm::protocol {

// Limits on what is read: a game-world session's frames, the hello reply.
inline constexpr std::size_t session_frame_limit = std::size_t(1) << 20;
inline constexpr std::size_t handshake_frame_limit = 1024;

// The commands a game-world connection's outgoing queue holds. The game
// loop queues a handful a second; a peer that leaves thousands unread (or
// provokes them faster than it takes them) has broken the session.
inline constexpr std::size_t outgoing_command_limit = 4096;

using Deadline = std::optional<TlsStream::Clock::time_point>;

// The length prefix, then the body, in one buffer.
Bytes frame_bytes(std::span<const std::uint8_t> body);

// Reads one frame's body. An end inside the prefix is `UnexpectedEnd`
// without text, inside the body `UnexpectedEnd` "early eof"; a length above
// `limit` is `InvalidData` "a frame of {} bytes". Past the deadline:
// `TimedOut`, and the stream is abandoned.
[[nodiscard]] IoResult<Bytes> read_frame(TlsStream&, std::size_t limit, Deadline = std::nullopt);

// Writes one frame through to the socket.
[[nodiscard]] IoStatus write_frame(TlsStream&, std::span<const std::uint8_t> body, Deadline = std::nullopt);

// The compact encoding of one command; never empty.
Bytes encode_command(const ClientCommand&);

// Called with each decoded batch; returns false when the game loop is gone.
using BatchSink = std::function<bool(std::vector<ServerMessage>)>;

// Holds a session's reading back while the batches it delivered wait, so a
// server that sends faster than they are applied is slowed by TCP instead
// of piling them up in memory; commands go on being written meanwhile.
// `ready` is true when the next frame may be read now; otherwise it calls
// `resume` (once, from any thread) when it may. `withdraw` is called as the
// loop ends: once it returns, no resume is running or will run.
struct ReadGate {
    std::function<bool(std::function<void()> resume)> ready;
    std::function<void()> withdraw;
};

// Runs until the peer ends or breaks the stream, a frame is too long or does
// not decode, the sink reports the game loop gone, a write fails, the
// command queue overflows, or it closes (then the TLS close is sent first).
// Errors are dropped: the caller reports the end of the connection.
void session_io_loop(TlsStream stream, const Dictionary* dictionary, const BatchSink& deliver, Receiver<ClientCommand>& commands,
    const ReadGate& gate = {});

} // namespace qm::protocol
