#pragma once
// The picture's time-dependent part of the game screen: timed effects,
// texts and missiles in flight, the world light's fade, the marks and
// squares the server puts on creatures, their step animations and last
// seen fields, the on-screen messages and the status line over the map.
//
// The server-message applier writes most of it, the input handlers and
// dialogs set the status line, and the map view, the redraw key and the
// panels read it against the game clock. Records only; world_effects.h,
// effects.h, creature_walk.h and screen_messages.h work on them.

#include "client/clock/screen_time.h"
#include "types/position.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace qm::client {

// A magic effect, animated text or missile with its arrival time; dropped
// 10 000 ms after arrival.
namespace timed_effect {
struct MagicEffect {
    Position position;         // Where it shows.
    uint16_t effect_type = 0;  // Its appearance.
    friend bool operator==(const MagicEffect&, const MagicEffect&) = default;
};
struct AnimatedText {
    std::string text;          // The rising text.
    Position position;         // Where it starts.
    uint8_t colour = 0;        // Colour-cube index.
    friend bool operator==(const AnimatedText&, const AnimatedText&) = default;
};
struct Missile {
    Position from;             // Where it starts.
    Position to;               // Where it lands.
    uint16_t missile_type = 0; // Its appearance.
    friend bool operator==(const Missile&, const Missile&) = default;
};
} // namespace timed_effect

struct TimedEffect {
    ScreenMs arrival = 0; // When it arrived.
    std::variant<timed_effect::MagicEffect, timed_effect::AnimatedText, timed_effect::Missile> effect;
};

// Timed effects in the order they came. A double-ended queue: they come at
// the back and nearly always expire at the front.
using TimedEffects = std::deque<TimedEffect>;

// What the applier knows of the first `counted` timed effects, so that a
// batch looks at the list only when one of them can have expired, and
// drops expired effects from the front alone while arrivals are in order.
// Effects are only appended between purges, so the ones added since are
// counted in; a list shorter than `counted` was replaced and is counted
// afresh.
struct EffectExpiry {
    size_t counted = 0;                                             // Effects taken into account.
    ScreenMs oldest_arrival = std::numeric_limits<ScreenMs>::max(); // Their earliest arrival.
    ScreenMs newest_arrival = std::numeric_limits<ScreenMs>::min(); // Their latest arrival.
    bool in_order = true;                                           // Their arrivals never go back.
};

// The world light shown, fading one unit a whole second toward its target.
struct WorldLightFade {
    bool set = false;          // The server gave a world light.
    int32_t level = 0;         // Shown level.
    int32_t red = 0;           // Shown colour, 0-255.
    int32_t green = 0;
    int32_t blue = 0;
    int32_t target_level = 0;  // Where the fade goes.
    int32_t target_red = 0;
    int32_t target_green = 0;
    int32_t target_blue = 0;
    ScreenMs updated_at = 0;   // The last stored step.
};

struct LightValue {
    int32_t level = 255;
    int32_t red = 255;
    int32_t green = 255;
    int32_t blue = 255;

    friend bool operator==(const LightValue&, const LightValue&) = default;
};

// The last mark the server put on a creature.
struct CreatureMark {
    uint8_t colour = 0; // Colour-cube index.
    ScreenMs time = 0;  // When it came; the next redraw is due 1001 ms later.
};

// A coloured square put on a creature, shown 4 whole seconds.
struct CreatureSquare {
    ScreenMs time = 0;  // When it came.
    uint8_t colour = 0; // Colour-cube index.
};

// A creature's step animation.
struct StepAnimation {
    int32_t dx = 0;                 // The step, fields.
    int32_t dy = 0;
    int32_t duration_ms = 0;        // A straight step's duration.
    int32_t diagonal_duration_ms = 0; // A diagonal step's duration.
    ScreenMs start = 0;             // When it began.
    bool ended = false;             // The step is over.
};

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
inline constexpr size_t screen_message_max_lines = 10;

// The on-screen messages' slots; screen_messages.h keeps them.
struct ScreenMessages {
    std::array<std::optional<ScreenMessage>, screen_message_slots> slots; // Index order decides ties and drawing order.
    uint32_t next_serial = 0;                                            // Serial of the next message; wraps.

    friend bool operator==(const ScreenMessages&, const ScreenMessages&) = default;
};

// The status text over the map, shown 5000 ms from its time.
struct StatusLine {
    std::string text;  // The text.
    ScreenMs time = 0; // When it was set.
};

inline constexpr ScreenMs status_line_duration_ms = 5000;

struct WorldEffects {
    TimedEffects timed;                           // Effects, texts and missiles in flight.
    EffectExpiry expiry;                          // When the next of them can expire.
    WorldLightFade world_light;                   // The world light and its fade.
    std::unordered_map<uint32_t, CreatureMark> creature_marks; // The last mark on each creature.
    std::unordered_map<uint32_t, CreatureSquare> creature_squares; // Squares put on creatures.
    std::unordered_map<uint32_t, StepAnimation> steps; // Step animations by creature.
    std::unordered_map<uint32_t, Position> creature_positions; // Where each creature was last seen.
    ScreenMessages messages;                      // On-screen messages.
    ScreenMs messages_aged_at = 0;                // Clock time to which they were aged.
    std::optional<StatusLine> status_line;        // The status text over the map.
};

} // namespace qm::client
