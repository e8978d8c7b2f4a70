/*
 * Reads the system clock and converts it to local time with LocalTime's field ranges, falling back
 * to its default values on failure.
 */
#include "client/console/local_time.h"

#include <ctime>

namespace qm::client {

LocalTime local_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    if (!::localtime_r(&now, &local))
        return {};
    return { local.tm_year + 1900, uint8_t(local.tm_mon + 1), uint8_t(local.tm_mday), uint8_t(local.tm_hour),
        uint8_t(local.tm_min), uint8_t(local.tm_sec), uint8_t(local.tm_wday) };
}

} // namespace qm::client
