// qmtool verify-release LIST SIG KEYHEX: checks a release list's signature.
// Prints "valid" (exit 0) or "invalid" (exit 1); a file that can't be read
// or a key that isn't 64 hexadecimal digits is an error (exit 2).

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
    const auto list = qm::content::read_file_bytes(std::string(arguments[0]));
    if (!list) {
        std::fprintf(stderr, "reading %s: %s\n", std::string(arguments[0]).c_str(), list.error().text().c_str());
        return 2;
    }
    const auto signature = qm::content::read_file_bytes(std::string(arguments[1]));
    if (!signature) {
        std::fprintf(stderr, "reading %s: %s\n", std::string(arguments[1]).c_str(), signature.error().text().c_str());
        return 2;
    }
    const auto key_bytes = qm::content::bytes_from_hex(arguments[2]);
    if (!key_bytes || key_bytes->size() != 32) {
        std::fprintf(stderr, "the key must be 64 hexadecimal digits\n");
        return 2;
    }
    qm::content::Ed25519PublicKey key;
    std::copy(key_bytes->begin(), key_bytes->end(), key.begin());
    const std::string_view signature_text(reinterpret_cast<const char*>(signature->data()), signature->size());
    const bool valid = qm::content::verify_release_signature(key, *list, signature_text);
    std::printf("%s\n", valid ? "valid" : "invalid");
    return valid ? 0 : 1;
}

const bool registered = qmtool::register_command({ "verify-release", "LIST SIG KEYHEX",
    "check a release list's Ed25519 signature with a public key", run_verify_release });

} // namespace
