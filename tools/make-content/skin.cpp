/*
 * Draws the whole user-interface skin into one picture, piece by piece. The helpers look up a
 * numbered rectangle in the render library's piece table and paint inside it, mostly from a shared
 * palette, a bevel and small text patterns in which spaces separate the rows. make_skin_picture
 * runs them one after another, and the picture they all write to is their shared state. Most steps
 * cover their rectangle first and add detail after, so the order within a piece matters, as it
 * does where a later step touches up a piece that an earlier one has painted.
 */
#include "tools/make-content/skin.h"

#include "render/painter.h"
#include "render/skin_atlas.h"
#include "tools/make-content/canvas.h"

#include <functional>
#include <string_view>

namespace qm::make_content {

namespace {

// One plain look: warm greys, light from the top left.
constexpr Colour texture_colour { 78, 74, 70 };
// Sunken and pressed shapes use the same light and dark as raised ones with the roles swapped, so
// changing either colour changes the look of both.
constexpr Colour light { 158, 152, 144 };
constexpr Colour half_light { 124, 118, 112 };
constexpr Colour dark { 32, 30, 28 };
// The softer line just inside a dark edge; with half_light it gives the two-pixel edges their
// second tone.
constexpr Colour half_dark { 52, 49, 46 };
constexpr Colour face { 108, 102, 96 };
constexpr Colour pressed_face { 88, 84, 78 };
// The default floor of sunken_box and the colour of the scrollbar tracks. Several boxes pass a
// slightly different floor of their own.
constexpr Colour sunken { 44, 42, 40 };
constexpr Colour ink { 232, 228, 220 };
constexpr Colour gold { 230, 190, 70 };
constexpr Colour red { 200, 48, 40 };
constexpr Colour green { 70, 170, 60 };
constexpr Colour blue { 60, 100, 210 };
constexpr Colour white { 250, 250, 250 };
constexpr Colour black { 0, 0, 0 };

// The position and size come from the table, so a piece that moves there moves here too. The
// number is used as an index without a check and must lie inside the table.
render::Rect piece(size_t number)
{
    return render::skin_pieces[number];
}

// Grain, a tint for the whole stone and the seam are added up into one brightness change per
// pixel. The generator is seeded here and read once per pixel, row by row, so the texture repeats
// exactly from run to run, but a different loop order or rectangle width gives different grain.
void panel_texture(Picture& skin, const render::Rect& r)
{
    Random random { 0x5eed0007u };
    for (int32_t y = 0; y < r.h; ++y)
        for (int32_t x = 0; x < r.w; ++x) {
            // Flagstones of 24 × 16 with offset rows, a little grain on each.
            const int32_t row = y / 16;
            // Odd rows are shifted by half a stone. At x = 12, y = 20 the row is 1 and (12 + 12) /
            // 24 gives column 1, with remainder 0, so a stone begins there and the pixel is a
            // seam.
            const int32_t column = (x + (row % 2) * 12) / 24;
            const bool seam = y % 16 == 0 || (x + (row % 2) * 12) % 24 == 0;
            // The second term is one value from -2 to 2 for the whole stone: row 0, column 1 gives
            // 13 % 5 - 2 = 1, and row 1, column 1 gives 20 % 5 - 2 = -2.
            int32_t delta = random.range(-5, 5) + int32_t((row * 7 + column * 13) % 5) - 2;
            // Seams lie on the top row and left column of a stone only, so neighbours share a
            // joint one pixel thick.
            if (seam)
                delta -= 14;
            put(skin, r.x + x, r.y + y, shade(texture_colour, delta));
        }
}

// A raised (or pressed) bevelled button face over the whole rectangle.
void button_face(Picture& skin, const render::Rect& r, bool pressed)
{
    // The bevel goes first because the softer lines are laid over its inside. In a 20 × 20 button
    // they are row 18 and column 18, next to the dark outer edge.
    if (!pressed) {
        bevel(skin, r.x, r.y, r.w, r.h, light, face, dark);
        fill(skin, r.x + 1, r.y + r.h - 2, r.w - 2, 1, half_dark);
        fill(skin, r.x + r.w - 2, r.y + 1, 1, r.h - 2, half_dark);
    } else {
        // Swapped edge colours and the soft line at the top and left make the same rectangle look
        // pushed in.
        bevel(skin, r.x, r.y, r.w, r.h, dark, pressed_face, light);
        fill(skin, r.x + 1, r.y + 1, r.w - 2, 1, half_dark);
        fill(skin, r.x + 1, r.y + 1, 1, r.h - 2, half_dark);
    }
}

// A small picture centred in the rectangle, one pixel right and down when
// the button is pressed.
void centred_stamp(Picture& skin, const render::Rect& r, std::string_view rows, Colour colour, bool pressed = false)
{
    // Measures the pattern before placing it. Any character but a space counts towards the width,
    // dots included, and the longest row decides. A space starts a new row, so a doubled or
    // trailing one adds an empty row to the height.
    int32_t width = 0, height = 1, column = 0;
    for (const char c : rows) {
        if (c == ' ') {
            ++height;
            column = 0;
        } else {
            width = std::max(width, ++column);
        }
    }
    const int32_t shift = pressed ? 1 : 0;
    // "..#.. .###. #####" measures 5 × 3. In a 12 × 12 rectangle it starts at offset (3, 4), or at
    // (4, 5) when pressed, because the halves round down before the shift is added.
    stamp(skin, r.x + (r.w - width) / 2 + shift, r.y + (r.h - height) / 2 + shift, rows, colour);
}

// Paints both states of a button from one pattern, so they cannot drift apart. `rest` and `held`
// are piece numbers and need not be neighbours. The face goes before the pattern because it covers
// the whole rectangle.
void icon_button(Picture& skin, size_t rest, size_t held, std::string_view rows, Colour colour)
{
    button_face(skin, piece(rest), false);
    centred_stamp(skin, piece(rest), rows, colour);
    button_face(skin, piece(held), true);
    centred_stamp(skin, piece(held), rows, colour, true);
}

void sunken_box(Picture& skin, const render::Rect& r, Colour inside = sunken)
{
    // The reverse of a resting button: dark is passed where button_face passes light, so the box
    // looks cut into the panel.
    bevel(skin, r.x, r.y, r.w, r.h, dark, inside, light);
}

// An arrow button: `direction` 0 up, 1 right, 2 down, 3 left.
void arrow_button(Picture& skin, const render::Rect& r, int32_t direction, bool pressed)
{
    button_face(skin, r, pressed);
    const int32_t s = pressed ? 1 : 0;
    // The -1 puts the centre on a whole pixel, left of and above the middle of an even size. In a
    // 12 × 12 button at the origin it is (5, 5), and the up arrow runs from (2, 6) and (8, 6) to
    // its tip at (5, 3). Pressing moves all of it by one.
    const int32_t cx = r.x + r.w / 2 - 1 + s, cy = r.y + r.h / 2 - 1 + s;
    // Widths are odd, seven pixels across the base, so that the tip can be a single pixel. Any
    // direction other than 0, 1 or 2 is drawn as left.
    switch (direction) {
    case 0: triangle(skin, cx - 3, cy + 1, cx + 3, cy + 1, cx, cy - 2, ink); break;
    case 1: triangle(skin, cx - 1, cy - 3, cx - 1, cy + 3, cx + 2, cy, ink); break;
    case 2: triangle(skin, cx - 3, cy - 1, cx + 3, cy - 1, cx, cy + 2, ink); break;
    default: triangle(skin, cx + 1, cy - 3, cx + 1, cy + 3, cx - 2, cy, ink); break;
    }
}

// The finished skull is a disc with two eyes and a mouth, placed from the centre of the rectangle.
// The disc takes its radius from the width, but the face marks have fixed offsets, so a very small
// piece would lose them over the rim.
void skull(Picture& skin, const render::Rect& r, Colour colour)
{
    const std::string_view rows = r.w >= 11 ? ".#####. ####### #..#..# ####### .##.##. ..###.. ..#.#.." : ".###. ##### #.#.# ##### .#.#.";
    centred_stamp(skin, r, rows, black);
    // The bone-coloured face over a dark outline reads at 1×.
    fill(skin, r.x, r.y, r.w, r.h, transparent);
    disc(skin, r.x + r.w / 2, r.y + r.h / 2, r.w / 2, black);
    // One pixel smaller than the black disc beneath, which leaves that one showing as the outline.
    disc(skin, r.x + r.w / 2, r.y + r.h / 2, r.w / 2 - 1, colour);
    put(skin, r.x + r.w / 2 - 2, r.y + r.h / 2 - 1, black);
    put(skin, r.x + r.w / 2 + 2, r.y + r.h / 2 - 1, black);
    fill(skin, r.x + r.w / 2 - 1, r.y + r.h / 2 + 2, 3, 1, black);
}

// A box for the upper two thirds and a triangle for the point, drawn in black and then again in
// colour one pixel further in, so the black that remains is the rim.
void shield(Picture& skin, const render::Rect& r, Colour colour, Colour mark)
{
    fill(skin, r.x, r.y, r.w, r.h, transparent);
    const int32_t w = r.w, h = r.h;
    fill(skin, r.x, r.y, w, h * 2 / 3, black);
    // The triangle's base lies on the box's last row, so the two parts meet without a gap.
    triangle(skin, r.x, r.y + h * 2 / 3 - 1, r.x + w - 1, r.y + h * 2 / 3 - 1, r.x + w / 2, r.y + h - 1, black);
    fill(skin, r.x + 1, r.y + 1, w - 2, h * 2 / 3 - 1, colour);
    triangle(skin, r.x + 1, r.y + h * 2 / 3 - 1, r.x + w - 2, r.y + h * 2 / 3 - 1, r.x + w / 2, r.y + h - 2, colour);
    // The stripe is 2 pixels wide on an even shield and 3 on an odd one, which keeps it centred:
    // at width 10 it covers columns 4 and 5, at width 11 columns 4 to 6.
    fill(skin, r.x + w / 2 - 1, r.y + 2, 2 + (w % 2), h / 2, mark);
}

// A faint picture of what belongs in an empty inventory slot.
void empty_slot(Picture& skin, size_t number, std::string_view rows)
{
    const render::Rect r = piece(number);
    sunken_box(skin, r, { 56, 53, 50, 255 });
    // Fewer than thirty levels brighter than the floor of the slot, so the hint stays weaker than
    // the icons drawn in full colour.
    centred_stamp(skin, r, rows, { 84, 80, 76, 255 });
}

void status_icon(Picture& skin, size_t number, std::string_view rows, Colour colour)
{
    const render::Rect r = piece(number);
    // Filling with black and then filling again one pixel further in leaves a black frame.
    fill(skin, r.x, r.y, r.w, r.h, black);
    fill(skin, r.x + 1, r.y + 1, r.w - 2, r.h - 2, { 40, 38, 36, 255 });
    centred_stamp(skin, r, rows, colour);
}

// Stamps the pattern nine times in black, shifted by up to one pixel each way, and once in colour
// on top. Starting at offset 1 leaves room for the rim, so a pattern of 9 × 7 takes up 11 × 9, and
// one wider than the piece less two pixels would run into its neighbour.
void mark_icon(Picture& skin, size_t number, std::string_view rows, Colour colour)
{
    const render::Rect r = piece(number);
    fill(skin, r.x, r.y, r.w, r.h, transparent);
    // A dark rim so the mark shows on any map colour.
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
            stamp(skin, r.x + 1 + dx, r.y + 1 + dy, rows, black);
    stamp(skin, r.x + 1, r.y + 1, rows, colour);
}

// A black frame around rows that darken downwards: the first inner row is shaded by +30, the
// fourth by 0 and the fifth by -10. The same steps serve any colour, the empty bar's near-black
// included.
void bar(Picture& skin, const render::Rect& r, Colour colour)
{
    fill(skin, r.x, r.y, r.w, r.h, black);
    for (int32_t y = 1; y < r.h - 1; ++y)
        fill(skin, r.x + 1, r.y + y, r.w - 2, 1, shade(colour, 40 - 10 * y));
}

void help_bubble(Picture& skin)
{
    const Colour paper { 236, 224, 178 };
    const Colour rim { 96, 72, 40 };
    const Colour shadow { 40, 34, 28, 160 };
    // Centre, then the edges and corners: rim outside, a shadow on the
    // right and bottom pieces (which are one pixel wider for it).
    const render::Rect centre = piece(60);
    fill(skin, centre.x, centre.y, centre.w, centre.h, paper);
    // Paints one border piece: paper first, then the requested sides. On the right and bottom the
    // shadow takes the outermost line and the rim moves one pixel in. Later sides overwrite
    // earlier ones where they cross.
    const auto paint = [&](size_t number, bool rim_left, bool rim_top, bool rim_right, bool rim_bottom) {
        const render::Rect r = piece(number);
        fill(skin, r.x, r.y, r.w, r.h, paper);
        if (rim_left)
            fill(skin, r.x, r.y, 1, r.h, rim);
        if (rim_top)
            fill(skin, r.x, r.y, r.w, 1, rim);
        if (rim_right) {
            fill(skin, r.x + r.w - 1, r.y, 1, r.h, shadow);
            fill(skin, r.x + r.w - 2, r.y, 1, r.h, rim);
        }
        if (rim_bottom) {
            fill(skin, r.x, r.y + r.h - 1, r.w, 1, shadow);
            fill(skin, r.x, r.y + r.h - 2, r.w, 1, rim);
        }
    };
    // Four corners (top left, top right, bottom left, bottom right), then the left, right, top and
    // bottom edges. The flags name the sides that face out of the bubble.
    paint(52, true, true, false, false);
    paint(53, false, true, true, false);
    paint(54, true, false, false, true);
    paint(55, false, false, true, true);
    paint(56, true, false, false, false);
    paint(57, false, false, true, false);
    paint(58, false, true, false, false);
    paint(59, false, false, false, true);
    // Round the outer corners.
    const render::Rect tl = piece(52), tr = piece(53), bl = piece(54), br = piece(55);
    // Rounding has to follow paint, which refills the whole piece. This corner has no shadow, so
    // clearing one pixel and setting the rim diagonally inside it is enough.
    put(skin, tl.x, tl.y, transparent);
    put(skin, tl.x + 1, tl.y + 1, rim);
    // The shadow column makes this corner one pixel deeper: the shadow pixel and the rim pixel
    // beside it are both cleared, and the rim closes at the third pixel from the right. The bottom
    // left corner does the same vertically.
    put(skin, tr.x + tr.w - 1, tr.y, transparent);
    put(skin, tr.x + tr.w - 2, tr.y, transparent);
    put(skin, tr.x + tr.w - 3, tr.y + 1, rim);
    put(skin, bl.x, bl.y + bl.h - 1, transparent);
    put(skin, bl.x, bl.y + bl.h - 2, transparent);
    put(skin, bl.x + 1, bl.y + bl.h - 3, rim);
    put(skin, br.x + br.w - 2, br.y + br.h - 2, rim);
}

void compass(Picture& skin)
{
    const render::Rect r = piece(65);
    fill(skin, r.x, r.y, r.w, r.h, transparent);
    const int32_t cx = r.x + 21, cy = r.y + 21;
    // Each disc covers the middle of the one before, so the differences in radius are the visible
    // rings: 1 pixel dark, 3 of face, 1 half dark, then the plate.
    disc(skin, cx, cy, 21, dark);
    disc(skin, cx, cy, 20, face);
    disc(skin, cx, cy, 17, half_dark);
    disc(skin, cx, cy, 16, texture_colour);
    // Four points, north in red.
    triangle(skin, cx - 4, cy, cx + 4, cy, cx, cy - 15, red);
    // All points reach 15 pixels from the centre, just within the plate's radius of 16. Their
    // bases overlap there, and the gold hub drawn last covers the crossing.
    triangle(skin, cx - 4, cy, cx + 4, cy, cx, cy + 15, light);
    triangle(skin, cx, cy - 4, cx, cy + 4, cx + 15, cy, light);
    triangle(skin, cx, cy - 4, cx, cy + 4, cx - 15, cy, light);
    disc(skin, cx, cy, 2, gold);
}

// `bright` changes just the colour of the inner disc, for the blink. `pressed` darkens the plate
// and moves what is on it by one pixel, while the plate stays put. Offsets are fixed, so the piece
// must have room for a disc of radius 15 around (16, 16).
void hint_button(Picture& skin, size_t number, bool bright, bool pressed)
{
    const render::Rect r = piece(number);
    fill(skin, r.x, r.y, r.w, r.h, transparent);
    const int32_t s = pressed ? 1 : 0;
    disc(skin, r.x + 16, r.y + 16, 15, dark);
    disc(skin, r.x + 16, r.y + 16, 14, pressed ? pressed_face : face);
    disc(skin, r.x + 16 + s, r.y + 14 + s, 8, bright ? Colour { 255, 236, 120 } : gold);
    fill(skin, r.x + 13 + s, r.y + 22 + s, 7, 4, half_light);
    stamp(skin, r.x + 15 + s, r.y + 9 + s, "## ## ## ## .. ##", dark);
}

void window_frame(Picture& skin)
{
    // Side and dialog windows: a raised border of four pixels, a title strip.
    const auto vertical_edge = [&](size_t number, bool left) {
        const render::Rect r = piece(number);
        for (int32_t x = 0; x < r.w; ++x) {
            // Counting from the outer side lets one rule draw both borders. On a right edge four
            // pixels wide, x = 3 is dark, x = 2 half dark, and x = 1 and 0 are plain face.
            const int32_t from_outside = left ? x : r.w - 1 - x;
            const Colour colour = from_outside == 0 ? dark : from_outside == 1 ? (left ? light : half_dark) : face;
            fill(skin, r.x + x, r.y, 1, r.h, colour);
        }
    };
    // Takes a rectangle rather than a piece number so that the title strips can use it for their
    // top three rows alone.
    const auto horizontal_edge = [&](const render::Rect& r, bool top) {
        for (int32_t y = 0; y < r.h; ++y) {
            const int32_t from_outside = top ? y : r.h - 1 - y;
            const Colour colour = from_outside == 0 ? dark : from_outside == 1 ? (top ? light : half_dark) : face;
            fill(skin, r.x, r.y + y, r.w, 1, colour);
        }
    };
    vertical_edge(47, true);
    vertical_edge(48, false);
    vertical_edge(134, true);
    vertical_edge(135, false);
    horizontal_edge(piece(50), false);
    horizontal_edge(piece(133), false);
    for (const size_t title : { size_t(49), size_t(132) }) {
        const render::Rect r = piece(title);
        horizontal_edge({ r.x, r.y, r.w, 3 }, true);
        // Continues below those three rows, two steps darker per row: 0 at y = 3, -4 at y = 5. The
        // last row is then overwritten with the closing line.
        for (int32_t y = 3; y < r.h; ++y)
            fill(skin, r.x, r.y + y, r.w, 1, shade(face, -4 * (y - 3) / 2));
        fill(skin, r.x, r.y + r.h - 1, r.w, 1, half_dark);
    }
    // Corners: the edges meeting.
    const auto corner = [&](size_t number, bool left, bool top, int32_t title_height) {
        const render::Rect r = piece(number);
        for (int32_t y = 0; y < r.h; ++y)
            for (int32_t x = 0; x < r.w; ++x) {
                // Distances from the two outer sides, so one rule serves all four corners.
                const int32_t fx = left ? x : r.w - 1 - x;
                const int32_t fy = top ? y : r.h - 1 - y;
                Colour colour = face;
                // The tests run from the outside in: the dark outline wins over the second line,
                // and that over the title's closing line. Where the second lines cross in a corner
                // with one lit side, the light colour wins.
                if (fx == 0 || fy == 0)
                    colour = dark;
                else if (fx == 1 || fy == 1)
                    colour = ((left && fx == 1) || (top && fy == 1)) ? light : half_dark;
                else if (title_height > 0 && y == title_height - 1)
                    colour = half_dark;
                put(skin, r.x + x, r.y + y, colour);
            }
    };
    // Top corners pass the height of the title bar, so that row 16 here, or row 14 for the second
    // frame, carries on the closing line of a strip that high. Bottom corners pass 0, which turns
    // the line off.
    corner(43, true, true, 17);
    corner(44, false, true, 17);
    corner(45, true, false, 0);
    corner(46, false, false, 0);
    corner(128, true, true, 15);
    corner(129, false, true, 15);
    corner(130, true, false, 0);
    corner(131, false, false, 0);
}

void scrollbar(Picture& skin)
{
    const render::Rect track = piece(153);
    // The vertical track has lines on its long sides only, and the horizontal one below is the
    // same turned by a quarter, so either can be continued lengthwise without a visible joint.
    fill(skin, track.x, track.y, track.w, track.h, sunken);
    fill(skin, track.x, track.y, 1, track.h, dark);
    fill(skin, track.x + track.w - 1, track.y, 1, track.h, half_light);
    const render::Rect across = piece(161);
    fill(skin, across.x, across.y, across.w, across.h, sunken);
    fill(skin, across.x, across.y, across.w, 1, dark);
    fill(skin, across.x, across.y + across.h - 1, across.w, 1, half_light);
    // The thumb's ends share one 12 × 12 rounded box, cut four ways.
    const render::Rect ends { piece(154).x, piece(154).y, 12, 12 };
    fill(skin, ends.x, ends.y, 12, 12, transparent);
    button_face(skin, ends, false);
    // The corner pixels are cleared after the face is drawn, since the face covers them; 11 is the
    // last pixel of the 12.
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 11, 0 }, { 0, 11 }, { 11, 11 } })
        put(skin, ends.x + x, ends.y + y, transparent);
    // The stud covers pixels 4 to 7, centred across the cut at 6, so both halves get two pixels of
    // it.
    fill(skin, ends.x + 4, ends.y + 4, 4, 4, half_light);
    const render::Rect middle = piece(155);
    // The middle has no line across its ends, so it runs on into the end pieces and can be
    // lengthened.
    fill(skin, middle.x, middle.y, middle.w, middle.h, face);
    fill(skin, middle.x, middle.y, 1, middle.h, light);
    fill(skin, middle.x + middle.w - 1, middle.y, 1, middle.h, dark);
    fill(skin, middle.x + middle.w - 2, middle.y, 1, middle.h, half_dark);
    const render::Rect middle_across = piece(163);
    fill(skin, middle_across.x, middle_across.y, middle_across.w, middle_across.h, face);
    fill(skin, middle_across.x, middle_across.y, middle_across.w, 1, light);
    fill(skin, middle_across.x, middle_across.y + middle_across.h - 1, middle_across.w, 1, dark);
    fill(skin, middle_across.x, middle_across.y + middle_across.h - 2, middle_across.w, 1, half_dark);
    // Pairs of a resting and a pressed arrow: up and down for the vertical bar, then left and
    // right for the horizontal one.
    arrow_button(skin, piece(157), 0, false);
    arrow_button(skin, piece(158), 0, true);
    arrow_button(skin, piece(159), 2, false);
    arrow_button(skin, piece(160), 2, true);
    arrow_button(skin, piece(165), 3, false);
    arrow_button(skin, piece(166), 3, true);
    arrow_button(skin, piece(167), 1, false);
    arrow_button(skin, piece(168), 1, true);
}

