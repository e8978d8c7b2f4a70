// qmtool rec-dump FILE: a recording (or any log) record by record. First the
// header, then per record its number, time, direction and the decoded batch
// or command; a record that does not decode shows the reader's error text
// in its place. Everything goes to standard output in file order; the exit
// code is 1 when anything could not be read.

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
    if (!file) {
        fmt::print("{}\n", file.error().text());
        return 1;
    }
    const auto header = read_log_header(*file);
    if (!header) {
        fmt::print("{}\n", header.error().text());
        return 1;
    }
    fmt::print("kind {}\nidentity {}\nfirst number {}\nreserved {}\n", log_kind_name(header->kind),
        qm::content::hex_text(header->identity), header->first_number, header->reserved);
    const auto log = read_log_records(*file);
    if (!log) {
        fmt::print("{}\n", log.error().text());
        return 1;
    }
    fmt::print("records {}\ntail {}\n", log->records.size(), log->tail);

    int status = 0;
    for (const LogRecord& record : log->records) {
        if (log->kind != LogKind::Recording) {
            fmt::print("{}\t{} ms\t{}\n", record.number, record.time, qm::content::hex_text(record.bytes));
            continue;
        }
        const auto entry = decode_recording_record(record);
        if (!entry) {
            fmt::print("{}\n", entry.error().text());
            status = 1;
        } else if (const auto* batch = std::get_if<RecordedMessages>(&*entry)) {
            fmt::print("{}\t{} ms\treceived\t{}\n", record.number, record.time, describe_batch(batch->messages));
        } else {
            fmt::print("{}\t{} ms\tsent\t{}\n", record.number, record.time,
                qm::protocol::describe_client_command(std::get<RecordedCommand>(*entry).command));
        }
    }
    return status;
}

const bool registered = qmtool::register_command(
    { "rec-dump", "FILE", "print a recording's header and every record, decoded", run_rec_dump });

} // namespace
