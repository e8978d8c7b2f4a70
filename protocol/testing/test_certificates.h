#pragma once
// Certificates made at test time: a certificate authority and server
// certificates it signs, as PEM text. Tests never carry keys in files of
// the repository; they make what they need here, in milliseconds (P-256).
// The practice server makes its own authority here too, on first start,
// with a longer life.

#include "types/error.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qm::protocol::testing {

struct CertifiedKey {
    std::string certificate_pem; // The certificate, PEM.
    std::string key_pem;         // Its private key, PKCS#8 PEM.
};

struct CertificateRequest {
    std::string common_name = "quillmere";                // Subject CN.
    std::vector<std::string> dns_names = { "quillmere" }; // DNS subject alternative names; none adds no extension.
    int valid_days = 1;                                   // From an hour ago for this many days.
};

// A self-signed authority.
[[nodiscard]] Result<CertifiedKey> make_test_authority(const std::string& common_name, int valid_days = 1);

// A server certificate signed by `authority`.
[[nodiscard]] Result<CertifiedKey> issue_test_certificate(const CertifiedKey& authority, const CertificateRequest&);

// Writes the text to a file (for peers that read PEM files).
[[nodiscard]] Status write_text_file(const std::filesystem::path&, const std::string& text);

} // namespace qm::protocol::testing

namespace qm::protocol::testing {

// An authority and a "quillmere" server certificate it signed.
struct TestPki {
    CertifiedKey authority; // Trusted by the client under test.
    CertifiedKey server;    // What a well-behaved server presents.
};

[[nodiscard]] Result<TestPki> make_test_pki();

} // namespace qm::protocol::testing
