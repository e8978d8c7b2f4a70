/*
 * Builds each default set as a plain value by changing a few members of a fresh `Settings`, and
 * brings text and frame caps into the form in which they are stored.
 */
#include "client/settings/settings.h"

#include <algorithm>

namespace qm::client {

Settings default_settings()
{
    return Settings {};
}

Settings settings_file_defaults()
{
    Settings settings = default_settings();
    settings.messages.info = true;
    settings.messages.event = true;
    settings.messages.status = true;
    settings.messages.private_messages = true;
    settings.options.classic_control = true;
    return settings;
}

Settings unread_settings()
{
    Settings settings = default_settings();
    settings.options.show_new_hints = false;
    return settings;
}

std::string latin1_form(std::string_view utf8)
{
    return latin1_to_string(string_to_latin1(utf8));
}

std::uint32_t clamp_frame_cap(std::uint64_t frames_per_second)
{
    // Zero has to leave before the clamp, which would raise it to 10; 5 gives 10 and 1000 gives
    // 240.
    if (frames_per_second == 0)
        return 0;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(frames_per_second, MIN_FRAME_CAP, MAX_FRAME_CAP));
}

} // namespace qm::client