// Edges of three pixels that read the same from either side: the border of
// text areas and of the popup menu.
void groove(Picture& skin)
{
    // The band is symmetrical, which is what lets one piece serve for opposite sides.
    const Colour band[3] = { dark, half_light, dark };
    for (const size_t number : { size_t(173), size_t(212) }) {
        const render::Rect r = piece(number);
        for (int32_t x = 0; x < 3; ++x)
            fill(skin, r.x + x, r.y, 1, r.h, band[x]);
    }
    for (const size_t number : { size_t(175), size_t(214) }) {
        const render::Rect r = piece(number);
        for (int32_t y = 0; y < 3; ++y)
            fill(skin, r.x, r.y + y, r.w, 1, band[y]);
    }
    for (const size_t number : { size_t(169), size_t(170), size_t(171), size_t(172) }) {
        const render::Rect r = piece(number);
        // A light dot in a dark ring looks the same however it is turned, so the four corners
        // share one drawing.
        fill(skin, r.x, r.y, 3, 3, dark);
        put(skin, r.x + 1, r.y + 1, half_light);
    }
}

void console_frame(Picture& skin)
{
    const render::Rect row = piece(183);
    // One step darker per row. The first and last rows are overwritten below, so those lines must
    // come after the gradient.
    for (int32_t y = 0; y < row.h; ++y)
        fill(skin, row.x, row.y + y, row.w, 1, shade(face, -y));
    fill(skin, row.x, row.y, row.w, 1, light);
    fill(skin, row.x, row.y + row.h - 1, row.w, 1, dark);
    for (const size_t end : { size_t(177), size_t(178) }) {
        const render::Rect r = piece(end);
        fill(skin, r.x, r.y, r.w, r.h, face);
        fill(skin, r.x, r.y, r.w, 1, light);
        fill(skin, r.x, r.y + r.h - 1, r.w, 1, dark);
        // Piece 177 gets a light line in its first column and 178 a dark one in its second: the
        // lit and the shaded end of the row.
        fill(skin, end == 177 ? r.x : r.x + 1, r.y, 1, r.h, end == 177 ? light : dark);
    }
    const auto tab = [&](size_t number, bool current) {
        const render::Rect r = piece(number);
        fill(skin, r.x, r.y, r.w, r.h, current ? shade(face, 16) : pressed_face);
        fill(skin, r.x, r.y, r.w, 1, current ? white : light);
        fill(skin, r.x, r.y, 1, r.h, current ? white : light);
        fill(skin, r.x + r.w - 1, r.y, 1, r.h, dark);
        // Drawn last, across the feet of the side lines. The current tab's bottom row has the
        // colour of its face, so it opens onto what lies below, while the other tab is closed off
        // by a dark line.
        fill(skin, r.x, r.y + r.h - 1, r.w, 1, current ? shade(face, 16) : dark);
    };
    tab(186, true);
    tab(187, false);
}

} // namespace

