// Any text as a manifest, a release list and a configuration file: each
// reader must give its record or a content error, never crash.

#include "content/config_file.h"
#include "content/format/manifest.h"
#include "content/release.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto manifest = qm::content::parse_manifest({ "manifest.kdl", text });
    if (manifest)
        (void)qm::content::manifest_identity(*manifest);
    const auto release = qm::content::parse_release({ "release.kdl", text });
    (void)release;
    const auto options
        = qm::content::read_config_nodes({ "quillmere.kdl", text }, qm::content::startup_config_options, "folder");
    (void)options;
    static const qm::content::Ed25519PublicKey key {};
    (void)qm::content::verify_release_signature(key, std::span(data, size), text);
    return 0;
}
