/*
 * Turns the text form of a draw list into a `DrawList`, one line at a time. A line is split into
 * words; the first picks the command and a cursor reads the rest in order, checking each number's
 * range before it is stored. What outlasts a line (the list, the current clip, the current light
 * grid) sits in one state passed from line to line, so the order of lines matters: `size` comes
 * first because it sets the clip that later commands are stamped with. The first error ends the
 * parse and is returned with its line number, never with a partial list.
 */
#include "render/draw_list_text.h"

#include "content/files.h"
#include "content/format/pictures.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace qm::render {

namespace {

// The words of a line; a double-quoted word keeps its spaces.
[[nodiscard]] Result<std::vector<std::string>> split_words(std::string_view line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        std::string word;
        // A quote opens a quoted word only at a word's start: `a"b` is one word with the quote in
        // it, while `"a"b` gives two words, a and b. `""` gives an empty word, so a text may be
        // empty.
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // The byte after a backslash is taken as it is, so `\n` gives the letter n, not a
                // line break. A backslash that ends the line has no next byte and is kept, but the
                // quote is then unclosed and the line fails.
                if (c == '\\' && i < line.size())
                    word += line[i++];
                else
                    word += c;
            }
            if (!closed)
                return fail("a text without its closing quote");
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

// A cursor over one line's words. It refers to the vector without owning it, so the words must
// outlive it. Word 0 is the command's name, used in the error messages, so reading starts at 1.
struct Fields {
    const std::vector<std::string>& words;
    size_t next = 1;

    template<typename T>
    [[nodiscard]] Result<T> take(int64_t low, int64_t high)
    {
        if (next >= words.size())
            return fail("`{}` needs more fields", words[0]);
        const std::string& word = words[next++];
        int64_t value = 0;
        // Parsing into 64 bits lets the range be checked before narrowing: 256 for a byte is
        // refused, not wrapped to 0. Comparing `end` refuses trailing characters such as `12px`;
        // an empty word or a leading plus sign fails too.
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (error != std::errc() || end != word.data() + word.size())
            return fail("a number expected, not `{}`", word);
        if (value < low || value > high)
            return fail("{} is out of range", word);
        return T(value);
    }

    [[nodiscard]] Result<int32_t> number() { return take<int32_t>(INT32_MIN, INT32_MAX); }
    [[nodiscard]] Result<uint8_t> byte() { return take<uint8_t>(0, 255); }

    [[nodiscard]] Result<Color> color()
    {
        TRY_ASSIGN(const uint8_t red, byte());
        TRY_ASSIGN(const uint8_t green, byte());
        TRY_ASSIGN(const uint8_t blue, byte());
        return Color { red, green, blue };
    }

    // Width and height may be zero or negative here; a command that can't take that checks for
    // itself, as `put-map` does.
    [[nodiscard]] Result<Rect> rect()
    {
        TRY_ASSIGN(const int32_t x, number());
        TRY_ASSIGN(const int32_t y, number());
        TRY_ASSIGN(const int32_t w, number());
        TRY_ASSIGN(const int32_t h, number());
        return Rect { x, y, w, h };
    }

    [[nodiscard]] Result<std::string> word()
    {
        if (next >= words.size())
            return fail("`{}` needs more fields", words[0]);
        return words[next++];
    }

