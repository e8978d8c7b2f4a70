// qmtool verify-release LIST SIG KEYHEX: checks a release list's signature.
// Prints "valid" (exit 0) or "invalid" (exit 1). A file that can't be read
// is a failure (exit 1, the file named on standard error, nothing on
// standard output); a key that isn't 64 hexadecimal digits is a usage error
// (exit 2).

#include "content/files.h"
#include "content/hex.h"
#include "content/release.h"
#include "tools/qmtool/command.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

int run_verify_release(qmtool::Arguments arguments)
{
    if (arguments.size() != 3)
        return qmtool::usage_error("verify-release");
    // The command line is checked before any file is read.
    const auto key_bytes = qm::content::bytes_from_hex(arguments[2]);
    if (!key_bytes || key_bytes->size() != 32) {
        std::fprintf(stderr, "the key must be 64 hexadecimal digits\n");
        return qmtool::usage_error("verify-release");
    }
    const auto list = qm::content::read_file_bytes(std::string(arguments[0]));
    if (!list)
        return qmtool::failure("reading {}: {}", arguments[0], list.error().text());
    const auto signature = qm::content::read_file_bytes(std::string(arguments[1]));
    if (!signature)
        return qmtool::failure("reading {}: {}", arguments[1], signature.error().text());
    qm::content::Ed25519PublicKey key;
    std::copy(key_bytes->begin(), key_bytes->end(), key.begin());
    const std::string_view signature_text(reinterpret_cast<const char*>(signature->data()), signature->size());
    const bool valid = qm::content::verify_release_signature(key, *list, signature_text);
    std::printf("%s\n", valid ? "valid" : "invalid");
    return valid ? 0 : 1;
}

const bool registered_verify_release = qmtool::register_command({ "verify-release", "LIST SIG KEYHEX",
    "check a release list's Ed25519 signature with a public key", run_verify_release,
    "Prints \"valid\" (exit 0) or \"invalid\" (exit 1). A file that can't be read\n"
    "is named on standard error (exit 1); KEYHEX must be 64 hexadecimal digits.\n" });

} // namespace
