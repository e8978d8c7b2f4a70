/*
 * Turns marked-up text into positioned runs in one pass, then measures or draws those runs. The
 * layout loop hands tags, newlines, blanks and characters to one Layout, which gathers characters
 * into an open run and closes it before a tag changes the pen, font or colour. So a text run has
 * one font, one colour and one line. Layout, measuring and drawing look fonts up the same way, so
 * sizes agree as long as they use the same assets.
 */
#include "client/ui/help_text.h"
#include "client/ui/skin_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace qm::client {

namespace {

constexpr render::Color title_colour { 255, 128, 128 };
constexpr render::Color normal_colour { 224, 224, 224 };
constexpr render::Color heading_colour { 224, 224, 0 };
constexpr uint8_t start_font = 2;

enum class TagWord : uint8_t { B, N, H, Font, Hspace, Indent, Br, Color, Skin, Red, Green, Blue };

struct Tag {
    TagWord word = TagWord::B;
    uint32_t value = 0; // 0 without a value.
    size_t length = 0;  // Bytes from "<" to ">", both included.
};

constexpr std::array<std::pair<std::string_view, TagWord>, 12> tag_words { {
    { "b", TagWord::B },
    { "n", TagWord::N },
    { "h", TagWord::H },
    { "font", TagWord::Font },
    { "hspace", TagWord::Hspace },
    { "indent", TagWord::Indent },
    { "br", TagWord::Br },
    { "color", TagWord::Color },
    { "skin", TagWord::Skin },
    { "red", TagWord::Red },
    { "green", TagWord::Green },
    { "blue", TagWord::Blue },
} };

bool is_ascii_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The tag that starts at `at` (a "<"), or none when the text there is not
// a well-formed known tag. The tag words are ASCII, so a word holding any
// other letter can never be known and needs no further look.
std::optional<Tag> tag_at(std::string_view text, size_t at)
{
    size_t end = at + 1;
    while (end < text.size() && is_ascii_letter(text[end]))
        ++end;
    std::string word(text.substr(at + 1, end - at - 1));
    // The cast matters: tolower is undefined for a negative char.
    std::ranges::transform(word, word.begin(), [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); });
    const auto known = std::ranges::find(tag_words, std::string_view(word), &std::pair<std::string_view, TagWord>::first);
    if (known == tag_words.end())
        return std::nullopt;
    Tag tag { known->second, 0, 0 };
    // A value is optional for every word: "<font>" reads as font 0, and "<b=5>" is accepted with
    // its value ignored.
    if (end < text.size() && text[end] == '=') {
        const size_t digits_start = ++end;
        // Values are capped well above every limit the tags know, so a long
        // run of digits cannot overflow.
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            // At the cap the next step gives at most 1,000,000,009, which still fits in 32 bits.
            tag.value = std::min<uint32_t>(tag.value * 10 + uint32_t(text[end] - '0'), 100'000'000);
            ++end;
        }
        if (end == digits_start)
            return std::nullopt;
    }
    if (end >= text.size() || text[end] != '>')
        return std::nullopt;
    tag.length = end + 1 - at;
    return tag;
}

bool is_blank(char c)
{
    // Newline (10) is left out because the layout loop ends the line on it before testing for
    // blanks.
    return c == 9 || c == 11 || c == 12 || c == 13 || c == 32;
}

int32_t drawn_width(const render::Font& font, std::string_view text)
{
    return render::text_width(font, text) - font.spacing;
}

// The pen, indent, font and colour apply to the next character. A run is open exactly while `text`
// is non-empty, and `started` has meaning only then.
struct Layout {
    const render::Assets& assets;
    int32_t max_width = 0;
    std::vector<HelpRun> runs;
    int32_t x = 0;
    int32_t y = 0;
    int32_t indent = 0;
    uint8_t font = start_font;
    render::Color colour = normal_colour;
    // The run being collected, with the state it began in.
    std::string text;
    HelpTextRun started;

    const render::Font& current_font() const { return help_font(assets, font); }

    void add_character(std::string_view character)
    {
        // The pen stays at the run's start while characters are added; only end_run moves it.
        if (text.empty())
            started = { {}, font, x, y, colour };
        text += character;
    }

    // Ends the run being collected; the pen moves past it unless the line
    // ends with it.
    void end_run(bool line_ends)
    {
        if (!text.empty()) {
            started.text = std::move(text);
            // A moved-from string has no guaranteed content, so it is cleared to mark that no run
            // is open.
            text.clear();
            if (!line_ends)
                x = std::max(started.x + drawn_width(help_font(assets, started.font), started.text), indent);
            runs.emplace_back(std::move(started));
        }
        if (line_ends) {
            // The step down uses the font in force at the line's end, not the tallest on the line.
            // An empty line moves down too.
            y += current_font().line_height;
            x = indent;
        }
    }

