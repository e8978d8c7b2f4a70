#pragma once
// The player's part of fighting, kept on the game screen: the fight, chase
// and secure modes the sidebar's mode buttons show and set, and the
// creature attacked or followed, and where the ids of the creatures that
// are not players begin (the ones the Battle list and the map's clicks
// treat as monsters).
//
// The modes keep the numbers the SetModes command and the settings file
// carry, so that where one of them holds a mode it converts with
// `uint8_t(mode)` and back. Records only; the mode buttons, the map's and
// the panels' clicks and walking work on them.

#include <cstdint>
#include <optional>

namespace qm::client {

// Creature ids from here up belong to creatures that are not players.
inline constexpr uint32_t first_monster_id = 0x40000000;

enum class FightMode : uint8_t {
    Offensive = 1,
    Balanced = 2,
    Defensive = 3,
};

enum class ChaseMode : uint8_t {
    Stand = 0, // Stand while fighting.
    Chase = 1, // Walk after the creature attacked.
};

enum class SecureMode : uint8_t {
    Off = 0, // Any character can be attacked.
    On = 1,  // Unmarked characters cannot be attacked.
};

struct CombatState {
    FightMode fight_mode = FightMode::Balanced;
    ChaseMode chase = ChaseMode::Stand;
    SecureMode secure = SecureMode::On;
    // Creature ids start above 0 and the Attack and Follow commands send 0
    // to stop, so none is never a creature's id.
    std::optional<uint32_t> attack_id; // The creature attacked.
    std::optional<uint32_t> follow_id; // The creature followed.
};

} // namespace qm::client
