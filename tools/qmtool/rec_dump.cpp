// qmtool rec-dump FILE: a recording (or any log) record by record. First the
// header, then per record its number, time, direction and the decoded batch
// or command; a record that does not decode shows the reader's error text
// in its place, so the listing keeps the file's order. The exit code is 1
// when anything could not be read: a file, header or record table that
// can't be read is one line on standard error naming the file, and records
// that did not decode are counted there too.

#include "client-state/log.h"
#include "client-state/recording/file.h"
#include "content/hex.h"
#include "protocol/client_commands.h"
#include "protocol/server_messages.h"
#include "tools/qmtool/command.h"

#include <string>
#include <variant>

#include <fmt/format.h>

namespace {

using namespace qm::state;

std::string describe_batch(const std::vector<qm::protocol::ServerMessage>& messages)
{
    std::string text = "[";
    for (size_t i = 0; i < messages.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += qm::protocol::describe_server_message(messages[i]);
    }
    return text + "]";
}

int run_rec_dump(qmtool::Arguments arguments)
{
    if (arguments.size() != 1)
        return qmtool::usage_error("rec-dump");
    const std::string path(arguments[0]);
    const auto file = qm::with_context(read_recording_file(path), "reading " + path);
    if (!file)
        return qmtool::failure("{}", file.error().text());
    const auto header = read_log_header(*file);
    if (!header)
        return qmtool::failure("{}: {}", path, header.error().text());
    fmt::print("kind {}\nidentity {}\nfirst number {}\nreserved {}\n", log_kind_name(header->kind),
        qm::content::hex_text(header->identity), header->first_number, header->reserved);
    const auto log = read_log_records(*file);
    if (!log)
        return qmtool::failure("{}: {}", path, log.error().text());
    fmt::print("records {}\ntail {}\n", log->records.size(), log->tail);

    size_t undecoded = 0;
    for (const LogRecord& record : log->records) {
        if (log->kind != LogKind::Recording) {
            fmt::print("{}\t{} ms\t{}\n", record.number, record.time, qm::content::hex_text(record.bytes));
            continue;
        }
        const auto entry = decode_recording_record(record);
        if (!entry) {
            fmt::print("{}\n", entry.error().text());
            ++undecoded;
        } else if (const auto* batch = std::get_if<RecordedMessages>(&*entry)) {
            fmt::print("{}\t{} ms\treceived\t{}\n", record.number, record.time, describe_batch(batch->messages));
        } else {
            fmt::print("{}\t{} ms\tsent\t{}\n", record.number, record.time,
                qm::protocol::describe_client_command(std::get<RecordedCommand>(*entry).command));
        }
    }
    // The records before the damage are shown, then the damage ends the dump.
    if (log->damage) {
        std::fflush(stdout);
        return qmtool::failure("{}", log->damage->message);
    }
    if (undecoded > 0) {
        std::fflush(stdout);
        return qmtool::failure("{}: {} {} not decode", path, undecoded, undecoded == 1 ? "record does" : "records do");
    }
    return qmtool::exit_success;
}

const bool registered_rec_dump = qmtool::register_command(
    { "rec-dump", "FILE", "print a recording's header and every record, decoded", run_rec_dump });

} // namespace
