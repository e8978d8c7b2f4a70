#include "protocol/stream.h"

#include <fmt/format.h>

namespace qm::protocol {

namespace {

// Reads one frame asynchronously: the prefix, then the body at its
// announced size. Must stay alive until its completion has run.
class FrameReader {
public:
    using Completion = std::function<void(IoResult<Bytes>)>;

    FrameReader(TlsStream& stream, std::size_t limit)
        : m_stream(stream)
        , m_limit(limit)
    {
    }

    void start(Completion done)
    {
        m_done = std::move(done);
        m_stream.async_read_exact(m_prefix, [this](IoStatus status) {
            if (!status) {
                finish(std::unexpected(std::move(status.error())));
                return;
            }
            const std::uint32_t length = std::uint32_t(m_prefix[0]) | std::uint32_t(m_prefix[1]) << 8
                | std::uint32_t(m_prefix[2]) << 16 | std::uint32_t(m_prefix[3]) << 24;
            if (length > m_limit) {
                finish(std::unexpected(IoError { IoErrorKind::InvalidData, 0, fmt::format("a frame of {} bytes", length) }));
                return;
            }
            m_body.assign(length, 0);
            m_stream.async_read_exact(m_body, [this](IoStatus body_status) {
                if (!body_status) {
                    IoError error = std::move(body_status.error());
                    if (error.kind == IoErrorKind::UnexpectedEnd)
                        error.text = "early eof";
                    finish(std::unexpected(std::move(error)));
                    return;
                }
                finish(std::move(m_body));
            });
        });
    }

private:
    // The completion may start the next frame, which replaces `m_done`: it
    // runs from a local.
    void finish(IoResult<Bytes> result)
    {
        Completion done = std::move(m_done);
        done(std::move(result));
    }

    TlsStream& m_stream;
    std::size_t m_limit;
    std::uint8_t m_prefix[4] {};
    Bytes m_body;
    Completion m_done;
};

// Runs one operation to its end on the stream, within the deadline.
template<typename T, typename Start>
IoResult<T> run_to_end(TlsStream& stream, Deadline deadline, Start start)
{
    std::optional<IoResult<T>> outcome;
    start([&](IoResult<T> result) {
        outcome = std::move(result);
        stream.stop();
    });
    const TlsStream::RunEnd end = stream.run(deadline);
    if (outcome)
        return std::move(*outcome);
    // Only a passed deadline abandons a stream or leaves an operation hanging.
    (void)end;
    return std::unexpected(IoError { IoErrorKind::TimedOut, 0, {} });
}

// Both sides are chains of completions on the one run time. Its queue is
// first in, first out, so each side's next step waits behind the other's
// that is already due: neither can starve the other, and the stream is only
// ever touched by one of them at a time.
class SessionLoop {
public:
    SessionLoop(TlsStream& stream, const Dictionary* dictionary, const BatchSink& deliver, Receiver<ClientCommand>& commands,
        const ReadGate& gate)
        : m_stream(stream)
        , m_dictionary(dictionary)
        , m_deliver(deliver)
        , m_commands(commands)
        , m_gate(gate)
        , m_reader(stream, session_frame_limit)
    {
    }

    void run()
    {
        m_commands.set_notify([this] { m_stream.post([this] { write_next(); }); });
        read_next();
        write_next();
        m_stream.run();
        if (m_gate.withdraw)
            m_gate.withdraw();
        m_commands.set_notify({});
    }

private:
    void finish()
    {
        m_finished = true;
        m_stream.stop();
    }

    void read_next()
    {
        if (m_finished)
            return;
        m_reader.start([this](IoResult<Bytes> body) {
            if (m_finished)
                return;
            if (!body) {
                finish();
                return;
            }
            auto messages = decode_frame(*body, m_dictionary);
            body = Bytes {};
            if (!messages || !m_deliver(std::move(*messages))) {
                finish();
                return;
            }
            if (m_gate.ready && !m_gate.ready([this] { m_stream.post([this] { resume_reading(); }); })) {
                m_stream.hold(true);
                return;
            }
            read_next();
        });
    }

    void resume_reading()
    {
        m_stream.hold(false);
        read_next();
    }

    // Takes the next command only once the previous one is through, so
    // commands go out one at a time in queue order.
    void write_next()
    {
        if (m_finished)
            return;
        // Checked before a write in progress is waited for: a peer that
        // does not read never lets that write end.
        if (m_commands.overflowed()) {
            finish();
            return;
        }
        if (m_writing)
            return;
        if (auto command = m_commands.try_receive()) {
            m_writing = true;
            m_outgoing = frame_bytes(encode_command(*command));
            m_stream.async_write_all(m_outgoing, [this](IoStatus status) {
                m_writing = false;
                if (m_finished)
                    return;
                if (!status) {
                    finish();
                    return;
                }
                write_next();
            });
            return;
        }
        if (m_commands.closed()) {
            m_writing = true;
            m_stream.async_close_sending([this](IoStatus) { finish(); });
        }
    }

    TlsStream& m_stream;
    const Dictionary* m_dictionary;
    const BatchSink& m_deliver;
    Receiver<ClientCommand>& m_commands;
    const ReadGate& m_gate;
    FrameReader m_reader;
    Bytes m_outgoing;
    bool m_writing = false;
    bool m_finished = false;
};

} // namespace

Bytes frame_bytes(std::span<const std::uint8_t> body)
{
    Bytes frame;
    frame.reserve(body.size() + 4);
    const std::uint32_t length = std::uint32_t(body.size());
    for (int shift = 0; shift < 32; shift += 8)
        frame.push_back(std::uint8_t(length >> shift));
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

IoResult<Bytes> read_frame(TlsStream& stream, std::size_t limit, Deadline deadline)
{
    FrameReader reader(stream, limit);
    return run_to_end<Bytes>(stream, deadline, [&](auto done) { reader.start(std::move(done)); });
}

IoStatus write_frame(TlsStream& stream, std::span<const std::uint8_t> body, Deadline deadline)
{
    const Bytes frame = frame_bytes(body);
    return run_to_end<void>(stream, deadline, [&](auto done) { stream.async_write_all(frame, std::move(done)); });
}

Bytes encode_command(const ClientCommand& command)
{
    WireWriter writer;
    serialize_client_command(command, writer);
    return writer.take_bytes();
}

void session_io_loop(TlsStream stream, const Dictionary* dictionary, const BatchSink& deliver, Receiver<ClientCommand>& commands,
    const ReadGate& gate)
{
    SessionLoop loop(stream, dictionary, deliver, commands, gate);
    loop.run();
}

} // namespace qm::protocol
