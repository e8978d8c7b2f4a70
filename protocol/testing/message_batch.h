#pragma once
// Batches of server messages for tests, built in place.
//
// A batch written as a braced list (`std::vector<ServerMessage> { a, b }`)
// copies every element out of its initializer list, and `push_back` may move
// them when the vector grows. Either makes the compiler generate the copy or
// the move of all 57 kinds of message in the unit that does it, which costs
// seconds and hundreds of megabytes per test unit. `batch_of` sizes the
// vector once and constructs each message in its place, so a unit that only
// builds batches and hands them on generates neither.

#include "protocol/server_messages.h"

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace qm::protocol::testing {

// The messages in the order given, each moved (or copied, if given as an
// lvalue) into its place in the batch.
template<typename... Messages>
[[nodiscard]] std::vector<ServerMessage> batch_of(Messages&&... messages)
{
    std::vector<ServerMessage> batch(sizeof...(Messages));
    [[maybe_unused]] size_t next = 0;
    (batch[next++].template emplace<std::remove_cvref_t<Messages>>(std::forward<Messages>(messages)), ...);
    return batch;
}

} // namespace qm::protocol::testing
