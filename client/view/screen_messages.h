#pragma once
// The on-screen messages: ten slots of texts shown over the game view
// (speech over the speaker, server texts in the middle), each running out
// after its time.
//
// FIXME: adding messages, groups that wait behind each other, dismissing
// and drawing come with the on-screen messages work; `age_screen_messages`
// is the simplest sound form until then (whole 100-ms steps, expired slots
// emptied, no waiting message promoted).
//
// Rules: a slot is empty or holds a message of at most 10 lines. The store
// is aged in whole 100-ms steps.

#include "client/screen/screen_time.h"
#include "types/position.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::client {

struct GameScreen;

struct ScreenMessage {
    std::vector<std::string> lines; // Top to bottom; at most 10.
    std::optional<Position> place;  // The speaker's field; none for the view's middle.
    uint32_t serial = 0;            // Order of creation; the smallest is the oldest (unsigned).
    int32_t remaining_ms = 0;       // Until it runs out.
    bool shown = false;             // Drawn now; false while it waits behind another of its group.
    uint8_t kind = 0;               // Talk kinds 1-17 and text kinds 18-25.

    friend bool operator==(const ScreenMessage&, const ScreenMessage&) = default;
};

inline constexpr size_t screen_message_slots = 10;

struct ScreenMessages {
    std::array<std::optional<ScreenMessage>, screen_message_slots> slots; // Index order decides ties and drawing order.
    uint32_t next_serial = 0;                                            // Serial of the next message; wraps.

    friend bool operator==(const ScreenMessages&, const ScreenMessages&) = default;
};

// Runs the messages' time on by the whole 100-ms steps of `elapsed_ms`.
void age_screen_messages(ScreenMessages&, ScreenMs elapsed_ms);

// A copy of the slots aged to the held clock, for drawing; the screen's
// store is left as it is.
ScreenMessages copy_screen_messages(const GameScreen&);

} // namespace qm::client
