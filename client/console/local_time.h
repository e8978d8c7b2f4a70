#pragma once
// The local civil time, for the console's time stamps and saved-channel
// dates.
//
// Rules: read from the system clock in the system's time zone; a clock
// that cannot be converted gives midnight of 1 January 1970.

#include <cstdint>

namespace qm::client {

struct LocalTime {
    int32_t year = 1970;
    uint8_t month = 1;   // 1-12.
    uint8_t day = 1;     // 1-31.
    uint8_t hour = 0;    // 0-23.
    uint8_t minute = 0;  // 0-59.
    uint8_t second = 0;  // 0-60.
    uint8_t weekday = 4; // 0 Sunday.
};

LocalTime local_now();

} // namespace qm::client
