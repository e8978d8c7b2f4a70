#pragma once
// The bridge between the settings file's record and the game screen.
//
// The game screen works with live values of its own (its options, the
// console's message filters, the fight modes, the VIP details) and keeps the
// whole `Settings` record beside them for the values it does not use, such
// as the window placement. `apply_settings` copies the record in once at
// start-up; `settings_from_state` gathers it back for saving, and
// `save_settings` writes the file.
//
// Saving keeps the half of the file a caller does not give: it reloads the
// file and takes that half from it. When the reload did not come from the
// file itself (it was missing or broken, and so fell back to an import or
// to the defaults), that half is taken from the game screen instead, so a
// save never writes fallback values over what the player set.

#include "client/settings/settings.h"

#include <optional>

namespace qm::client {

struct GameScreen;

// Copies the record's values into the game screen's live fields, sets or
// clears the walking-keys key map, and keeps the record as the screen's
// `settings`.
void apply_settings(GameScreen&, const Settings&);

// The screen's `settings` with the live values written over it. The open
// side windows, open channels and automap zoom are taken only while the game
// screen is shown with a player in the world; otherwise the stored ones stay.
[[nodiscard]] Settings settings_from_state(const GameScreen&);

// Writes the settings file at the screen's `settings_path` (nothing without
// one) with the given halves; a half not given is kept as the file holds it.
// A failure is reported as "saving {path}: {error}" on standard error.
void save_settings(const GameScreen&, const std::optional<Settings>&, const std::optional<GraphicsSettings>&);

} // namespace qm::client
