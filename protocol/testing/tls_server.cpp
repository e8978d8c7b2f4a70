/*
 * Builds an OpenSSL server context from a certificate and key held as PEM text, and writes a whole
 * buffer over a TLS connection for as long as a caller's predicate allows. A failed build comes
 * back as text from the thread's error queue, and the caller owns a context that is returned.
 */
#include "protocol/testing/tls_server.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

namespace qm::protocol::testing {

std::string openssl_error_text()
{
    char buffer[256];
    ERR_error_string_n(ERR_get_error(), buffer, sizeof buffer);
    ERR_clear_error();
    return buffer;
}

ssl_ctx_st* make_tls_server_context(const CertifiedKey& certificate, TlsOffer offer, std::string& failure)
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context) {
        failure = openssl_error_text();
        return nullptr;
    }
    if (offer == TlsOffer::Tls13) {
        SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
    } else {
        SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    }
    BIO* certificate_bio = BIO_new_mem_buf(certificate.certificate_pem.data(), int(certificate.certificate_pem.size()));
    BIO* key_bio = BIO_new_mem_buf(certificate.key_pem.data(), int(certificate.key_pem.size()));
    X509* x509 = PEM_read_bio_X509(certificate_bio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    // The chain stops at the first failure, so a null certificate or key never reaches the calls
    // after it. The context takes its own references, which is why both objects are freed below on
    // success as well.
    const bool ok = x509 && key && SSL_CTX_use_certificate(context, x509) == 1 && SSL_CTX_use_PrivateKey(context, key) == 1
        && SSL_CTX_check_private_key(context) == 1;
    X509_free(x509);
    EVP_PKEY_free(key);
    BIO_free(certificate_bio);
    BIO_free(key_bio);
    if (!ok) {
        failure = openssl_error_text();
        SSL_CTX_free(context);
        return nullptr;
    }
    return context;
}

WriteOutcome write_all_tls(ssl_st* ssl, std::span<const std::uint8_t> bytes, const std::function<bool()>& keep_trying)
{
    if (bytes.empty())
        return WriteOutcome::Written;
    while (keep_trying()) {
        // SSL_get_error also consults the thread's error queue, so a stale entry could turn a
        // plain time-out into a fatal error.
        ERR_clear_error();
        std::size_t count = 0;
        const int result = SSL_write_ex(ssl, bytes.data(), bytes.size(), &count);
        if (result == 1)
            return WriteOutcome::Written;
        const int error = SSL_get_error(ssl, result);
        // The next round passes the same pointer and length, as OpenSSL requires when a pending
        // write is repeated.
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
            continue;
        ERR_clear_error();
        return WriteOutcome::PeerGone;
    }
    return WriteOutcome::GaveUp;
}

} // namespace qm::protocol::testing
