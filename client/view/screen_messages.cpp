#include "client/view/screen_messages.h"

#include "protocol/client_commands.h"
#include "types/strings.h"
#include "types/utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <limits>

namespace qm::client {
namespace {

using protocol::kind_number;
using protocol::server::TextKind;

constexpr size_t wrap_width = 39;      // Characters of a wrapped line.
constexpr int32_t step_ms = 100;       // The store ages in steps of this.

// ASCII bytes are characters of their own, as they are. The bytes are
// looked at eight at a time: a text is ASCII when no byte has its top bit.
bool is_ascii(std::string_view text)
{
    uint64_t bits = 0;
    size_t at = 0;
    for (; at + sizeof bits <= text.size(); at += sizeof bits) {
        uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        bits |= word;
    }
    for (; at < text.size(); ++at)
        bits |= uint8_t(text[at]);
    return (bits & 0x8080808080808080u) == 0;
}

// The characters of a text are its UTF-8 characters, a malformed byte
// counting as one that shows as the replacement character.
size_t character_count(std::string_view text)
{
    // Most texts are ASCII, a character to a byte.
    if (is_ascii(text))
        return text.size();
    size_t count = 0;
    for (size_t at = 0; at < text.size(); at += decode_utf8(text, at).size)
        ++count;
    return count;
}

// One character of a text being wrapped: its code and its bytes.
struct WrapCharacter {
    char32_t code = 0;
    size_t start = 0;   // Byte offset in the text.
    uint8_t size = 1;   // Bytes taken.
    bool valid = true;  // False: shown as the replacement character.
};

// Writes characters of a text as text into `piece`: their own bytes, or
// the replacement character's for a malformed byte.
void write_text(std::string& piece, std::string_view text, std::span<const WrapCharacter> characters)
{
    piece.clear();
    if (characters.empty())
        return;
    // The characters lie one after the other in the text: when all are
    // well formed, they are those bytes.
    const size_t first = characters.front().start;
    const size_t end = characters.back().start + characters.back().size;
    if (std::ranges::all_of(characters, &WrapCharacter::valid)) {
        assign_parts(piece, { text.substr(first, end - first) });
        return;
    }
    for (const WrapCharacter& character : characters) {
        if (character.valid)
            piece.append(text.substr(character.start, character.size));
        else
            append_utf8(piece, character.code);
    }
}

// The line feed ends a line of its own accord; these only offer a place to
// break a long one.
bool is_blank(char32_t character)
{
    return character == U'\t' || character == U'\v' || character == U'\f' || character == U'\r' || character == U' ';
}

// The characters from a line's first up to one past the widest line, as
// the wrapping looks at them: their codes, the byte after each, the first
// line feed among the first `count`, and the text of the first `count`
// (written into a line).
struct DecodedWindow {
    std::string_view text;
    std::span<const WrapCharacter> characters;

    size_t size() const { return characters.size(); }
    char32_t code(size_t k) const { return characters[k].code; }
    size_t end_of(size_t k) const { return characters[k].start + characters[k].size; }
    void piece(size_t count, std::string& line) const { write_text(line, text, characters.first(count)); }
    std::optional<size_t> find_line_feed(size_t count) const
    {
        for (size_t k = 0; k < count; ++k)
            if (characters[k].code == U'\n')
                return k;
        return std::nullopt;
    }
};

// The same for a window of ASCII bytes, each a character of its own.
struct AsciiWindow {
    std::string_view text;
    size_t first = 0;     // Byte offset of the line.
    size_t bytes = 0;     // Bytes of the window.
    size_t line_feed = 0; // Byte offset of the text's first line feed from `first` on; npos when none.

    size_t size() const { return bytes; }
    char32_t code(size_t k) const { return char32_t(uint8_t(text[first + k])); }
    size_t end_of(size_t k) const { return first + k + 1; }
    void piece(size_t count, std::string& line) const { assign_parts(line, { text.substr(first, count) }); }
    std::optional<size_t> find_line_feed(size_t count) const
    {
        return line_feed - first < count ? std::optional<size_t>(line_feed - first) : std::nullopt;
    }
};

// Room for the header lines and the text's wrapped lines, as most texts
// wrap (lines of `wrap_width - 1` bytes or more), ten lines at most.
size_t line_room(size_t header_lines, std::string_view text)
{
    return std::min(screen_message_max_lines, header_lines + text.size() / (wrap_width - 1) + 1);
}

// The lines of a message as they are written. The list may still hold
// the strings of the message whose slot it took: they are written over,
// keeping their room (a busy view evicts a message for every new one), and
// what is left of them is dropped at the end.
struct LineWriter {
    std::vector<std::string>& lines;
    size_t written = 0;

