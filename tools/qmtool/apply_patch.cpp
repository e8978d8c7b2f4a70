// qmtool apply-patch OLD|- PATCH LIMIT OUT: unpacks a zstd patch made
// against OLD, or with "-" a whole compressed file, into OUT; at most LIMIT
// bytes. Errors are printed and give exit code 1.

#include "content/files.h"
#include "content/release.h"
#include "tools/qmtool/command.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

namespace {

// Does all its checking and unpacking in memory and writes OUT last, so a failure in an earlier
// step leaves OUT as it was. The constant at the end registers this function at start-up, and
// main.cpp calls it with the arguments that follow the subcommand's name.
int run_apply_patch(qmtool::Arguments arguments)
{
    if (arguments.size() != 4)
        return qmtool::usage_error("apply-patch");
    uint64_t limit = 0;
    const std::string_view limit_text = arguments[2];
    const auto [end, error] = std::from_chars(limit_text.data(), limit_text.data() + limit_text.size(), limit);
    // from_chars stops at the first character that doesn't fit and still reports success, so "12x"
    // is refused only by the end check. Empty text, a minus sign and a value above 64 bits come
    // back as errors.
    if (error != std::errc() || end != limit_text.data() + limit_text.size())
        return qmtool::usage_error("apply-patch");

    // Stays without a value for "-"; an old file of zero bytes still counts as a reference, an
    // empty one.
    std::optional<std::vector<uint8_t>> old_file;
    if (arguments[0] != "-") {
        auto bytes = qm::content::read_file_bytes(std::string(arguments[0]));
        if (!bytes) {
            std::fprintf(stderr, "reading %s: %s\n", std::string(arguments[0]).c_str(), bytes.error().text().c_str());
            return 1;
        }
        old_file = std::move(*bytes);
    }
    const auto patch = qm::content::read_file_bytes(std::string(arguments[1]));
    if (!patch) {
        std::fprintf(stderr, "reading %s: %s\n", std::string(arguments[1]).c_str(), patch.error().text().c_str());
        return 1;
    }
    // Views old_file's bytes, so old_file must stay unchanged until apply_patch returns.
    std::optional<std::span<const uint8_t>> reference;
    if (old_file)
        reference = std::span<const uint8_t>(*old_file);
    const auto result = qm::content::apply_patch(reference, *patch, limit);
    if (!result) {
        std::fprintf(stderr, "unpacking %s: %s\n", std::string(arguments[1]).c_str(), result.error().text().c_str());
        return 1;
    }
    const auto written = qm::content::write_file_replacing(std::string(arguments[3]), *result);
    if (!written) {
        std::fprintf(stderr, "writing %s: %s\n", std::string(arguments[3]).c_str(), written.error().text().c_str());
        return 1;
    }
    return 0;
}

const bool registered_apply_patch = qmtool::register_command({ "apply-patch", "OLD|- PATCH LIMIT OUT",
    "unpack a zstd patch against OLD (or a whole compressed file with -) into OUT", run_apply_patch });

} // namespace
