#pragma once
// The on-screen messages: ten slots of texts shown over the game view
// (speech over the speaker, server texts in the middle), each running out
// after its time.
//
// A new message takes the first free slot, or evicts the oldest. Messages
// of one group (one speaker on one square, one square's texts, private
// messages, the middle of the view) do not cover each other: a newer one
// waits, hidden, until the one ahead of it runs out, and speech of the same
// speaker is also appended to the message already shown. The store is aged
// in whole 100-ms steps of the game clock; the drawing works on an aged
// copy (`copy_screen_messages`) and never changes the store.
//
// Rules: a slot is empty or holds a message of at most 10 lines; a wrapped
// line holds at most 39 characters (a header line is not wrapped). Texts
// are UTF-8 and are measured in characters (code points).

#include "client/clock/screen_time.h"
#include "client/view/effects_state.h"
#include "types/position.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::client {

// How long a text stays: 3000 ms and 100 ms for every two characters.
int32_t screen_message_duration(std::string_view text);

// Takes the next serial and builds a shown message of the header lines and
// the wrapped text; does not store it.
ScreenMessage layout_screen_message(ScreenMessages&, uint8_t kind, std::optional<Position> place,
    std::string_view text, std::vector<std::string> header);

// Stores a server text (kinds 18, 19 and 22, or any other without a
// speaker) in the middle of the view.
void add_screen_message(ScreenMessages&, uint8_t kind, std::string_view text);

// Stores creature speech with its header ("{name} says:" and so on).
void speech_message(ScreenMessages&, uint8_t kind, std::string_view name, std::optional<Position> place,
    std::string_view text);

// Empties a slot and shows the next waiting message of its group; an empty
// slot or an index past the slots is left alone.
void remove_screen_message(ScreenMessages&, size_t slot);

// Removes the oldest message, shown or waiting (ties: the lowest slot).
void dismiss_oldest_message(ScreenMessages&);

// Runs the messages' time on by the whole 100-ms steps of `elapsed_ms`;
// below 100 ms nothing happens.
void age_screen_messages(ScreenMessages&, ScreenMs elapsed_ms);

// Ages the store to `now` and moves `aged_at` on by the whole steps that
// ran, so that the part of a step left over counts at the next call and a
// message runs out after its duration however often this is called.
void age_screen_messages_to(ScreenMessages&, ScreenMs& aged_at, ScreenMs now);

// Messages (shown or waiting) that have run out after `steps` further
// 100-ms steps.
uint32_t count_expiring_messages(const ScreenMessages&, int32_t steps);

// The smallest step count of a stored message that is above `steps`; none
// when no message has one.
std::optional<int32_t> next_message_expiry(const ScreenMessages&, int32_t steps);

// A copy of the slots aged to `now` (the held clock), for drawing; the
// store is left as it is.
ScreenMessages copy_screen_messages(const WorldEffects&, ScreenMs now);

} // namespace qm::client
