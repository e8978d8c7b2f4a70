// Any bytes as a settings file, as the older client's settings file and as
// the Key=Value graphics file: each reader must give its record or an
// error, never crash; what the settings reader accepts must be written and
// read back to the same record.

#include "client/settings/settings_file.h"
#include "client/settings/settings_import.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    const auto loaded = qm::client::read_settings({ "config.kdl", text });
    if (loaded) {
        const std::string written = qm::client::write_settings(loaded->settings, loaded->graphics);
        const auto again = qm::client::read_settings({ "config.kdl", written });
        if (!again)
            std::abort();
        // Empty hotkeys and entries not in use are not written; the second
        // pass must then be stable.
        if (qm::client::write_settings(again->settings, again->graphics) != written)
            std::abort();
    }

    qm::client::Settings settings = qm::client::default_settings();
    qm::client::CfgTokenizer tokenizer { text, 0 };
    (void)qm::client::parse_legacy_cfg(settings, tokenizer);

    (void)qm::client::parse_graphics_cfg(text);
    return 0;
}
