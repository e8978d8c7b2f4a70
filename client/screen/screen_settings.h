#pragma once
// The bridge between the settings file's record and the game screen.
//
// The game screen holds the whole `Settings` record: its options are read
// and edited where they are kept, and the rest is what the file keeps of the
// screen's other parts, which hold their own live values (the console's
// message filters, the fight modes, the console height, the VIP details, the
// message of the day, the walking-keys map, the open side windows and
// channels). `apply_settings` takes the record in once at start-up and fills
// those parts from it; `settings_from_state` gathers them back into it for
// saving, and `save_settings` writes the file.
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

// Keeps the record as the screen's `settings`, fills the screen's other
// parts from it, and sets or clears the walking-keys key map.
void apply_settings(GameScreen&, const Settings&);

// The screen's `settings` with the live values of its other parts written
// over it. The open side windows, open channels and automap zoom are taken
// only while the game screen is shown with a player in the world; otherwise
// the stored ones stay.
[[nodiscard]] Settings settings_from_state(const GameScreen&);

// Writes the settings file at the screen's `settings_path` (nothing without
// one) with the given halves; a half not given is kept as the file holds it.
// A failure is reported as "saving {path}: {error}" on standard error.
void save_settings(const GameScreen&, const std::optional<Settings>&, const std::optional<GraphicsSettings>&);

} // namespace qm::client
