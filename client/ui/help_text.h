#pragma once
// Help text: the small markup of the help bubbles and hint pages, laid out
// into positioned runs and drawn.
//
// The markup is plain text with tags in angle brackets, matched without
// regard to case: "b", "n" and "h" set the title, normal and heading
// colours; "font=N" the font; "hspace=N", "indent=N" and "br=N" move the
// pen; "color=N" picks from the 6 x 6 x 6 colour cube; "red=N", "green=N"
// and "blue=N" set one component; "skin=N" places a skin piece inline. A
// "<" that does not start a well-formed known tag is ordinary text, so no
// text can make the layout fail. A newline character ends the line.
//
// With a width limit, lines break at blanks only: the word that crosses the
// limit stays on its line, and text without blanks is never broken.

#include "render/assets.h"
#include "render/painter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm::client {

// A piece of one line in one font and colour.
struct HelpTextRun {
    std::string text;     // No markup.
    uint8_t font = 0;     // The markup's font number: 0 and 1 the first font, n font min(n, count).
    int32_t x = 0;        // From the text's origin, pixels.
    int32_t y = 0;        // From the text's origin, pixels.
    render::Color colour; // Its colour.

    friend bool operator==(const HelpTextRun&, const HelpTextRun&) = default;
};

// A skin piece placed inline.
struct HelpPictureRun {
    uint16_t piece = 0; // 0-261.
    int32_t x = 0;      // From the text's origin, pixels.
    int32_t y = 0;      // From the text's origin, pixels.

    friend bool operator==(const HelpPictureRun&, const HelpPictureRun&) = default;
};

using HelpRun = std::variant<HelpTextRun, HelpPictureRun>;

// The font a markup font number stands for.
const render::Font& help_font(const render::Assets&, uint8_t font);

// Lays marked-up text out; a limit of 0 or less never wraps.
std::vector<HelpRun> layout_help_text(const render::Assets&, std::string_view marked_up, int32_t max_width);

// A text run's drawn width (its width less the font's letter spacing) and
// its font's line height; a picture's own size.
render::Size help_run_size(const render::Assets&, const HelpRun&);

// The smallest box from the origin that holds every run.
render::Size help_runs_extent(const render::Assets&, const std::vector<HelpRun>&);

// Draws the runs at the area's top-left corner, clipped to the area.
void draw_help_runs(render::Painter&, const std::vector<HelpRun>&, const render::Rect& area);

} // namespace qm::client
