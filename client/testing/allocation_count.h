#pragma once
// Counting the program's allocations: a test or a benchmark reads how many
// a piece of code made as the difference of `allocation_count` around it.
//
// Rules: the replacement operators new and delete that count live in the
// same object as `allocation_count`, so a program that calls it is linked
// with them and every allocation of that program is counted. Only tests
// and benchmarks link this library.

#include <cstdint>

namespace qm::client::testing {

// The allocations made through operator new since the program started.
uint64_t allocation_count();

} // namespace qm::client::testing
