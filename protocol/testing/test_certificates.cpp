/*
 * Makes P-256 keys and X.509 certificates in memory and hands them out as PEM text. Authorities
 * and server certificates share one builder: without an issuer it signs with the new key itself,
 * with one it signs with the issuer's key. Issuing first parses the authority's PEM back into
 * OpenSSL objects, so an authority can be kept as text between calls. OpenSSL objects are held by
 * owning pointers, and a failed step returns the library's error text.
 */
#include "protocol/testing/test_certificates.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>

namespace qm::protocol::testing {

namespace {

// One deleter for the three OpenSSL types; the overload is picked by the pointer's type.
struct Free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, Free>;
using CertificatePointer = std::unique_ptr<X509, Free>;
using BioPointer = std::unique_ptr<BIO, Free>;

// Takes the oldest queued error of this thread and drops the rest, so a later failure doesn't
// report a leftover of this one.
std::string openssl_error()
{
    char buffer[256];
    ERR_error_string_n(ERR_get_error(), buffer, sizeof buffer);
    ERR_clear_error();
    return buffer;
}

// The data pointer belongs to the BIO, so the text is copied out before the BIO is freed.
std::string bio_text(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, std::size_t(size));
}

// `value` is in OpenSSL's configuration syntax, such as "critical,CA:TRUE". The certificate needs
// its public key by now, because the "hash" key identifier is computed from it.
bool add_extension(X509* certificate, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension)
        return false;
    // `X509_add_ext` stores a copy, so the extension is freed here whether or not it was added.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate with a fresh key, valid from an hour ago for `valid_days`.
Result<CertifiedKey> make_certificate(const std::string& common_name, const std::vector<std::string>& dns_names,
    bool authority, X509* issuer, EVP_PKEY* issuer_key, int valid_days)
{
    KeyPointer key(EVP_EC_gen("P-256"));
    CertificatePointer certificate(X509_new());
    if (!key || !certificate)
        return fail("making a key: {}", openssl_error());
    // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear, the serial fits eight bytes in DER; a first byte of 0xFF becomes
    // 0x7F and needs no leading zero byte.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    // Starting an hour back tolerates a peer whose clock is a little behind. The end is counted
    // from now, so `valid_days` of 1 spans 25 hours in all.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), long(valid_days) * 86400);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
    // A self-signed certificate copies its own subject as issuer, so the subject must be filled in
    // before this.
    X509* signer = issuer ? issuer : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));

    // Once one extension fails, `&&` skips the others, leaving the error of the first failure to
    // be reported.
    bool ok = true;
    if (authority) {
        ok = ok && add_extension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        ok = ok && add_extension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        ok = ok && add_extension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        ok = ok && add_extension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok && add_extension(certificate.get(), signer, NID_key_usage, "critical,digitalSignature");
        ok = ok && add_extension(certificate.get(), signer, NID_ext_key_usage, "serverAuth");
        // Names are joined into one value: "a" and "b" become "DNS:a,DNS:b".
        if (!dns_names.empty()) {
            std::string names;
            for (const std::string& dns_name : dns_names)
                names += (names.empty() ? "DNS:" : ",DNS:") + dns_name;
            ok = ok && add_extension(certificate.get(), signer, NID_subject_alt_name, names);
        }
    }
    if (!ok)
        return fail("adding an extension: {}", openssl_error());
    // Signing comes last because the signature covers the fields and extensions set above;
    // changing one afterwards would invalidate it.
    if (X509_sign(certificate.get(), issuer_key ? issuer_key : key.get(), EVP_sha256()) == 0)
        return fail("signing: {}", openssl_error());

    BioPointer certificate_bio(BIO_new(BIO_s_mem()));
    BioPointer key_bio(BIO_new(BIO_s_mem()));
    if (PEM_write_bio_X509(certificate_bio.get(), certificate.get()) != 1
        || PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return fail("writing PEM: {}", openssl_error());
    return CertifiedKey { bio_text(certificate_bio.get()), bio_text(key_bio.get()) };
}

} // namespace

Result<CertifiedKey> make_test_authority(const std::string& common_name, int valid_days)
{
    return make_certificate(common_name, {}, true, nullptr, nullptr, valid_days);
}

// The memory BIOs read straight from the strings of `authority` without copying, so those must
// stay unchanged until both PEM reads are done.
Result<CertifiedKey> issue_test_certificate(const CertifiedKey& authority, const CertificateRequest& request)
{
    BioPointer certificate_bio(BIO_new_mem_buf(authority.certificate_pem.data(), int(authority.certificate_pem.size())));
    BioPointer key_bio(BIO_new_mem_buf(authority.key_pem.data(), int(authority.key_pem.size())));
    CertificatePointer issuer(PEM_read_bio_X509(certificate_bio.get(), nullptr, nullptr, nullptr));
    KeyPointer issuer_key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
    if (!issuer || !issuer_key)
        return fail("reading the authority: {}", openssl_error());
    return make_certificate(request.common_name, request.dns_names, false, issuer.get(), issuer_key.get(), request.valid_days);
}

Status write_text_file(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes the buffered text, so the check below also sees a write that fails only at
    // that point, for example on a full disk.
    file.close();
    if (!file)
        return fail("writing {}", path.string());
    return {};
}

} // namespace qm::protocol::testing

namespace qm::protocol::testing {

Result<TestPki> make_test_pki()
{
    TRY_ASSIGN(CertifiedKey authority, make_test_authority("Quillmere Test Authority"));
    // The empty request takes the defaults of `CertificateRequest`: "quillmere" as both common
    // name and DNS name, for one day.
    TRY_ASSIGN(CertifiedKey server, issue_test_certificate(authority, {}));
    return TestPki { std::move(authority), std::move(server) };
}

} // namespace qm::protocol::testing