// Builds the sheet at the smallest size the render library accepts and fills it in roughly by
// piece number. Steps that refine a piece, such as the extra cross on 114 or the rounded bar ends,
// must stay behind the step that paints it.
content::Picture make_skin_picture()
{
    Picture skin = make_picture(render::skin_min_width, render::skin_min_height);

    // Piece 7 (also 51, 185 and 207): the panel texture behind everything.
    panel_texture(skin, piece(7));

    // Edges of sunken panels and frames: dark at the top and left, light at
    // the bottom and right; the two-pixel edges add a softer second line.
    fill(skin, 0, 96, 96, 1, dark);
    // These edges are placed by coordinates, not by piece number, so they have to be kept in step
    // with the table by hand. They do not overlap: the columns start at y = 98, right below the
    // two rows, and the corners at x = 98, where the bottom rows end (2 + 96).
    fill(skin, 0, 97, 96, 1, half_dark);
    fill(skin, 0, 98, 1, 96, dark);
    fill(skin, 1, 98, 1, 96, half_dark);
    fill(skin, 2, 197, 96, 1, light);
    fill(skin, 2, 198, 96, 1, half_light);
    fill(skin, 276, 0, 1, 96, light);
    fill(skin, 277, 0, 1, 96, half_light);
    // The 2 × 2 corners where those edges meet.
    fill(skin, 98, 197, 2, 2, light);
    // These corners run from light at the top left to dark at the bottom right, with the two
    // softer tones on the other diagonal, where a lit side turns into a shaded one.
    for (const auto& [x, y] : { std::pair { 100, 197 }, { 98, 199 }, { 102, 197 } }) {
        put(skin, x, y, light);
        put(skin, x + 1, y, half_light);
        put(skin, x, y + 1, half_dark);
        put(skin, x + 1, y + 1, dark);
    }
    fill(skin, 100, 199, 2, 2, dark);
    fill(skin, 102, 199, 2, 2, dark);

    // Buttons, at rest and held.
    for (const auto& [rest, held] : { std::pair { 12, 13 }, { 14, 15 }, { 16, 17 }, { 18, 19 }, { 20, 21 } }) {
        button_face(skin, piece(size_t(rest)), false);
        button_face(skin, piece(size_t(held)), true);
    }

    // Colour-cell frames and icon-button frames.
    for (const size_t number : { size_t(22), size_t(23) }) {
        const render::Rect r = piece(number);
        fill(skin, r.x, r.y, r.w, r.h, transparent);
        outline(skin, r.x, r.y, r.w, r.h, number == 22 ? dark : white);
        // White outside and black inside: one of the two stands out against any cell colour.
        if (number == 23)
            outline(skin, r.x + 1, r.y + 1, r.w - 2, r.h - 2, black);
    }
    sunken_box(skin, piece(24), { 60, 57, 54, 255 });
    sunken_box(skin, piece(25), { 60, 57, 54, 255 });
    // The same box as piece 24, with a white outline laid over its edge, so it has to follow
    // sunken_box.
    outline(skin, piece(25).x, piece(25).y, 16, 16, white);

    // The window grip: three diagonal ridges.
    {
        const render::Rect r = piece(42);
        fill(skin, r.x, r.y, r.w, r.h, transparent);
        // The ridges shorten towards the lower right corner: from (4, 12) to (12, 4), then (7, 12)
        // to (12, 7), then (10, 12) to (12, 10). The dark line one pixel to the right gives each
        // its shaded side.
        for (int32_t k = 0; k < 3; ++k) {
            line(skin, r.x + 4 + 3 * k, r.y + 12, r.x + 12, r.y + 4 + 3 * k, light);
            line(skin, r.x + 5 + 3 * k, r.y + 12, r.x + 12, r.y + 5 + 3 * k, dark);
        }
    }
    window_frame(skin);
    help_bubble(skin);

    // Tutorial hint button, two phases of its blink, pressed.
    hint_button(skin, 61, false, false);
    hint_button(skin, 63, true, false);
    // The numbers do not follow the states: 61 and 63 are the two blink phases at rest, and 62 is
    // the pressed one.
    hint_button(skin, 62, false, true);

    compass(skin);

    // Mini-map buttons: zoom in and out, a floor up and down.
    icon_button(skin, 66, 67, "..#.. ..#.. ##### ..#.. ..#..", ink);
    icon_button(skin, 68, 69, "##### ", ink);
    // A floor up and down: a broad head over a stem three wide, which reads
    // as an arrow at 1x where a thin one reads as a plus.
    icon_button(skin, 70, 71, "...#... ..###.. .#####. ####### ..###.. ..###.. ..###..", ink);
    icon_button(skin, 72, 73, "..###.. ..###.. ..###.. ####### .#####. ..###.. ...#...", ink);

    // Map marks.
    const std::pair<std::string_view, Colour> marks[14] = {
        { "........# .......## #.....##. ##...##.. .##.##... ..###.... ...#.....", green },
        { ".#####. ##...## .....## ...##.. ...##.. ....... ...##..", { 90, 160, 250, 255 } },
        { "..##.. ..##.. ..##.. ..##.. ..##.. ...... ..##..", red },
        { "....#.... ...###... ######### .#######. ..#####.. .###.###. ##.....##", gold },
        { "##.....## .##...##. ..##.##.. ...###... ..##.##.. .##...##. ##.....##", red },
        { "..#.. .####. #.#... .###.. ...#.# .####. ..#..", gold },
        { "#####.. #######. #####.. #...... #...... #......", red },
        { ".#####. ####### #..#..# ####### .##.##. ..#.#..", white },
        { ".##.##. ####### ####### .#####. ..###.. ...#...", { 230, 80, 140, 255 } },
        { "......### .....###. #..###.. .####... ..##.... .#.##... #...#...", light },
        { "####### ####### ####### .#####. ..###.. ...#...", blue },
        { "...#... ..###.. .#####. ####### ...#... ...#... ...#...", green },
        { "...#... ...#... ...#... ####### .#####. ..###.. ...#...", red },
        { ".###. #...# #...# ##### ##.## ##### #####", gold },
    };
    // Fills pieces 74 to 87 in table order, so a mark's place in the table decides its number. The
    // empty slots start at 88, so a fifteenth entry would collide with them.
    for (size_t k = 0; k < 14; ++k)
        mark_icon(skin, 74 + k, marks[k].first, marks[k].second);

    // Empty inventory slots with what belongs there.
    empty_slot(skin, 88, "..######.. .########. ##########  ###....### ##......## ##......##");
    empty_slot(skin, 89, "#.......# .#.....#. ..#...#.. ...#.#... ....#.... ...###... ...###...");
    empty_slot(skin, 90, "...####... ..#....#.. .########. ########## ########## ########## .########.");
    empty_slot(skin, 91, "###....### ########## .########. ..######.. ..######.. ..######.. ..######..");
    empty_slot(skin, 92, "......### .....###. ....###.. ...###... #.###.... .###..... ..#...... .#.#.....");
    empty_slot(skin, 93, "######### ######### ######### .#######. ..#####.. ...###... ....#....");
    empty_slot(skin, 94, "######## ######## ###..### ###..### ###..### ###..###");
    empty_slot(skin, 95, "..###.... ..###.... ..###.... ..######. ######### #########");
    empty_slot(skin, 96, "..###.. .#...#. #.....# #.....# #.....# .#...#. ..###..");
    empty_slot(skin, 97, "#.#.#.#. #.#.#.#. #.#.#.#. ######## ######## #.#.#.#.");

    // Boxes for capacity and soul, the status bar, item slots.
    sunken_box(skin, piece(98), { 52, 49, 46, 255 });
    {
        const render::Rect r = piece(99);
        // Two boxes of 21 rows stacked in one piece, which therefore has to be 42 rows high.
        sunken_box(skin, { r.x, r.y, r.w, 21 }, { 52, 49, 46, 255 });
        sunken_box(skin, { r.x, r.y + 21, r.w, 21 }, { 52, 49, 46, 255 });
    }
    sunken_box(skin, piece(100), { 40, 38, 36, 255 });
    fill(skin, piece(101).x, piece(101).y, 1, piece(101).h, light);
    sunken_box(skin, piece(102), { 46, 44, 41, 255 });
    // A faint 32 × 32 outline set one pixel in from the corner of the box.
    outline(skin, piece(102).x + 1, piece(102).y + 1, 32, 32, { 38, 36, 34, 255 });

    // Fight, chase and secure modes.
    icon_button(skin, 103, 104, "......### .....###. #...###.. ##.###... .####.... ..##..... .#.##.... #...#....", red);
    icon_button(skin, 105, 106, "#......# ##....## .##..##. ..####.. ..####.. .##..##. ##....## #......#", gold);
    icon_button(skin, 107, 108, "####### ####### ####### ####### .#####. ..###.. ...#...", blue);
    icon_button(skin, 109, 110, "..##.. ..##.. .####. #.##.# ..##.. .#..#. .#..#. ##..##", ink);
    icon_button(skin, 111, 112, "...##.. ...##.. .####.. #.##.#. ..###.. .#...#. #....#. .....##", ink);
    icon_button(skin, 113, 114, "..###.. .#####. ##...## #######  ##...## .#####. ..###..", green);
    // Only the held state gets the cross. It goes over the pattern icon_button has just drawn, and
    // `true` gives it the same one-pixel shift so that the two stay aligned.
    centred_stamp(skin, piece(114), "##...## .##.##. ..###.. .##.##. ##...##", red, true);

    // Small options and help buttons.
    icon_button(skin, 115, 116, "..#.#.. .#####. ##...## .#...#. ##...## .#####. ..#.#..", ink);
    icon_button(skin, 117, 118, ".###. #...# ...#. ..#.. ..... ..#..", ink);

    // Health and mana: icons, empty and full bars.
    {
        const render::Rect heart = piece(119);
        fill(skin, heart.x, heart.y, heart.w, heart.h, transparent);
        stamp(skin, heart.x + 1, heart.y + 1, ".##..##... ####.####. ######### .#######. ..#####.. ...###... ....#....", red);
        const render::Rect drop = piece(122);
        fill(skin, drop.x, drop.y, drop.w, drop.h, transparent);
        stamp(skin, drop.x + 2, drop.y + 0, "...#... ...#... ..###.. .#####. ####### ####### ####### .#####. ..###..", blue);
    }
    // The empty bar goes through the same drawing as the full ones, so its frame and shading match
    // theirs.
    bar(skin, piece(120), { 30, 28, 26, 255 });
    bar(skin, piece(121), red);
    bar(skin, piece(124), blue);
    // The progress bar's caps round the ends of the same strips.
    for (const size_t number : { size_t(256), size_t(259) }) {
        const render::Rect r = piece(number);
        put(skin, r.x, r.y, transparent);
        put(skin, r.x, r.y + r.h - 1, transparent);
    }
    for (const size_t number : { size_t(258), size_t(261) }) {
        const render::Rect r = piece(number);
        put(skin, r.x + r.w - 1, r.y, transparent);
        put(skin, r.x + r.w - 1, r.y + r.h - 1, transparent);
    }

    // Container slot.
    sunken_box(skin, piece(125), { 46, 44, 41, 255 });

    // Window title buttons: up, close, minimise, maximise.
    icon_button(skin, 126, 127, "..#.. .###. #####", ink);
    icon_button(skin, 136, 137, "#...# .#.#. ..#.. .#.#. #...#", ink);
    icon_button(skin, 138, 139, "#####", ink);
    icon_button(skin, 140, 141, "..#.. ..#.. ##### ..#.. ..#..", ink);

    // Window title icons: skills, VIP, battle, trade.
    {
        // Clears the piece instead of giving it a button face, so the title strip shows around the
        // icon.
        const auto title_icon = [&](size_t number, std::string_view rows, Colour colour) {
            const render::Rect r = piece(number);
            fill(skin, r.x, r.y, r.w, r.h, transparent);
            centred_stamp(skin, r, rows, colour);
        };
        title_icon(142, "........## ......#### ....###### ..######## ##########", gold);
        title_icon(143, ".##..##. ######## ######## .######. ..####.. ...##...", { 230, 80, 140, 255 });
        title_icon(144, "#........# .#......#. ..#....#.. ...#..#... ....##.... ...#..#... .##....##. ##......##", light);
        title_icon(145, "....#.... .#######. #...#...# #...#...# ###.#.### ###.#.### ....#.... ..#####..", gold);
    }

    // Check box row edges reuse the sunken edges; the boxes themselves.
    for (const size_t number : { size_t(150), size_t(151) }) {
        const render::Rect r = piece(number);
        sunken_box(skin, r, { 210, 206, 198, 255 });
        // Both pieces are the same pale box; 150 alone gets the tick.
        if (number == 150)
            stamp(skin, r.x + 2, r.y + 2, ".......# ......## #....##. ##..##.. .####... ..##....", black);
    }

    scrollbar(skin);
    groove(skin);
    console_frame(skin);

    // Console buttons: close channel, server messages, ignore, new channel,
    // the three volumes of the next line, and the tab-row arrows.
    icon_button(skin, 188, 189, "#...# .#.#. ..#.. .#.#. #...#", ink);
    icon_button(skin, 190, 191, "####### #.....# #.###.# #.....# #.###.# #.....# #######", ink);
    icon_button(skin, 192, 194, "..###.. .#...#. #..#.## #.#.#.# ##..#.# .#...#. ..###..", red);
    // icon_button covers one resting and one held piece, here 192 and 194. Piece 193 is a further
    // resting face with the same pattern, drawn by hand; a change to the pattern has to be made in
    // both places.
    button_face(skin, piece(193), false);
    centred_stamp(skin, piece(193), "..###.. .#...#. #..#.## #.#.#.# ##..#.# .#...#. ..###..", red);
    icon_button(skin, 195, 196, "..#.. ..#.. ##### ..#.. ..#..", green);
    icon_button(skin, 197, 198, ".###. #...# #...# .###. ..#..", ink);
    icon_button(skin, 199, 200, "..... .###. #...# .###. ..#..", half_light);
    icon_button(skin, 201, 202, "#####. #...#. #...#. .####. ...#.. ....#", gold);
    arrow_button(skin, piece(203), 3, false);
    arrow_button(skin, piece(205), 1, false);

    // Edit-list picture: a page with lines.
    {
        const render::Rect r = piece(217);
        fill(skin, r.x, r.y, r.w, r.h, transparent);
        fill(skin, r.x + 5, r.y + 2, 22, 28, dark);
        // Paper one pixel inside the dark sheet, which leaves a thin border.
        fill(skin, r.x + 6, r.y + 3, 20, 26, { 236, 230, 210, 255 });
        // Six text lines, four rows apart, from row 7 to row 27. Their widths repeat 14, 11, 8, so
        // the right margin looks ragged like written text.
        for (int32_t k = 0; k < 6; ++k)
            fill(skin, r.x + 9, r.y + 7 + 4 * k, 14 - (k % 3) * 3, 1, { 90, 90, 110, 255 });
    }

    // VIP entry types.
    const std::pair<std::string_view, Colour> vip_icons[10] = {
        { ".##.##. ####### ####### .#####. ..###.. ...#...", { 230, 80, 140, 255 } },
        { "...#... ..###.. ####### .#####. ..###.. .##.##.", gold },
        { ".#####. ####### #..#..# ####### .##.##.", white },
        { "...#... ..###.. .#####. ####### .#####. ..###.. ...#...", { 90, 160, 250, 255 } },
        { ".###. ##### ##### ##### .###.", green },
        { "#.....# .#...#. ..#.#.. ...#... ..#.#.. .#...#. #.....#", red },
        { "..#.. ..#.. ##### ..#.. ..#..", gold },
        { "##### ##### ##### .###. ..#..", blue },
        { "...##.. ..##... .##.... ####### ....##. ...##.. ..##...", gold },
        { "....#.. ...##.. ..###.. .####.. ..###.. ...##.. ....#..", { 200, 120, 240, 255 } },
    };
    // Entry k goes to piece 218 + k, so the table's order is the order of the types. The ten
    // entries end at 227, right before the status icons.
    for (size_t k = 0; k < 10; ++k) {
        const render::Rect r = piece(218 + k);
        fill(skin, r.x, r.y, r.w, r.h, transparent);
        centred_stamp(skin, r, vip_icons[k].first, vip_icons[k].second);
    }

    // Status icons.
    status_icon(skin, 228, "..#.. .###. ##### .###.", green);
    status_icon(skin, 229, "..#.. .##.. .###. #####", { 250, 140, 30, 255 });
    status_icon(skin, 230, "...#. ..#.. .###. ..#.. .#...", { 250, 240, 90, 255 });
    status_icon(skin, 231, ".##.. .##.. #..#. #..#. ####.", { 200, 150, 90, 255 });
    status_icon(skin, 232, "##### ##### .###. ..#..", blue);
    status_icon(skin, 233, "#.#.# .###. #.#.# .###.", red);
    status_icon(skin, 234, "..#.. ..##. ####. ..##. ..#..", { 90, 200, 250, 255 });
    status_icon(skin, 235, "#...# .#.#. ..#.. .#.#. #...#", light);
    const Colour skull_colours[4] = { gold, green, white, red };
    // One colour index serves three sets of four pieces: k = 2 is white in 238, 242 and 246. The
    // last two sets take their size from their own rectangles.
    for (size_t k = 0; k < 4; ++k) {
        status_icon(skin, 236 + k, ".###. ##### #.#.# .###.", skull_colours[k]);
        skull(skin, piece(240 + k), skull_colours[k]);
        skull(skin, piece(244 + k), skull_colours[k]);
    }
    const Colour shield_colours[4] = { white, blue, gold, blue };
    const Colour shield_marks[4] = { gold, white, white, gold };
    // Body and mark are paired by index. Entries 1 and 3 are both blue and differ only in the
    // mark, white or gold, so the two arrays must be reordered together.
    for (size_t k = 0; k < 4; ++k) {
        shield(skin, piece(248 + k), shield_colours[k], shield_marks[k]);
        shield(skin, piece(252 + k), shield_colours[k], shield_marks[k]);
    }

    // Small pictures without a fixed place: a sword, a key, a flask, a round
    // shield and a star.
    {
        // Same steps as title_icon: clear, then centre the pattern, leaving the surroundings
        // transparent.
        const auto picture = [&](size_t number, std::string_view rows, Colour colour) {
            const render::Rect r = piece(number);
            fill(skin, r.x, r.y, r.w, r.h, transparent);
            centred_stamp(skin, r, rows, colour);
        };
        picture(1, "....#. ...###. ...#.# ..#... .#.... #.....", light);
        picture(2, ".##. #..# #..# .##. ..#. ..## ..#. ..##", gold);
        picture(3, ".###. ..#.. .###. #...# #...# #####  #####  .###.", { 90, 160, 250, 255 });
        picture(4, "..#####.. .#######. ###...### ##..#..## ##.###.## ##..#..## ###...### .#######. ..#####..", blue);
        picture(6, "....#.... ....#.... ...###... ######### .#######. ..#####.. .###.###. .#.....#.", gold);
    }
    return skin;
}

} // namespace qm::make_content
