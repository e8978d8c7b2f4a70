#pragma once
// "wire.dict": a zstd dictionary trained on sample payloads of server
// frames, made by our own encoder from a scripted session in our world
// (map descriptions and slices, moves, effects, speech, stats).

#include "types/error.h"

#include <cstdint>
#include <vector>

namespace qm::make_content {

inline constexpr size_t wire_dictionary_capacity = 16 * 1024; // Bytes.

// The same bytes on every run: the samples come from a fixed seed and the
// trainer runs single-threaded with fixed parameters.
[[nodiscard]] Result<std::vector<uint8_t>> make_wire_dictionary();

// The sample payloads the dictionary is trained on, each a batch of
// server messages as one frame carries them.
std::vector<std::vector<uint8_t>> wire_samples();

} // namespace qm::make_content