    std::string& next()
    {
        if (written == lines.size())
            lines.emplace_back();
        return lines[written++];
    }
    void finish() { lines.resize(written); }
};

// Writes the line that starts the window and returns the byte offset of
// the next one: up to a line feed, the text's end within the widest line,
// or the last blank of the widest line; a word longer than a line is cut
// with a hyphen.
template<typename Window>
size_t wrap_line(LineWriter& lines, const Window& window, size_t text_size)
{
    const bool ends_here = window.end_of(window.size() - 1) == text_size;
    // Characters left from this line's first: beyond the window's reach
    // unless the text ends inside it.
    const size_t left = ends_here ? window.size() : wrap_width + 2;
    // The line looks at its first `wrap_width + 1` characters at most: a
    // line feed among them ends it, else the text's end when it comes
    // within `wrap_width`, else the last blank among them.
    const size_t looked_at = std::min(wrap_width + 1, left);
    if (const std::optional<size_t> line_feed = window.find_line_feed(looked_at)) {
        window.piece(*line_feed, lines.next());
        return window.end_of(*line_feed);
    }
    if (left <= wrap_width) {
        window.piece(left, lines.next());
        return text_size;
    }
    for (size_t k = looked_at; k-- > 0;) {
        if (is_blank(window.code(k))) {
            window.piece(k, lines.next());
            return window.end_of(k);
        }
    }
    std::string& cut = lines.next();
    window.piece(wrap_width - 1, cut);
    cut.push_back('-');
    return window.end_of(wrap_width - 2);
}

bool same_place(const std::optional<Position>& a, const std::optional<Position>& b)
{
    return a == b;
}

bool is_speaker_kind(uint8_t kind) { return kind >= 1 && kind <= 3; }
bool is_tile_kind(uint8_t kind) { return kind == 16 || kind == 17; }
bool is_middle_kind(uint8_t kind)
{
    return kind == 9 || kind == 11 || kind == kind_number(TextKind::Announcement)
        || kind == kind_number(TextKind::EventOnScreen);
}

// Whether `other` belongs to the group of `message`: the messages that wait
// behind each other. Inline: it runs for every slot of every new message.
inline bool in_group_of(const ScreenMessage& message, const ScreenMessage& other)
{
    if (is_speaker_kind(message.kind))
        return other.kind == message.kind && same_place(other.place, message.place) && !other.lines.empty()
            && !message.lines.empty() && other.lines.front() == message.lines.front();
    if (is_tile_kind(message.kind))
        return is_tile_kind(other.kind) && same_place(other.place, message.place);
    if (message.kind == 4)
        return other.kind == 4;
    if (is_middle_kind(message.kind))
        return is_middle_kind(other.kind);
    return false;
}

int32_t step_count(int32_t remaining_ms)
{
    if (remaining_ms <= 0)
        return 0;
    return int32_t((int64_t(remaining_ms) + step_ms - 1) / step_ms);
}

// A message queued behind every stored message whose kind passes the test
// outlives the longest of them by half its own time.
template<typename KindTest>
void queue_behind(const ScreenMessages& messages, ScreenMessage& message, KindTest in_group)
{
    int32_t duration = message.remaining_ms;
    int32_t longest = 0;
    bool first = true;
    for (const auto& slot : messages.slots) {
        if (!slot || !in_group(slot->kind))
            continue;
        if (first) {
            duration /= 2;
            first = false;
        }
        longest = std::max(longest, slot->remaining_ms);
    }
    if (first)
        return;
    message.remaining_ms = int32_t(std::min<int64_t>(int64_t(duration) + longest, std::numeric_limits<int32_t>::max()));
    message.shown = false;
}

// Empties a stored message's slot and shows the next waiting message of
// its group; returns the removed message's lines.
std::vector<std::string> take_out(ScreenMessages& messages, size_t slot)
{
    ScreenMessage removed = std::move(*messages.slots[slot]);
    messages.slots[slot].reset();

    std::optional<size_t> successor;
    for (size_t index = 0; index < messages.slots.size(); ++index) {
        const auto& other = messages.slots[index];
        if (!other || other->shown || !in_group_of(removed, *other))
            continue;
        if (!successor || other->serial < messages.slots[*successor]->serial)
            successor = index;
    }
    if (successor)
        messages.slots[*successor]->shown = true;
    return std::move(removed.lines);
}

// The first empty slot, after evicting the oldest message when none is;
// the evicted message's lines go to `storage`, whose strings the new
// message's lines are written over.
size_t free_slot(ScreenMessages& messages, std::vector<std::string>& storage)
{
    // One pass over the slots: a busy view has none empty and evicts for
    // every new message. Every slot before an empty one is full, so the
    // oldest is only compared among full slots.
    size_t oldest = 0;
    for (size_t index = 0; index < messages.slots.size(); ++index) {
        if (!messages.slots[index])
            return index;
        if (messages.slots[index]->serial < messages.slots[oldest]->serial)
            oldest = index;
    }
    storage = take_out(messages, oldest);
    return oldest;
}

int32_t duration_of_characters(size_t characters)
{
    return int32_t(std::min<int64_t>(3000 + 100 * (int64_t(characters) / 2), std::numeric_limits<int32_t>::max() / 4));
}

// Takes the next serial and lays out a message of the header lines already
// at the front of `message.lines` and the wrapped text.
void lay_out(ScreenMessages& messages, ScreenMessage& message, size_t header_lines, uint8_t kind,
    std::optional<Position> place, std::string_view text)
{
    // Most texts are ASCII throughout: their characters are their bytes,
    // and no window of them needs looking at again.
    const bool ascii = is_ascii(text);
    message.serial = messages.next_serial++;
    message.remaining_ms = ascii ? duration_of_characters(text.size()) : screen_message_duration(text);
    message.shown = true;
    message.kind = kind;
    message.place = place;

    // A line takes at most `wrap_width` characters and looks one further
    // for a line feed or the text's end, so each line looks at only that
    // window of the text. A window of ASCII bytes is its characters as they
    // are; any other is decoded first.
    message.lines.reserve(line_room(header_lines, text));
    LineWriter lines { message.lines, header_lines };
    size_t at = 0; // Byte offset of the next line.
    // The next line feed is searched for once in the text, not again in
    // every line's window: most texts have none, or a line or two apart.
    size_t line_feed = text.find('\n');
    while (at < text.size() && lines.written < screen_message_max_lines) {
        const std::string_view reach = text.substr(at, wrap_width + 1);
        if (ascii || is_ascii(reach)) {
            if (line_feed < at)
                line_feed = text.find('\n', at);
            at = wrap_line(lines, AsciiWindow { text, at, reach.size(), line_feed }, text.size());
            continue;
        }
        std::array<WrapCharacter, wrap_width + 1> window;
        size_t decoded = 0;
        for (size_t byte = at; decoded < window.size() && byte < text.size(); ++decoded) {
            const Utf8Character character = decode_utf8(text, byte);
            window[decoded] = { character.code, byte, character.size, character.valid };
            byte += character.size;
        }
        at = wrap_line(lines, DecodedWindow { text, std::span(window).first(decoded) }, text.size());
    }
    lines.finish();
}

// Copies lines of `from` onto `to` while it holds fewer than ten.
void append_lines(ScreenMessage& to, const std::vector<std::string>& from, size_t first)
{
    for (size_t line = first; line < from.size() && to.lines.size() < screen_message_max_lines; ++line)
        to.lines.push_back(from[line]);
}

void age_one_step(ScreenMessages& messages)
{
    for (size_t index = 0; index < messages.slots.size(); ++index) {
        auto& slot = messages.slots[index];
        if (!slot)
            continue;
        slot->remaining_ms -= step_ms;
        if (slot->remaining_ms <= 0)
            remove_screen_message(messages, index);
    }
}

} // namespace

int32_t screen_message_duration(std::string_view text)
{
    return duration_of_characters(character_count(text));
}

ScreenMessage layout_screen_message(ScreenMessages& messages, uint8_t kind, std::optional<Position> place,
    std::string_view text, std::vector<std::string> header)
{
    ScreenMessage message;
    const size_t header_lines = header.size();
    message.lines = std::move(header);
    lay_out(messages, message, header_lines, kind, place, text);
    return message;
}

void add_screen_message(ScreenMessages& messages, uint8_t kind, std::string_view text)
{
    // A new information text replaces the one shown.
    constexpr uint8_t look = kind_number(TextKind::Information);
    if (kind == look)
        for (size_t index = 0; index < messages.slots.size(); ++index)
            if (messages.slots[index] && messages.slots[index]->kind == look)
                remove_screen_message(messages, index);
    ScreenMessage message;
    const size_t slot = free_slot(messages, message.lines);
    lay_out(messages, message, 0, kind, std::nullopt, text);
    if (kind == kind_number(TextKind::Announcement) || kind == kind_number(TextKind::EventOnScreen))
        message.remaining_ms *= 2;
    if (kind != look)
        queue_behind(messages, message, is_middle_kind);
    messages.slots[slot] = std::move(message);
}

void speech_message(ScreenMessages& messages, uint8_t kind, std::string_view name, std::optional<Position> place,
    std::string_view text)
{
    ScreenMessage message;
    const size_t slot = free_slot(messages, message.lines);
    std::string_view header_end;
    switch (kind) {
    case 1: header_end = " says:"; break;
    case 2: header_end = " whispers:"; break;
    case 3: header_end = " yells:"; break;
    case 4:
    case 9:
    case 11: header_end = ":"; break;
    default: break;
    }
    const size_t header_lines = header_end.empty() ? 0 : 1;
    if (header_lines != 0) {
        if (message.lines.empty())
            message.lines.emplace_back();
        assign_parts(message.lines.front(), { name, header_end });
    }
    lay_out(messages, message, header_lines, kind, place, text);

    if (is_speaker_kind(kind) || is_tile_kind(kind)) {
        // The text joins the message already shown, and the new message
        // waits to be shown alone once that one runs out.
        const size_t first_text_line = is_speaker_kind(kind) ? header_lines : 0;
        for (auto& other : messages.slots) {
            if (!other || !in_group_of(message, *other))
                continue;
            message.shown = false;
            if (message.lines.size() > first_text_line && other->lines.size() < screen_message_max_lines)
                append_lines(*other, message.lines, first_text_line);
        }
    } else if (kind == 4) {
        queue_behind(messages, message, [](uint8_t other) { return other == 4; });
    } else if (kind == 9 || kind == 11) {
        queue_behind(messages, message, is_middle_kind);
    }
    messages.slots[slot] = std::move(message);
}

void remove_screen_message(ScreenMessages& messages, size_t slot)
{
    if (slot >= messages.slots.size() || !messages.slots[slot])
        return;
    take_out(messages, slot);
}

void dismiss_oldest_message(ScreenMessages& messages)
{
    std::optional<size_t> oldest;
    for (size_t index = 0; index < messages.slots.size(); ++index)
        if (messages.slots[index] && (!oldest || messages.slots[index]->serial < messages.slots[*oldest]->serial))
            oldest = index;
    if (oldest)
        remove_screen_message(messages, *oldest);
}

void age_screen_messages(ScreenMessages& messages, ScreenMs elapsed_ms)
{
    if (elapsed_ms < step_ms)
        return;
    ScreenMs steps = elapsed_ms / step_ms;
    while (steps > 0) {
        // Steps in which no message runs out are taken all at once.
        int32_t soonest = std::numeric_limits<int32_t>::max();
        for (const auto& slot : messages.slots)
            if (slot)
                soonest = std::min(soonest, step_count(slot->remaining_ms));
        if (soonest == std::numeric_limits<int32_t>::max())
            return;
        const ScreenMs quiet = std::min<ScreenMs>(std::max(soonest - 1, 0), steps);
        if (quiet > 0) {
            for (auto& slot : messages.slots)
                if (slot)
                    slot->remaining_ms -= int32_t(quiet * step_ms);
            steps -= quiet;
            continue;
        }
        age_one_step(messages);
        --steps;
    }
}

void age_screen_messages_to(ScreenMessages& messages, ScreenMs& aged_at, ScreenMs now)
{
    if (now < aged_at) {
        // The clock went back (a replay was moved): start counting afresh.
        aged_at = now;
        return;
    }
    const ScreenMs steps = (now - aged_at) / step_ms;
    if (steps == 0)
        return;
    age_screen_messages(messages, steps * step_ms);
    aged_at += steps * step_ms;
}

uint32_t count_expiring_messages(const ScreenMessages& messages, int32_t steps)
{
    uint32_t count = 0;
    for (const auto& slot : messages.slots)
        if (slot && step_count(slot->remaining_ms) <= steps)
            ++count;
    return count;
}

std::optional<int32_t> next_message_expiry(const ScreenMessages& messages, int32_t steps)
{
    std::optional<int32_t> next;
    for (const auto& slot : messages.slots) {
        if (!slot)
            continue;
        const int32_t count = step_count(slot->remaining_ms);
        if (count > steps && (!next || count < *next))
            next = count;
    }
    return next;
}

ScreenMessages copy_screen_messages(const WorldEffects& effects, ScreenMs now)
{
    ScreenMessages copy = effects.messages;
    age_screen_messages(copy, std::max<ScreenMs>(now - effects.messages_aged_at, 0));
    return copy;
}

} // namespace qm::client