    // Refuses surplus words. It runs after the command was pushed, which does no harm because a
    // failure discards the whole list.
    [[nodiscard]] Status finish() const
    {
        if (next < words.size())
            return fail("`{}` takes no field `{}`", words[0], words[next]);
        return {};
    }
};

// Reads and decodes the file on every call, so a file named on two lines becomes two separate
// pictures.
[[nodiscard]] Result<SharedPicture> read_picture(const std::filesystem::path& path)
{
    TRY_ASSIGN(const std::vector<uint8_t> bytes, with_context(content::read_file_bytes(path), "reading " + path.string()));
    auto picture = content::decode_png(path.string(), bytes);
    if (!picture)
        return fail("{}", content::describe_content_error(picture.error()));
    return std::make_shared<const content::Picture>(std::move(*picture));
}

struct ParseState {
    DrawListText result;
    bool sized = false;
    Rect clip;
    // Empty until the first `light`. It stays after a `darkness`, so later sources add to the same
    // grid.
    std::optional<LightGrid> light;
};

// Needs at least one word, which the caller ensures by skipping blank lines.
[[nodiscard]] Status parse_line(ParseState& state, const std::vector<std::string>& words,
    const std::filesystem::path& folder)
{
    Fields fields { words };
    const std::string& name = words[0];
    DrawList& list = state.result.list;
    // Copies the clip as it stands now, so a later `clip` line leaves commands already pushed
    // alone.
    const auto push = [&](DrawKind kind) { list.commands.push_back(DrawCommand { std::move(kind), state.clip }); };
    if (name == "size") {
        if (state.sized)
            return fail("`size` given twice");
        TRY_ASSIGN(const int32_t width, fields.take<int32_t>(1, 16384));
        TRY_ASSIGN(const int32_t height, fields.take<int32_t>(1, 16384));
        list.size = { width, height };
        state.clip = { 0, 0, width, height };
        state.sized = true;
        return fields.finish();
    }
    if (!state.sized)
        return fail("the first command must be `size`");
    if (name == "clip") {
        // Replaces the clip without cutting it to the target or to the clip before. `map` lines
        // don't touch it, so it carries over between map and window.
        TRY_ASSIGN(state.clip, fields.rect());
    } else if (name == "map") {
        TRY_ASSIGN(const std::string which, fields.word());
        if (which != "begin" && which != "end")
            return fail("`map` takes `begin` or `end`, not `{}`", which);
        push(command::Map { which == "begin" });
    } else if (name == "fill") {
        TRY_ASSIGN(const Color color, fields.color());
        TRY_ASSIGN(const Rect rect, fields.rect());
        push(command::Fill { color, rect });
    } else if (name == "dim") {
        TRY_ASSIGN(const uint8_t amount, fields.byte());
        TRY_ASSIGN(const Rect rect, fields.rect());
        push(command::Dim { amount, rect });
    } else if (name == "skin-piece") {
        TRY_ASSIGN(const int32_t dst_x, fields.number());
        TRY_ASSIGN(const int32_t dst_y, fields.number());
        TRY_ASSIGN(const int32_t src_x, fields.number());
        TRY_ASSIGN(const int32_t src_y, fields.number());
        TRY_ASSIGN(const int32_t w, fields.number());
        TRY_ASSIGN(const int32_t h, fields.number());
        push(command::SkinPiece { dst_x, dst_y, src_x, src_y, w, h });
        state.result.needs_assets = true;
    } else if (name == "sprite") {
        TRY_ASSIGN(const uint16_t id, fields.take<uint16_t>(0, 65535));
        TRY_ASSIGN(const int32_t x, fields.number());
        TRY_ASSIGN(const int32_t y, fields.number());
        push(command::Sprite { id, x, y });
        state.result.needs_assets = true;
    } else if (name == "outfit") {
        command::Outfit outfit;
        TRY_ASSIGN(outfit.sprite_id, fields.take<uint16_t>(0, 65535));
        TRY_ASSIGN(outfit.colors.head, fields.byte());
        TRY_ASSIGN(outfit.colors.body, fields.byte());
        TRY_ASSIGN(outfit.colors.legs, fields.byte());
        TRY_ASSIGN(outfit.colors.feet, fields.byte());
        TRY_ASSIGN(outfit.x, fields.number());
        TRY_ASSIGN(outfit.y, fields.number());
        // Seven fields are required; an eighth is the mask. A mask of 0 is still a given mask,
        // unlike none at all.
        if (fields.next < words.size()) {
            TRY_ASSIGN(const uint16_t mask, fields.take<uint16_t>(0, 65535));
            outfit.mask = mask;
        }
        push(outfit);
        state.result.needs_assets = true;
    } else if (name == "text") {
        TRY_ASSIGN(const uint8_t font, fields.take<uint8_t>(0, 4));
        TRY_ASSIGN(const Color color, fields.color());
        TRY_ASSIGN(const int32_t x, fields.number());
        TRY_ASSIGN(const int32_t y, fields.number());
        TRY_ASSIGN(const std::string text, fields.word());
        // Texts lie end to end in one buffer: with 5 bytes already there, "abc" gets start 5 and
        // end 8.
        const uint32_t start = uint32_t(list.text.size());
        list.text.insert(list.text.end(), text.begin(), text.end());
        push(command::Text { font, color, x, y, start, uint32_t(list.text.size()) });
        state.result.needs_assets = true;
    } else if (name == "picture") {
        TRY_ASSIGN(const std::string file, fields.word());
        TRY_ASSIGN(const int32_t x, fields.number());
        TRY_ASSIGN(const int32_t y, fields.number());
        TRY_ASSIGN(SharedPicture picture, read_picture(folder / file));
        list.pictures.push_back(std::move(picture));
        push(command::Picture { uint32_t(list.pictures.size() - 1), x, y });
    } else if (name == "light") {
        TRY_ASSIGN(const Color color, fields.color());
        // Starts afresh, dropping the sources added to the grid before.
        state.light = uniform_light(color);
    } else if (name == "light-source") {
        if (!state.light)
            return fail("`light-source` needs a `light` before it");
        TRY_ASSIGN(const int32_t x, fields.number());
        TRY_ASSIGN(const int32_t y, fields.number());
        TRY_ASSIGN(const int32_t radius, fields.take<int32_t>(0, 64));
        TRY_ASSIGN(const Color color, fields.color());
        LightFlags flags;
        flags.fill(1);
        add_light(*state.light, x, y, radius, color, flags);
    } else if (name == "darkness") {
        if (!state.light)
            return fail("`darkness` needs a `light` before it");
        TRY_ASSIGN(const int32_t scroll_x, fields.number());
        TRY_ASSIGN(const int32_t scroll_y, fields.number());
        // Pushes a copy of the grid, so `light-source` lines further down can't change a darkness
        // already in the list.
        push(command::Darkness { scroll_x, scroll_y, std::make_shared<const LightGrid>(*state.light) });
    } else if (name == "put-map") {
        TRY_ASSIGN(const uint8_t stretch, fields.take<uint8_t>(0, 1));
        TRY_ASSIGN(const Rect rect, fields.rect());
        if (rect.w < 0 || rect.h < 0)
            return fail("`put-map` needs a width and height of 0 or more");
        push(command::PutMap { stretch == 1, rect });
    } else {
        return fail("unknown command `{}`", name);
    }
    return fields.finish();
}

} // namespace

Result<DrawListText> parse_draw_list_text(std::string_view text, const std::filesystem::path& folder)
{
    ParseState state;
    size_t line_number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // Without the test for the last line, `npos + 1` would wrap to 0 and the same text would
        // be parsed forever.
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        // Counted before blank lines and comments are skipped, so that errors give the line's true
        // place in the text.
        ++line_number;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == '#')
            continue;
        auto words = split_words(line);
        // A failed split becomes a status as well, so both kinds of error get the line number
        // below.
        Status parsed = words ? parse_line(state, *words, folder) : Status(std::unexpected(words.error()));
        TRY(with_context(std::move(parsed), fmt::format("line {}", line_number)));
    }
    // Reached without a size only when every line was blank or a comment, since any other first
    // command has already failed.
    if (!state.sized)
        return fail("no `size`");
    return std::move(state.result);
}

} // namespace qm::render
