#include "content/release.h"

#include "content/hex.h"
#include "content/zstd_stream.h"

#include <openssl/evp.h>

#include <memory>

namespace qm::content {

namespace {

// Characters with the Unicode White_Space property.
bool is_white_space(uint32_t code_point)
{
    return (code_point >= 0x09 && code_point <= 0x0D) || code_point == 0x20 || code_point == 0x85
        || code_point == 0xA0 || code_point == 0x1680 || (code_point >= 0x2000 && code_point <= 0x200A)
        || code_point == 0x2028 || code_point == 0x2029 || code_point == 0x202F || code_point == 0x205F
        || code_point == 0x3000;
}

// The code point of the well-formed UTF-8 sequence of `length` bytes at
// `bytes`, or nothing. Only the short forms that white space can take
// matter here, so overlong forms need no special care: they never equal a
// white space code point's proper form and are left in the text.
std::optional<uint32_t> decode_sequence(std::string_view text, size_t start, size_t length)
{
    if (start + length > text.size())
        return std::nullopt;
    const auto byte = [&](size_t i) { return uint8_t(text[start + i]); };
    if (length == 1)
        return byte(0) < 0x80 ? std::optional<uint32_t>(byte(0)) : std::nullopt;
    const uint8_t lead_mask = length == 2 ? 0xE0 : length == 3 ? 0xF0 : 0xF8;
    const uint8_t lead_value = uint8_t(lead_mask << 1);
    if ((byte(0) & lead_mask) != lead_value)
        return std::nullopt;
    uint32_t code_point = byte(0) & uint8_t(~lead_mask);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return std::nullopt;
        code_point = code_point << 6 | (byte(i) & 0x3F);
    }
    return code_point;
}

std::string_view trim_white_space(std::string_view text)
{
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        for (size_t length = 1; length <= 3; ++length) {
            const auto code_point = decode_sequence(text, 0, length);
            if (code_point && is_white_space(*code_point)) {
                text.remove_prefix(length);
                trimmed = true;
                break;
            }
        }
    }
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        for (size_t length = 1; length <= 3 && length <= text.size(); ++length) {
            const auto code_point = decode_sequence(text, text.size() - length, length);
            if (code_point && is_white_space(*code_point)) {
                text.remove_suffix(length);
                trimmed = true;
                break;
            }
        }
    }
    return text;
}

struct PublicKeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

bool verify_release_signature(
    const Ed25519PublicKey& public_key, std::span<const uint8_t> list, std::string_view signature_text)
{
    const auto signature = bytes_from_hex(trim_white_space(signature_text));
    if (!signature || signature->size() != 64)
        return false;
    const std::unique_ptr<EVP_PKEY, PublicKeyDeleter> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
    if (!key)
        return false;
    const std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context)
        return false;
    // Ed25519 hashes the message itself: no digest is named, and the whole
    // message goes in one call.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), signature->data(), signature->size(), list.data(), list.size()) == 1;
}

Result<std::vector<uint8_t>> apply_patch(
    std::optional<std::span<const uint8_t>> reference, std::span<const uint8_t> compressed, uint64_t limit)
{
    TRY_ASSIGN(Decompressed output, decompress_stream(compressed, reference, { .output_cap = limit, .window_log_max = 28 }));
    if (output.over_cap)
        return fail("a patch making more than {} bytes", limit);
    return std::move(output.bytes);
}

} // namespace qm::content