    // The caller must end the open run first, or its later characters would keep the old font and
    // colour.
    void apply(const Tag& tag)
    {
        switch (tag.word) {
        case TagWord::B:
            colour = title_colour;
            break;
        case TagWord::N:
            colour = normal_colour;
            break;
        case TagWord::H:
            colour = heading_colour;
            break;
        case TagWord::Font:
            // Without the cap, 256 would narrow to 0 and pick the first font instead of a high
            // number that help_font clamps.
            font = uint8_t(std::min<uint32_t>(tag.value, 255));
            break;
        case TagWord::Hspace:
            // A value above 200 is ignored, not reduced to 200.
            x += tag.value <= 200 ? int32_t(tag.value) : 0;
            break;
        case TagWord::Indent:
            if (tag.value <= 200)
                indent = int32_t(tag.value);
            break;
        case TagWord::Br:
            y += tag.value <= 50 ? int32_t(tag.value) : 0;
            break;
        case TagWord::Color:
            // The value is read as three base-6 digits, each scaled by 51: 123 is 3, 2, 3 and
            // gives 153, 102, 153.
            colour = { uint8_t(tag.value / 36 * 51), uint8_t(tag.value / 6 % 6 * 51), uint8_t(tag.value % 6 * 51) };
            break;
        case TagWord::Skin:
            // The check guards the table lookup below; an unknown piece adds no run and leaves the
            // pen alone.
            if (tag.value < render::skin_piece_count) {
                runs.emplace_back(HelpPictureRun { uint16_t(tag.value), x, y });
                x += render::skin_pieces[tag.value].w;
            }
            break;
        case TagWord::Red:
            colour.red = uint8_t(tag.value);
            break;
        case TagWord::Green:
            colour.green = uint8_t(tag.value);
            break;
        case TagWord::Blue:
            colour.blue = uint8_t(tag.value);
            break;
        }
        // A larger indent moves the pen right at once, while a smaller one shows only from the
        // next line.
        x = std::max(x, indent);
    }

    // At a blank with a width limit: true when the run so far, with the
    // blank, would cross the limit, so the line ends here instead.
    bool breaks_at(char blank) const
    {
        if (max_width <= 0)
            return false;
        const int32_t run_x = text.empty() ? x : started.x;
        const uint8_t run_font = text.empty() ? font : started.font;
        std::string measured = text;
        measured += blank;
        // A run starting at 20 with a limit of 100 may be 80 wide including the blank; at 81 the
        // line ends.
        return run_x + drawn_width(help_font(assets, run_font), measured) > max_width;
    }
};

size_t character_length(std::string_view text, size_t at)
{
    size_t next = at;
    render::next_char(text, next);
    // Advancing at least one byte guarantees that the layout loop ends.
    return std::max<size_t>(next - at, 1);
}

} // namespace

const render::Font& help_font(const render::Assets& assets, uint8_t font)
{
    const size_t count = assets.fonts.size();
    // At least one font must be loaded, as clamp needs its lower bound not above its upper. With
    // three fonts, 0 gives the first and 9 the third.
    const size_t number = std::clamp<size_t>(font, 1, count);
    return assets.fonts[number - 1];
}

std::vector<HelpRun> layout_help_text(const render::Assets& assets, std::string_view marked_up, int32_t max_width)
{
    // The values follow Layout's member order; swapping the pen and indent numbers would still
    // compile.
    Layout layout { assets, max_width, {}, 0, 0, 0, start_font, normal_colour, {}, {} };
    size_t at = 0;
    while (at < marked_up.size()) {
        const char c = marked_up[at];
        if (c == '<') {
            if (const auto tag = tag_at(marked_up, at)) {
                layout.end_run(false);
                layout.apply(*tag);
                at += tag->length;
                continue;
            }
        }
        if (c == '\n') {
            layout.end_run(true);
            ++at;
            continue;
        }
        // The blank that breaks the line is dropped, but a second blank after it is tested afresh
        // and can open the next line.
        if (is_blank(c) && layout.breaks_at(c)) {
            layout.end_run(true);
            ++at;
            continue;
        }
        const size_t length = character_length(marked_up, at);
        layout.add_character(marked_up.substr(at, length));
        at += length;
    }
    // The last run has no newline to close it and would otherwise be lost.
    layout.end_run(false);
    return std::move(layout.runs);
}

render::Size help_run_size(const render::Assets& assets, const HelpRun& run)
{
    if (const auto* text = std::get_if<HelpTextRun>(&run)) {
        const render::Font& font = help_font(assets, text->font);
        return { drawn_width(font, text->text), font.line_height };
    }
    // The piece number is not checked here; layout_help_text only produces numbers inside the
    // table.
    const render::Rect& piece = render::skin_pieces[std::get<HelpPictureRun>(run).piece];
    return { piece.w, piece.h };
}

render::Size help_runs_extent(const render::Assets& assets, const std::vector<HelpRun>& runs)
{
    render::Size extent;
    for (const HelpRun& run : runs) {
        const render::Size size = help_run_size(assets, run);
        const auto [x, y] = std::visit([](const auto& r) { return std::pair { r.x, r.y }; }, run);
        // Takes the furthest right edge, not a sum: runs at 0 with width 70 and at 30 with width
        // 50 give 80. Trailing space or empty lines add nothing, having no run.
        extent.width = std::max(extent.width, x + size.width);
        extent.height = std::max(extent.height, y + size.height);
    }
    return extent;
}

void draw_help_runs(render::Painter& painter, const std::vector<HelpRun>& runs, const render::Rect& area)
{
    render::Painter inside = render::sub_painter(painter, area);
    for (const HelpRun& run : runs) {
        if (const auto* picture = std::get_if<HelpPictureRun>(&run)) {
            const render::SkinPlacement placement { picture->piece, 0, 0, 0, 0, 0, 0 };
            render::push_skin_pieces(inside, std::span(&placement, 1), picture->x, picture->y);
            continue;
        }
        const auto& text = std::get<HelpTextRun>(run);
        const render::Font& font = help_font(*painter.assets, text.font);
        // Centres the font's tallest glyph in the line: height 14 and tallest 10 lower the text by
        // 2.
        const int32_t top = text.y + (font.line_height - font.tallest) / 2;
        render::push_text(inside, font, text.text, text.x, top, text.colour, render::TextAlign::Left);
    }
}

} // namespace qm::client
