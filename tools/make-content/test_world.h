#pragma once
// The test world: a small town at night around a player standing in a
// house two floors high, written as server messages in hexadecimal, one a
// line (the form `qmtool world` and `qmtool view` read). It shows what the
// map view draws: floors hidden under a roof, darkness with lit lamps and a
// fire, creatures of every kind with names and health, a missile in
// flight, an effect, a rising number and speech.

#include <string>

namespace qm::make_content {

// The file's text; the same bytes on every run.
std::string test_world_text();

} // namespace qm::make_content
