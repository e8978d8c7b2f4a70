/*
 * Turns the text patterns below into one picture per font, a sheet of 16 by 14 cells.
 * make_font_picture asks placement_of how the named font sits in its cells, then has design_of
 * build each character as a small grid of set and unset pixels, and finally paints that grid into
 * the character's cell. A grid comes straight from glyph_table or is put together from a base
 * letter and an accent listed in composed_table. The style matters at both stages: it changes some
 * accents and accented capitals while the grid is built, and the outline or the doubled strokes
 * while it is painted. The tables are constant and nothing is kept between calls.
 */
#include "tools/make-content/fonts.h"

#include "tools/make-content/canvas.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::make_content {

namespace {

// Rows from the top of the capitals (row 0) down; rows 7 and 8 are below
// the baseline. Rows are separated by spaces, '#' is a pixel.
constexpr std::pair<char32_t, std::string_view> glyph_table[] = {
    { '!', "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#.." },
    { '"', ".#.#. .#.#. ..... ..... ..... ..... ....." },
    { '#', ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#." },
    { '$', "..#.. .#### #.#.. .###. ..#.# ####. ..#.." },
    { '%', "##... ##..# ...#. ..#.. .#... #..## ...##" },
    { '&', ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#" },
    { '\'', "..#.. ..#.. ..... ..... ..... ..... ....." },
    { '(', "...#. ..#.. .#... .#... .#... ..#.. ...#." },
    { ')', ".#... ..#.. ...#. ...#. ...#. ..#.. .#..." },
    { '*', "..... ..#.. #.#.# .###. #.#.# ..#.. ....." },
    { '+', "..... ..#.. ..#.. ##### ..#.. ..#.. ....." },
    { ',', "..... ..... ..... ..... ..... .##.. .##.. ##..." },
    { '-', "..... ..... ..... ##### ..... ..... ....." },
    { '.', "..... ..... ..... ..... ..... .##.. .##.." },
    { '/', "..... ....# ...#. ..#.. .#... #.... ....." },
    { '0', ".###. #...# #..## #.#.# ##..# #...# .###." },
    { '1', "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###." },
    { '2', ".###. #...# ....# ...#. ..#.. .#... #####" },
    { '3', "##### ...#. ..#.. ...#. ....# #...# .###." },
    { '4', "...#. ..##. .#.#. #..#. ##### ...#. ...#." },
    { '5', "##### #.... ####. ....# ....# #...# .###." },
    { '6', "..##. .#... #.... ####. #...# #...# .###." },
    { '7', "##### ....# ...#. ..#.. .#... .#... .#..." },
    { '8', ".###. #...# #...# .###. #...# #...# .###." },
    { '9', ".###. #...# #...# .#### ....# ...#. .##.." },
    { ':', "..... .##.. .##.. ..... .##.. .##.. ....." },
    { ';', "..... .##.. .##.. ..... .##.. .##.. ..#.. .#..." },
    { '<', "...#. ..#.. .#... #.... .#... ..#.. ...#." },
    { '=', "..... ..... ##### ..... ##### ..... ....." },
    { '>', ".#... ..#.. ...#. ....# ...#. ..#.. .#..." },
    { '?', ".###. #...# ....# ...#. ..#.. ..... ..#.." },
    { '@', ".###. #...# ....# .##.# #.#.# #.#.# .###." },
    { 'A', ".###. #...# #...# ##### #...# #...# #...#" },
    { 'B', "####. #...# #...# ####. #...# #...# ####." },
    { 'C', ".###. #...# #.... #.... #.... #...# .###." },
    { 'D', "####. #...# #...# #...# #...# #...# ####." },
    { 'E', "##### #.... #.... ####. #.... #.... #####" },
    { 'F', "##### #.... #.... ####. #.... #.... #...." },
    { 'G', ".###. #...# #.... #.### #...# #...# .####" },
    { 'H', "#...# #...# #...# ##### #...# #...# #...#" },
    { 'I', ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###." },
    { 'J', "..### ...#. ...#. ...#. ...#. #..#. .##.." },
    { 'K', "#...# #..#. #.#.. ##... #.#.. #..#. #...#" },
    { 'L', "#.... #.... #.... #.... #.... #.... #####" },
    { 'M', "#...# ##.## #.#.# #.#.# #...# #...# #...#" },
    { 'N', "#...# #...# ##..# #.#.# #..## #...# #...#" },
    { 'O', ".###. #...# #...# #...# #...# #...# .###." },
    { 'P', "####. #...# #...# ####. #.... #.... #...." },
    { 'Q', ".###. #...# #...# #...# #.#.# #..#. .##.#" },
    { 'R', "####. #...# #...# ####. #.#.. #..#. #...#" },
    { 'S', ".#### #.... #.... .###. ....# ....# ####." },
    { 'T', "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#.." },
    { 'U', "#...# #...# #...# #...# #...# #...# .###." },
    { 'V', "#...# #...# #...# #...# #...# .#.#. ..#.." },
    { 'W', "#...# #...# #...# #.#.# #.#.# #.#.# .#.#." },
    { 'X', "#...# #...# .#.#. ..#.. .#.#. #...# #...#" },
    { 'Y', "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#.." },
    { 'Z', "##### ....# ...#. ..#.. .#... #.... #####" },
    { '[', ".###. .#... .#... .#... .#... .#... .###." },
    { '\\', "..... #.... .#... ..#.. ...#. ....# ....." },
    { ']', ".###. ...#. ...#. ...#. ...#. ...#. .###." },
    { '^', "..#.. .#.#. #...# ..... ..... ..... ....." },
    { '_', "..... ..... ..... ..... ..... ..... ..... #####" },
    { '`', ".#... ..#.. ..... ..... ..... ..... ....." },
    { 'a', "..... ..... .###. ....# .#### #...# .####" },
    { 'b', "#.... #.... #.##. ##..# #...# #...# ####." },
    { 'c', "..... ..... .###. #.... #.... #...# .###." },
    { 'd', "....# ....# .##.# #..## #...# #...# .####" },
    { 'e', "..... ..... .###. #...# ##### #.... .###." },
    { 'f', "..##. .#..# .#... ###.. .#... .#... .#..." },
    { 'g', "..... ..... .#### #...# #...# .#### ....# #...# .###." },
    { 'h', "#.... #.... #.##. ##..# #...# #...# #...#" },
    { 'i', "..#.. ..... .##.. ..#.. ..#.. ..#.. .###." },
    { 'j', "...#. ..... ..##. ...#. ...#. ...#. ...#. #..#. .##.." },
    { 'k', "#.... #.... #..#. #.#.. ##... #.#.. #..#." },
    { 'l', ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###." },
    { 'm', "..... ..... ##.#. #.#.# #.#.# #...# #...#" },
    { 'n', "..... ..... #.##. ##..# #...# #...# #...#" },
    { 'o', "..... ..... .###. #...# #...# #...# .###." },
    { 'p', "..... ..... ####. #...# #...# ####. #.... #.... #...." },
    { 'q', "..... ..... .#### #...# #...# .#### ....# ....# ....#" },
    { 'r', "..... ..... #.##. ##..# #.... #.... #...." },
    { 's', "..... ..... .###. #.... .###. ....# ####." },
    { 't', ".#... .#... ###.. .#... .#... .#..# ..##." },
    { 'u', "..... ..... #...# #...# #...# #..## .##.#" },
    { 'v', "..... ..... #...# #...# #...# .#.#. ..#.." },
    { 'w', "..... ..... #...# #...# #.#.# #.#.# .#.#." },
    { 'x', "..... ..... #...# .#.#. ..#.. .#.#. #...#" },
    { 'y', "..... ..... #...# #...# #...# .#### ....# #...# .###." },
    { 'z', "..... ..... ##### ...#. ..#.. .#... #####" },
    { '{', "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#." },
    { '|', "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.." },
    { '}', ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#..." },
    { '~', "..... ..... .#... #.#.# ...#. ..... ....." },
    { 0x7F, "##### #...# #...# #...# #...# #...# #####" },
    { 0xA1, "..#.. ..... ..#.. ..#.. ..#.. ..#.. ..#.." },
    { 0xA2, "..... ..#.. .###. #.#.. #.#.. .###. ..#.." },
    { 0xA3, "..##. .#..# .#... ###.. .#... .#... #####" },
    { 0xA4, "..... #...# .###. .#.#. .###. #...# ....." },
    { 0xA5, "#...# .#.#. ..#.. ##### ..#.. ##### ..#.." },
    { 0xA6, "..#.. ..#.. ..#.. ..... ..#.. ..#.. ..#.." },
    { 0xA7, ".###. #.... .##.. #..#. .##.. ...#. ###.." },
    { 0xA8, ".#.#. ..... ..... ..... ..... ..... ....." },
    { 0xA9, ".###. #...# #.### #.#.# #.### #...# .###." },
    { 0xAA, ".##.. ...#. .###. #..#. .###. ..... ####." },
    { 0xAB, "..... ..#.# .#.#. #.#.. .#.#. ..#.# ....." },
    { 0xAC, "..... ..... ##### ....# ....# ..... ....." },
    { 0xAD, "..... ..... ..... .###. ..... ..... ....." },
    { 0xAE, ".###. #...# ##..# #.#.# ##..# #.#.# .###." },
    { 0xAF, "##### ..... ..... ..... ..... ..... ....." },
    { 0xB0, ".##.. #..#. #..#. .##.. ..... ..... ....." },
    { 0xB1, "..#.. ..#.. ##### ..#.. ..#.. ..... #####" },
    { 0xB2, ".##.. ...#. ..#.. .#... .###. ..... ....." },
    { 0xB3, "###.. ...#. .##.. ...#. ###.. ..... ....." },
    { 0xB4, "...#. ..#.. ..... ..... ..... ..... ....." },
    { 0xB5, "..... ..... #...# #...# #...# ##..# #.##. #.... #...." },
    { 0xB6, ".#### ###.# ###.# .##.# ..#.# ..#.# ..#.#" },
    { 0xB7, "..... ..... ..... .##.. .##.. ..... ....." },
    { 0xB8, "..... ..... ..... ..... ..... ..... ..... ...#. .##.." },
    { 0xB9, ".#... ##... .#... .#... ###.. ..... ....." },
    { 0xBA, ".##.. #..#. #..#. .##.. ..... ####. ....." },
    { 0xBB, "..... #.#.. .#.#. ..#.# .#.#. #.#.. ....." },
    { 0xBC, "#.... #..#. #.#.. ..#.. .#.#. #.### ...#." },
    { 0xBD, "#.... #..#. #.#.. ..##. .#..# #..#. ..###" },
    { 0xBE, "##... .#.#. ##... ..#.. .#.#. #.### ...#." },
    { 0xBF, "..#.. ..... ..#.. .#... #.... #...# .###." },
    { 0xC6, ".#### #.#.. #.#.. ####. #.#.. #.#.. #.###" },
    { 0xD0, "####. .#..# .#..# ###.# .#..# .#..# ####." },
    { 0xD7, "..... #...# .#.#. ..#.. .#.#. #...# ....." },
    { 0xD8, ".#### #..## #.#.# #.#.# #.#.# ##..# ####." },
    { 0xDE, "#.... ####. #...# #...# ####. #.... #...." },
    { 0xDF, ".##.. #..#. #..#. #.#.. #..#. #..#. #.##." },
    { 0xE6, "..... ..... ##.#. ..#.# ##### #.#.. .####" },
    { 0xF0, ".#.#. ..#.. .#.#. ....# .#### #...# .###." },
    { 0xF7, "..... ..#.. ..... ##### ..... ..#.. ....." },
    { 0xF8, "..... ....# .###. #..## #.#.# ##..# .###." },
    { 0xFE, "#.... #.... ####. #...# #...# ####. #.... #...." },
};

// The dotless i that carries accents.
constexpr std::string_view dotless_i = "..... ..... .##.. ..#.. ..#.. ..#.. .###.";

// A new accent needs a pattern in both accent_rows and compact_accent_row; without one the empty
// string at their end leaves the letter bare.
enum class Accent { Grave, Acute, Circumflex, Tilde, Diaeresis, Ring, Cedilla };

// Picked by placement_of from the font's name. Bold changes the diaeresis and doubles pixels,
// Outlined adds a black pass before the white one, Compact redraws accented capitals smaller, and
// Plain takes none of these special paths.
enum class Style { Plain, Bold, Outlined, Compact };

// Two rows each, drawn over the letter's first two rows (small letters) or
// the two rows above it (capitals); the cedilla hangs below the baseline.
// The diaeresis keeps its dots in the upper row, so that a row stays free
// between them and the letter; in bold every pixel is doubled to the right,
// so its dots stand over the outer columns to stay two dots.
std::string_view accent_rows(Accent accent, Style style)
{
    switch (accent) {
    case Accent::Grave: return ".#... ..#..";
    case Accent::Acute: return "...#. ..#..";
    case Accent::Circumflex: return "..#.. .#.#.";
    case Accent::Tilde: return ".##.# #..#.";
    // Doubled to the right, dots in columns 1 and 3 would fill columns 1 to 4 as one bar. Dots in
    // 0 and 4 become 0, 1 and 4, 5, with two free columns between them.
    case Accent::Diaeresis: return style == Style::Bold ? "#...# ....." : ".#.#. .....";
    case Accent::Ring: return "..#.. .#.#.";
    case Accent::Cedilla: return "...#. .##..";
    }
    // Reached only by a value outside the enumeration; an empty pattern marks nothing.
    return "";
}

// The compact font's cells are eight rows: a capital that carries an
// accent is drawn five rows high (as small letters are) under a one-row
// accent and a free row.
std::string_view compact_accent_row(Accent accent)
{
    // These patterns are a single row because design_of puts them in row 0 and the shortened
    // capital starts in row 2, which leaves row 1 free.
    switch (accent) {
    case Accent::Grave: return ".#...";
    case Accent::Acute: return "...#.";
    case Accent::Circumflex: return "..#..";
    case Accent::Tilde: return "#.#.#";
    case Accent::Diaeresis: return ".#.#.";
    case Accent::Ring: return ".###.";
    case Accent::Cedilla: return ".....";
    }
    return "";
}

// A letter made from another glyph and an accent. The base needs its own entry in glyph_table, or
// the accent would stand alone; 'i' is the exception and uses dotless_i.
struct Composed {
    char32_t code;
    // Its case also decides where the accent goes: above row 0 for a capital, in rows 0 and 1 for
    // a small letter.
    char base;
    Accent accent;
};

// design_of looks here before it turns to glyph_table, so an entry here hides one with the same
// code there. Between them the two tables cover 0xC0 to 0xFF without a gap or an overlap. 0xE9,
// for example, is 'e' with the acute in its two blank top rows.
constexpr Composed composed_table[] = {
    { 0xC0, 'A', Accent::Grave }, { 0xC1, 'A', Accent::Acute }, { 0xC2, 'A', Accent::Circumflex },
    { 0xC3, 'A', Accent::Tilde }, { 0xC4, 'A', Accent::Diaeresis }, { 0xC5, 'A', Accent::Ring },
    { 0xC7, 'C', Accent::Cedilla }, { 0xC8, 'E', Accent::Grave }, { 0xC9, 'E', Accent::Acute },
    { 0xCA, 'E', Accent::Circumflex }, { 0xCB, 'E', Accent::Diaeresis }, { 0xCC, 'I', Accent::Grave },
    { 0xCD, 'I', Accent::Acute }, { 0xCE, 'I', Accent::Circumflex }, { 0xCF, 'I', Accent::Diaeresis },
    { 0xD1, 'N', Accent::Tilde }, { 0xD2, 'O', Accent::Grave }, { 0xD3, 'O', Accent::Acute },
    { 0xD4, 'O', Accent::Circumflex }, { 0xD5, 'O', Accent::Tilde }, { 0xD6, 'O', Accent::Diaeresis },
    { 0xD9, 'U', Accent::Grave }, { 0xDA, 'U', Accent::Acute }, { 0xDB, 'U', Accent::Circumflex },
    { 0xDC, 'U', Accent::Diaeresis }, { 0xDD, 'Y', Accent::Acute }, { 0xE0, 'a', Accent::Grave },
    { 0xE1, 'a', Accent::Acute }, { 0xE2, 'a', Accent::Circumflex }, { 0xE3, 'a', Accent::Tilde },
    { 0xE4, 'a', Accent::Diaeresis }, { 0xE5, 'a', Accent::Ring }, { 0xE7, 'c', Accent::Cedilla },
    { 0xE8, 'e', Accent::Grave }, { 0xE9, 'e', Accent::Acute }, { 0xEA, 'e', Accent::Circumflex },
    { 0xEB, 'e', Accent::Diaeresis }, { 0xEC, 'i', Accent::Grave }, { 0xED, 'i', Accent::Acute },
    { 0xEE, 'i', Accent::Circumflex }, { 0xEF, 'i', Accent::Diaeresis }, { 0xF1, 'n', Accent::Tilde },
    { 0xF2, 'o', Accent::Grave }, { 0xF3, 'o', Accent::Acute }, { 0xF4, 'o', Accent::Circumflex },
    { 0xF5, 'o', Accent::Tilde }, { 0xF6, 'o', Accent::Diaeresis }, { 0xF9, 'u', Accent::Grave },
    { 0xFA, 'u', Accent::Acute }, { 0xFB, 'u', Accent::Circumflex }, { 0xFC, 'u', Accent::Diaeresis },
    { 0xFD, 'y', Accent::Acute }, { 0xFF, 'y', Accent::Diaeresis },
};

// A glyph of the design: 5 columns, rows -2 (accents over capitals) to 8.
constexpr int32_t design_top = -2;
// Rows -2 to 8 make 11. The array index is the row minus design_top, so row 0 is index 2 and row 8
// is index 10.
constexpr int32_t design_rows = 11;
using Design = std::array<std::array<bool, 5>, design_rows>;

// Adds a pattern to the design, its first row landing on first_row. Pixels are set but never
// cleared, so a letter and its accent can be marked one after the other in the same design.
void mark_rows(Design& design, int32_t first_row, std::string_view rows)
{
    int32_t row = first_row, column = 0;
    for (const char c : rows) {
        if (c == ' ') {
            ++row;
            column = 0;
            continue;
        }
        // Pixels outside the 5 columns or the 11 rows are dropped, which keeps the array access in
        // range for a pattern that is too wide or too long. The row is tested after design_top is
        // taken off, since rows above the capitals are negative.
        if (c == '#' && row - design_top >= 0 && row - design_top < design_rows && column < 5)
            design[size_t(row - design_top)][size_t(column)] = true;
        // Any character but a space moves on one column, so a '.' keeps the place of an unset
        // pixel.
        ++column;
    }
}

// The view points into a string literal of the table and stays valid for the whole run.
std::string_view table_rows(char32_t code)
{
    for (const auto& [entry, rows] : glyph_table)
        if (entry == code)
            return rows;
    // Codes without an entry, such as the no-break space 0xA0, give an empty view. mark_rows then
    // marks nothing and the cell stays blank.
    return {};
}

// Rows 0 to 6 of a capital drawn five rows high: its first, middle three
// and last rows.
void mark_small_capital(Design& design, std::string_view rows)
{
    // The full capital goes into a design of its own first, so that whole rows can be picked from
    // it.
    Design full {};
    mark_rows(full, 0, rows);
    // Rows 1 and 5 are left out, which in most capitals only repeat a neighbour. 'E' keeps its
    // three bars from rows 0, 3 and 6, with one row of stem between them.
    constexpr int32_t kept[] = { 0, 2, 3, 4, 6 };
    // The five rows land on rows 2 to 6, so the letter still stands on the baseline and rows 0 and
    // 1 are free for the accent and the gap.
    for (int32_t row = 0; row < 5; ++row)
        design[size_t(row + 2 - design_top)] = full[size_t(kept[row] - design_top)];
}

// The compact font and the dialog font have room for one row below the
// baseline: a descender's last row (the closing stroke of g, j and y) takes
// the place of the row above it, so that the letter still ends as it should.
void fold_descender(Design& design)
{
    // Row 7 is the first below the baseline and row 8 the last of the design.
    auto& seventh = design[size_t(7 - design_top)];
    auto& eighth = design[size_t(8 - design_top)];
    // With row 8 empty there is nothing to fold, and row 7 stays as it is: the comma keeps its
    // tail there.
    if (std::find(eighth.begin(), eighth.end(), true) == eighth.end())
        return;
    // For 'g' the closing stroke ".###." replaces the "#...#" above it. The row is replaced and
    // not merged, as both together would blur into a solid bar.
    seventh = eighth;
    eighth = {};
}

// The glyph of a Latin-1 character; control characters (and 128 to 159)
// show the box of character 127.
Design design_of(char32_t code, Style style, bool short_descenders)
{
    Design design {};
    // Tested before the tables, so these codes share one box whatever the style, and are not
    // folded.
    if ((code >= 0x80 && code < 0xA0) || code == 0x7F) {
        mark_rows(design, 0, table_rows(0x7F));
        return design;
    }
    const Composed* composed = nullptr;
    for (const Composed& entry : composed_table)
        if (entry.code == code)
            composed = &entry;
    // An ordinary character: its pattern starts at the top of the capitals and may run on into
    // rows 7 and 8.
    if (!composed) {
        mark_rows(design, 0, table_rows(code));
    } else {
        const bool capital = composed->base >= 'A' && composed->base <= 'Z';
        // The dot of 'i' sits in row 0, where the accent's own pixels go, so accented forms start
        // from the letter without it.
        const std::string_view base = composed->base == 'i' ? dotless_i : table_rows(char32_t(composed->base));
        // The cedilla comes first because it hangs in rows 7 and 8 and needs no room at the top. A
        // capital C therefore keeps its full seven rows even in the compact font.
        if (composed->accent == Accent::Cedilla) {
            mark_rows(design, 0, base);
            mark_rows(design, 7, accent_rows(composed->accent, style));
        } else if (capital && style == Style::Compact) {
            // The compact font puts row 0 at the top of the cell, so an accent in rows -2 and -1
            // would be cut off. Shrinking the capital makes room for it inside rows 0 to 6.
            mark_small_capital(design, base);
            mark_rows(design, 0, compact_accent_row(composed->accent));
        } else {
            mark_rows(design, 0, base);
            // The small letters used as bases have rows 0 and 1 blank, so the accent fits there; a
            // capital fills them and takes its accent in rows -2 and -1.
            mark_rows(design, capital ? -2 : 0, accent_rows(composed->accent, style));
        }
    }
    // This comes after composing because an accented 'y' and the cedilla reach row 8 as well. The
    // cedilla is left with its ".##.." in row 7.
    if (short_descenders)
        fold_descender(design);
    return design;
}

// How one font uses the shared design: the first and last fields shape design_of's result, the
// others decide where it lands in the cell.
struct Placement {
    Style style;
    int32_t top;            // Cell row of design row 0.
    bool always_gap;        // Every glyph starts one column in (fonts without spacing).
    bool short_descenders;  // Descenders keep one row (fold_descender).
};

// "font-4" sets the dialogs' titles, labels and fields, the side windows'
// titles and the sidebar's values, whose boxes are 10 pixels high: its
// glyphs, accents over capitals and descenders included, take the cell's
// top 10 rows.
Placement placement_of(const render::FontRecord& record)
{
    // Top 4 puts rows -2 to 8 on cell rows 2 to 12, so the outline, one pixel further out, takes
    // rows 1 to 13.
    if (record.name == "font-2")
        return { Style::Outlined, 4, true, false };
    // Top 0 and folded descenders keep the letters within rows 0 to 7, the eight rows of the cell.
    if (record.name == "font-3")
        return { Style::Compact, 0, true, true };
    // Top 2 brings the accents of capitals to cell row 0, and the one descender row, 7, to cell
    // row 9.
    if (record.name == "font-4")
        return { Style::Bold, 2, false, true };
    // Any other name gets the plain font; an unknown one is not reported.
    return { Style::Plain, 4, false, false };
}

} // namespace

// The record supplies the font's name, which picks the placement, and the cell size, which sets
// the picture's size and the limits each glyph is cut to.
content::Picture make_font_picture(const render::FontRecord& record)
{
    constexpr uint32_t columns = 16;
    constexpr uint32_t rows = 14;
    // The picture starts out transparent, so cells that are skipped below need no drawing.
    Picture picture = make_picture(record.cell_width * columns, record.cell_height * rows);
    const Placement placement = placement_of(record);
    const Colour white { 255, 255, 255, 255 };
    const Colour black { 0, 0, 0, 255 };

    // Cell 0 is the space and stays empty. Cell numbers are 32 below the character: 33 is 'A', in
    // column 1 of row 2, and the last, 223, is character 255.
    for (uint32_t glyph = 1; glyph < columns * rows; ++glyph) {
        const Design design = design_of(char32_t(glyph + 32), placement.style, placement.short_descenders);
        // Both start beyond the opposite end, so the first set pixel replaces them. They span all
        // rows, accents and descenders included, since the whole glyph moves as one.
        int32_t left = 5, right = -1;
        for (const auto& row : design)
            for (int32_t column = 0; column < 5; ++column)
                if (row[size_t(column)]) {
                    left = std::min(left, column);
                    right = std::max(right, column);
                }
        // No pixel was found, and without this the shift would be worked out from the starting
        // values.
        if (right < 0)
            continue;
        // Glyphs start at the cell's left edge so that the font's spacing is
        // the gap between letters; a glyph of one column starts one column
        // in, since a glyph in the first column alone counts as cell-wide.
        int32_t shift = -left + ((placement.always_gap || left == right) ? 1 : 0);
        // The outline needs the column to the left of the letter, so this style starts in column 1
        // whatever always_gap says.
        if (placement.style == Style::Outlined)
            shift = -left + 1;
        const int32_t cell_x = int32_t((glyph % columns) * record.cell_width);
        const int32_t cell_y = int32_t((glyph / columns) * record.cell_height);
        const auto plot = [&](int32_t x, int32_t y, Colour colour) {
            // put cuts only at the edge of the whole picture. Without this test, ink that leaves
            // the cell, such as an outline or a doubled last column, would show up in a
            // neighbouring character.
            if (x < 0 || y < 0 || x >= int32_t(record.cell_width) || y >= int32_t(record.cell_height))
                return;
            put(picture, cell_x + x, cell_y + y, colour);
        };
        // The design's pixels at their place in the cell.
        const auto for_each_pixel = [&](const auto& visit) {
            // Adding design_top turns the array index back into a design row, and top turns that
            // into a cell row: in the plain font, index 2 is row 0 and lands on cell row 4.
            for (int32_t row = 0; row < design_rows; ++row)
                for (int32_t column = 0; column < 5; ++column)
                    if (design[size_t(row)][size_t(column)])
                        visit(column + shift, row + design_top + placement.top);
        };
        // The outline goes first so that the letter's own pixels cover it.
        if (placement.style == Style::Outlined)
            for_each_pixel([&](int32_t x, int32_t y) {
                // The block of 3 by 3 around each pixel gives the outline its diagonal corners as
                // well. It also blackens the letter's own pixels, which the white pass then
                // covers.
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx)
                        if (get(picture, cell_x + x + dx, cell_y + y + dy).a == 0)
                            plot(x + dx, y + dy, black);
            });
        // This must be a second full pass: painting white along with the outline would let later
        // black fall beside strokes that are still to come.
        for_each_pixel([&](int32_t x, int32_t y) {
            plot(x, y, white);
            // Each pixel is repeated one column to the right, so a letter five columns wide takes
            // six, and plot cuts the sixth if the cell has no room for it.
            if (placement.style == Style::Bold)
                plot(x + 1, y, white);
        });
    }
    return picture;
}

} // namespace qm::make_content
