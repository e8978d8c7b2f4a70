#pragma once
// Names, health bars and texts over the game view: the creatures' labels
// coloured by health and darkened by the light of their field, their skull
// and shield icons, then the on-screen messages, the status line and the
// rising animated texts, all in view pixels over the placed map picture.
//
// Rules: every label and text is clamped inside the view; views too small
// for the clamps still draw without failing.

#include "client/view/field.h"
#include "client/view/game_view.h"
#include "client/view/view_grid.h"
#include "client/view/view_scene.h"
#include "render/light.h"
#include "render/painter.h"

#include <vector>

namespace qm::client {

// The colour of a label: grey when covered by an upper floor's ground,
// else by health, scaled by the red light of its field.
render::Color label_colour(uint8_t health, bool covered, int32_t light);

// Sets each label's colour for the drawn floors up to `top_floor`.
void colour_creature_labels(std::vector<CreatureLabel>&, int32_t top_floor, const ViewTileGrid&,
    const render::LightGrid&);

// A map pixel in view pixels.
int32_t view_x(int32_t map_x, const ViewSize&);
int32_t view_y(int32_t map_y, const ViewSize&);

// The health bar's fill width.
int32_t health_bar_width(uint8_t health);

// Draws the labels, the on-screen messages, the status line and the
// animated texts with the overlay painter (origin at the view's corner).
void draw_view_overlays(const MapViewResult&, render::Painter& overlay, const ViewScene&, const ViewSize&);

} // namespace qm::client
