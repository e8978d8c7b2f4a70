// make-fuzz-seeds CONTENT SOURCE: writes the fuzz targets' seed inputs into
// the source tree, under <library>/fuzz/seeds/<target>/, from our own
// encoders and the generated content in CONTENT: messages and commands of
// every kind, frames plain and compressed, hello replies, recordings and
// their blocks, packs, patches, pictures and the content's texts. A fuzzer
// that starts from them reaches the decoders behind the lengths, checksums
// and compression that random bytes rarely get past. Every value comes from
// fixed seeds, so two runs write the same bytes.

#include "client-state/log.h"
#include "client-state/recording/file.h"
#include "client-state/state.h"
#include "client/settings/settings_file.h"
#include "client/ui/help_bubble.h"
#include "content/blake3.h"
#include "content/files.h"
#include "content/hex.h"
#include "content/store.h"
#include "protocol/client_commands.h"
#include "protocol/frames.h"
#include "protocol/map_area.h"
#include "protocol/server_messages.h"
#include "protocol/session.h"
#include "protocol/testing/random_values.h"
#include "protocol/wire.h"
#include "render/png_file.h"

#include <zstd.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using qm::Status;
using qm::protocol::Bytes;
namespace fs = std::filesystem;

// Kinds of a variant, each made once with random fields.
template<typename Variant>
std::vector<Variant> one_of_each(uint32_t seed)
{
    // One generator serves all the kinds in turn, so a value depends on the seed and on the kinds
    // before it. A kind added in the middle of the variant changes the seeds of those after it.
    qm::protocol::testing::Generator generator(seed);
    std::vector<Variant> values;
    for (size_t tag = 0; tag < std::variant_size_v<Variant>; ++tag) {
        Variant value;
        // The tag is known only at run time, while a variant's alternative is picked at compile
        // time; the index sequence gives the generator the list of alternatives to match the tag
        // against. The value at index i is therefore meant for alternative i.
        generator.fill_alternative(value, tag, std::make_index_sequence<std::variant_size_v<Variant>>());
        values.push_back(std::move(value));
    }
    return values;
}

Bytes bytes_of(std::string_view text)
{
    // Copies the characters alone, with no length and no closing zero.
    return Bytes(text.begin(), text.end());
}

Bytes joined(const std::vector<Bytes>& parts)
{
    // Nothing marks where one part ends and the next begins, so a reader must be able to tell from
    // the bytes themselves. No parts give an empty result.
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Owns the layout of the seed folders under the source tree. Each call handles one target by
// itself, so a target written twice keeps only the second list; all the seeds of a target have to
// be gathered before the call.
class SeedWriter {
public:
    explicit SeedWriter(fs::path root)
        : m_root(std::move(root))
    {
    }

    // Replaces the target's seeds with `seeds`, named by their order.
    [[nodiscard]] Status write(const std::string& library, const std::string& target, const std::vector<Bytes>& seeds)
    {
        const fs::path folder = m_root / library / "fuzz" / "seeds" / target;
        std::error_code error;
        // Emptied first because names are just positions: if an earlier run wrote ten seeds and
        // this one writes six, 006 to 009 would otherwise stay behind.
        fs::remove_all(folder, error);
        fs::create_directories(folder, error);
        if (error)
            return qm::fail("creating {}: {}", folder.string(), error.message());
        for (size_t index = 0; index < seeds.size(); ++index) {
            // Three digits with leading zeros, as in 000, 001 and 012, keep the names in list
            // order when sorted, up to 999.
            const fs::path path = folder / fmt::format("{:03}", index);
            // The first failed write ends the call with the path in its error; seeds written
            // before it stay on disk.
            TRY(qm::with_context(qm::write_file_replacing(path, seeds[index]), "writing " + path.string()));
        }
        std::printf("%s: %zu seeds\n", folder.string().c_str(), seeds.size());
        return {};
    }

private:
    // The source tree's root; the library and target names are appended to it.
    fs::path m_root;
};

// A recording of a short session: a world snapshot, batches of every
// message kind and commands of every kind, over several blocks.
qm::Result<Bytes> recording_of(const fs::path& scratch, const std::vector<qm::protocol::ServerMessage>& messages,
    const std::vector<qm::protocol::ClientCommand>& commands)
{
    // A fixed time in place of the clock's keeps the start time the same from run to run.
    const auto start_time = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    fs::path path;
    {
        // The recorder lives only in this inner block, so it is stopped and destroyed before the
        // file is read back. The path is copied out because it is needed after that.
        TRY_ASSIGN(qm::state::Recorder recorder, qm::state::create_recording(scratch, "Seed", {}, start_time));
        path = recorder.path;
        const qm::state::Instant start {};
        // Constant throughout: the messages are recorded but never applied to it, so each call
        // below passes the same new world.
        const qm::state::WorldState world = qm::state::new_world_state();
        qm::state::start_recording(recorder, start, world);
        for (size_t index = 0; index < messages.size(); ++index) {
            // Messages are a quarter of a second apart: index 0 falls at the start, index 4 at
            // 1000 ms. A command shares the instant of the message with its index.
            const qm::state::Instant at = start + std::chrono::milliseconds(250 * index);
            qm::state::record_messages(recorder, { messages[index] }, world, at);
            // Commands ride along with messages, so they all get in only while there are no more
            // of them than messages.
            if (index < commands.size())
                qm::state::record_command(recorder, commands[index], at);
        }
        // One interval after the last message, so the end is later than everything recorded.
        qm::state::stop_recording(recorder, start + std::chrono::milliseconds(250 * messages.size()));
    }
    return qm::read_file_bytes(path);
}

// The uncompressed records of one block: time deltas, lengths, and the
// direction byte with a batch or a command.
Bytes block_records(const std::vector<Bytes>& payloads)
{
    qm::protocol::WireWriter writer;
    for (size_t index = 0; index < payloads.size(); ++index) {
        // The time values written are 0, 40, 80 and so on, beginning at 0 again in each block.
        writer.write_varint_u64(index * 40);
        // The length has to come first because the payload goes out raw, without one of its own.
        // Payloads arrive with their direction byte already in front, and the length counts it.
        writer.write_varint_u64(payloads[index].size());
        writer.write_raw(payloads[index]);
    }
    return writer.take_bytes();
}

// With a reference, the result can be decoded only by someone holding the same reference bytes;
// with an empty one it is an ordinary zstd frame. A failed compression gives an empty result, not
// an error.
Bytes compressed_against(std::span<const uint8_t> reference, std::span<const uint8_t> bytes)
{
    ZSTD_CCtx* context = ZSTD_createCCtx();
    // zstd keeps a pointer to the prefix instead of a copy, so the reference must stay alive until
    // the compression is done. A prefix applies to the next frame only, which is enough for the
    // one made here.
    if (!reference.empty())
        ZSTD_CCtx_refPrefix(context, reference.data(), reference.size());
    // The bound is the largest size the output can take, so the buffer can't run out; it is cut to
    // the real size at the end.
    Bytes out(ZSTD_compressBound(bytes.size()));
    const size_t size = ZSTD_compress2(context, out.data(), out.size(), bytes.data(), bytes.size());
    ZSTD_freeCCtx(context);
    out.resize(ZSTD_isError(size) ? 0 : size);
    return out;
}

// A short game for the game screen: a login and the map around the player,
// then steps, talk, light, effects, marks, windows and a refusal near the
// player, one frame each, as length-prefixed frame bodies.
Bytes screen_session(const qm::protocol::Dictionary* dictionary)
{
    namespace server = qm::protocol::server;
    using qm::protocol::ServerMessage;
    // These ids tie the frames together: the login names the player's id, and the map then places
    // a creature with that same id at the centre.
    constexpr uint32_t player = 0x10000001;
    constexpr uint32_t keeper = 0x40000002;
    const qm::Position centre { 100, 100, 0 };
    // Positions in the script are offsets from the centre on its floor, so near(2, 1) is 102, 101,
    // 0.
    const auto near = [&](int dx, int dy) {
        return qm::Position { int16_t(centre.x + dx), int16_t(centre.y + dy), centre.z };
    };
    const auto creature = [](uint32_t id, std::string name, uint8_t skull) {
        qm::protocol::CreatureThing thing;
        thing.id = id;
        thing.replaces = 0;
        thing.name = std::move(name);
        thing.health = 100;
        thing.speed = 220;
        thing.skull = skull;
        return thing;
    };
    std::vector<qm::protocol::MapTile> area;
    // Tiles carry no position of their own here, so they must be pushed in the order the positions
    // are listed. The ground cycles through items 100 to 102 by x + y: the centre gives 200 % 3 =
    // 2, so item 102.
    for (const qm::Position& position : qm::protocol::description_positions(centre)) {
        std::vector<qm::protocol::Thing> things { qm::protocol::ItemThing { uint16_t(100 + (position.x + position.y) % 3), 0 } };
        if (position == centre)
            things.push_back(creature(player, "Player", 0));
        // The same square the welcome speech is sent from later on.
        if (position == near(2, 1))
            things.push_back(creature(keeper, "Pellam", 0));
        qm::protocol::push_map_tile(area, std::move(things));
    }
    server::PlayerStats stats;
    stats.level = 7;
    stats.experience = 4000;
    // Differs from the first stats in level only, 21 instead of 7, so the later frame brings a
    // change of level with the rest unchanged.
    server::PlayerStats raised = stats;
    raised.level = 21;
    // Order matters, as later frames build on earlier ones. The login and map come first; the
    // player steps to near(1, 0), where the missile then starts; the rat is added at near(3, 3),
    // moves to near(2, 2), is marked there and is removed from that square in the last frame. A
    // skull is set and cleared again, and a channel opened and closed.
    const std::vector<std::vector<ServerMessage>> frames {
        { server::Login { player, 50, true }, server::MapDescription { centre, area }, server::WorldLight { 40, 215 },
            stats },
        { server::CreatureMove { centre, 1, near(1, 0) }, server::Speech { 7, "Pellam", 1,
            qm::protocol::TalkTargetPosition { near(2, 1) }, "Welcome!" }, server::TextMessage { 18, "Saved." } },
        { server::AddThing { near(3, 3), creature(0x40000003, "Rat", 0) }, server::MagicEffect { near(3, 3), 4 },
            server::AnimatedText { near(3, 3), 180, "12" }, server::Missile { near(1, 0), near(3, 3), 2 } },
        { server::CreatureMove { near(3, 3), 1, near(2, 2) }, server::CreatureSkull { 0x40000003, 3 },
            server::CreatureSkull { 0x40000003, 0 }, server::CreatureMark { 0x40000003, 5 }, raised },
        { server::WorldLight { 250, 36 }, server::CancelWalk { qm::protocol::Facing::East },
            server::ContainerOpen { 0, 105, "bag", 8, false, { qm::protocol::ItemThing { 100, 1 } } },
            server::TradeOffer { true, "Player", { qm::protocol::ItemThing { 100, 1 } } },
            server::ChannelOpen { 4, "Trade" }, server::ChannelClose { 4 } },
        { server::RemoveThing { near(2, 2), 1 }, server::TileUpdate { near(-1, -1), {} },
            server::ErrorText { "The game world is going down." } },
    };
    qm::protocol::WireWriter out;
    // Each frame gets its length in front, so a reader can split the stream again.
    for (const auto& batch : frames)
        out.write_bytes(qm::protocol::encode_frame(batch, {}, dictionary));
    return out.take_bytes();
}

// Makes one set of random messages and commands and reuses it for the wire, screen, recording and
// world targets. The first failure ends the run, with the targets before it already replaced.
[[nodiscard]] Status write_seeds(const fs::path& content_folder, const fs::path& root)
{
    SeedWriter seeds(root);
    const auto messages = one_of_each<qm::protocol::ServerMessage>(20261216);
    const auto commands = one_of_each<qm::protocol::ClientCommand>(20261217);
    // Filled in the same order as the values, so an index means the same message or command in
    // both lists.
    std::vector<Bytes> encoded_messages, encoded_commands;
    for (const auto& message : messages)
        encoded_messages.push_back(qm::protocol::encode(message));
    for (const auto& command : commands)
        encoded_commands.push_back(qm::protocol::encode(command));

    // The wire.
    TRY(seeds.write("protocol", "server_message", encoded_messages));
    TRY(seeds.write("protocol", "client_command", encoded_commands));
    {
        // The fuzzer's own dictionary, so that its compressed frames decode.
        const auto dictionary
            = qm::protocol::new_dictionary({ 'q', 'u', 'i', 'l', 'l', 'm', 'e', 'r', 'e', 0, 1, 2, 3 });
        std::vector<Bytes> frames;
        // Batches of eight, the last taking what is left: 20 messages would make batches of 8, 8
        // and 4. Each batch is encoded twice, without and with the dictionary, so the two forms
        // alternate in the list.
        for (size_t first = 0; first < messages.size(); first += 8) {
            const std::span batch = std::span(messages).subspan(first, std::min<size_t>(8, messages.size() - first));
            frames.push_back(qm::protocol::encode_frame(batch, {}, nullptr));
            frames.push_back(qm::protocol::encode_frame(batch, {}, dictionary.get()));
        }
        for (const auto& reply : one_of_each<qm::protocol::HelloReply>(20261218))
            frames.push_back(qm::protocol::encode(reply));
        TRY(seeds.write("protocol", "server_frame", frames));
    }

    {
        // The game screen's target takes length-prefixed frames.
        const auto dictionary
            = qm::protocol::new_dictionary({ 'q', 'u', 'i', 'l', 'l', 'm', 'e', 'r', 'e', 0, 1, 2, 3 });
        std::vector<Bytes> sessions { screen_session(nullptr), screen_session(dictionary.get()) };
        qm::protocol::WireWriter every_kind;
        for (size_t first = 0; first < messages.size(); first += 8) {
            const std::span batch = std::span(messages).subspan(first, std::min<size_t>(8, messages.size() - first));
            every_kind.write_bytes(qm::protocol::encode_frame(batch, {}, nullptr));
        }
        // The scripted session goes first so that the random messages meet a screen with a player
        // and a map already on it.
        sessions.push_back(joined({ screen_session(nullptr), every_kind.take_bytes() }));
        TRY(seeds.write("client", "screen_apply", sessions));
    }

    {
        // A settings file as the client writes it, the older client's
        // settings file and the Key=Value graphics file.
        qm::client::Settings settings = qm::client::default_settings();
        // Values set by hand give the written file more than the defaults: quotes inside a text,
        // lists with entries, a contact and a fullscreen mode.
        settings.options.hotkeys[0] = { "exura \"vita\"", true };
        settings.options.wasd_hotkeys[1] = { "hi", false };
        settings.options.wasd_hotkey_keys[1] = 0x441;
        settings.column_windows = { { 3, 120 } };
        settings.open_channels = { 0, 5 };
        settings.vip_entries = { { qm::Latin1String { "friend" }, 1000, 3, true } };
        settings.options.white_list = { "Al" };
        settings.options.ignore_list = { "Spammer" };
        settings.options.known_hints = { 1, 44 };
        settings.fullscreen = { 1920, 1080, 32 };
        qm::client::GraphicsSettings graphics;
        graphics.scale = 1.5;
        const std::string written = qm::client::write_settings(settings, graphics);
        // The separators are uneven on purpose of the input: a missing comma in 2 3, two in a row
        // before the brace, none between the two names. The hotkey's line break is a backslash and
        // an n in the file, while the other breaks end lines.
        const std::string_view legacy = "WindowedMode = (10, -20, 800, 600, yes)\nEngine = 2\nHotkey = (0, \"exura vita\\n\")\n"
                                        "Buddy = (1234, 2, \"my friend\", yes)\nKnownHints = {1, 2 3,,}\nWhite = {\"Alice\" \"Bob\"}\n";
        const std::string_view graphics_file = "Renderer=cpu\nInterfaceScale=2.5\nScaleFilter=nearest\nFrameCap=30\n";
        TRY(seeds.write("client", "settings_readers",
            { Bytes(written.begin(), written.end()), Bytes(legacy.begin(), legacy.end()),
                Bytes(graphics_file.begin(), graphics_file.end()) }));
    }

    // Recordings and their logs.
    const fs::path scratch = fs::temp_directory_path() / fmt::format("qm-fuzz-seeds-{}", ::getpid());
    // The recorder works on a real file, so it gets a temporary folder named after the process.
    // The bytes are in memory by the time the folder is removed.
    TRY_ASSIGN(const Bytes recording, recording_of(scratch, messages, commands));
    // A failed clean-up is let pass because the seeds no longer need the folder.
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    // A journal header with nothing after it, the shortest log among these seeds. It goes only to
    // the log reader; the recording goes to both.
    const auto journal_header = qm::state::encode_log_header({ qm::state::LogKind::Journal, {}, 0, 0 });
    TRY(seeds.write("client-state", "log_reader", { recording, Bytes(journal_header.begin(), journal_header.end()) }));
    TRY(seeds.write("client-state", "recording_reader", { recording }));
    {
        std::vector<Bytes> blocks;
        std::vector<Bytes> payloads;
        for (size_t index = 0; index < messages.size(); ++index) {
            qm::protocol::WireWriter batch;
            // Direction byte 0 starts a batch of messages, here a batch of one; byte 1 starts a
            // command.
            batch.write_raw(std::vector<uint8_t> { 0 });
            batch.write_count(1);
            batch.write_raw(encoded_messages[index]);
            payloads.push_back(batch.take_bytes());
            if (index < encoded_commands.size())
                payloads.push_back(joined({ { 1 }, encoded_commands[index] }));
            // While commands last, each turn adds two payloads, so a block closes after six
            // messages and six commands. After that it takes twelve messages.
            if (payloads.size() >= 12) {
                blocks.push_back(block_records(payloads));
                payloads.clear();
            }
        }
        // The remainder. If the last turn has just closed a block, this adds one with no records,
        // an empty seed.
        blocks.push_back(block_records(payloads));
        TRY(seeds.write("client-state", "recording_records", blocks));
    }
    {
        std::vector<Bytes> streams;
        // Ten messages at a time run together with no frame or length between them; the end is
        // clamped for a shorter last group.
        for (size_t first = 0; first < encoded_messages.size(); first += 10)
            streams.push_back(joined(std::vector<Bytes>(encoded_messages.begin() + std::ptrdiff_t(first),
                encoded_messages.begin() + std::ptrdiff_t(std::min(first + 10, encoded_messages.size())))));
        TRY(seeds.write("client-state", "world_apply", streams));
    }

    // Content.
    std::vector<Bytes> texts;
    // The order is relied on below, where the texts are picked by index: 0 items, 1 appearances, 2
    // client, 3 manifest.
    for (const char* name : { "items.kdl", "appearances.kdl", "client.kdl", "manifest.kdl" }) {
        TRY_ASSIGN(Bytes text, qm::with_context(qm::read_file_bytes(content_folder / name), name));
        texts.push_back(std::move(text));
    }
    // A reference into the list, used down to the patch seeds, so the list must not grow from here
    // on. The extra texts go into a copy for that reason.
    const Bytes& items = texts[0];
    const std::string digest = qm::content::hex_text(qm::content::blake3(items));
    // Size and digest are those of the real items text and the zstd figure is its actual
    // compressed size. Doubled braces are how fmt writes a single one.
    const Bytes release = bytes_of(fmt::format("release \"1\" built=1700000000\nfile \"items.kdl\" size={} "
                                               "blake3=\"{}\" zstd={} {{\n    patch from=\"{}\" size=12\n}}\n",
        items.size(), digest, compressed_against({}, items).size(), digest));
    const Bytes config = bytes_of("server \"game.example:7171\"\nfiles \"content\"\nscale 2\nno-stretching #true\n");
    std::vector<Bytes> kdl_texts = texts;
    kdl_texts.push_back(release);
    kdl_texts.push_back(config);
    TRY(seeds.write("content", "kdl_parse", kdl_texts));
    {
        // Our own help texts at the help bubble's width (two bytes, little
        // endian, before the markup).
        std::vector<Bytes> help;
        for (uint32_t area : { 10u, 12u, 22u, 1000u, 1106u }) {
            // 0x3a + 0x01 × 256 = 314, low byte first.
            Bytes seed = { 0x3a, 0x01 };
            const std::string_view text = qm::client::help_text_of(area);
            seed.insert(seed.end(), text.begin(), text.end());
            help.push_back(std::move(seed));
        }
        TRY(seeds.write("client", "help_markup", help));
    }
    TRY(seeds.write("content", "content_texts", { texts[3], release, config }));
    TRY(seeds.write("content", "object_readers", { texts[0], texts[1], texts[2] }));
    {
        // The fuzzer scrambles inputs that start with an even byte itself.
        qm::protocol::WireWriter table;
        table.write_count(texts.size());
        for (size_t index = 0; index < texts.size(); ++index) {
            // These names must follow the order the texts were loaded in, or a text would be
            // stored under another's name.
            table.write_string(std::vector<std::string> { "items.kdl", "appearances.kdl", "client.kdl", "manifest.kdl" }[index]);
            table.write_bytes(texts[index]);
        }
        Bytes sealed = qm::content::seal_pack(table.bytes(), 3);
        // Copied before the next call, which changes the body in place from just past the magic.
        const Bytes scrambled = sealed;
        qm::content::scramble_pack_body(std::span(sealed).subspan(qm::content::pack_magic.size()));
        // The first byte picks the path: 0 is even and is followed by the body without its magic,
        // 1 is odd and is followed by the whole sealed pack.
        Bytes unscrambled_input = { 0 };
        unscrambled_input.insert(unscrambled_input.end(), sealed.begin() + qm::content::pack_magic.size(), sealed.end());
        TRY(seeds.write("content", "pack", { unscrambled_input, joined({ { 1 }, scrambled }) }));
    }
    {
        // The fuzzer's older file.
        Bytes old_file(4096);
        // A fixed pattern that must equal the older file the fuzz target builds, since a patch
        // made against other bytes wouldn't decode there. Byte 100, for example, is 700 + 7 = 707,
        // which wraps to 195.
        for (size_t i = 0; i < old_file.size(); ++i)
            old_file[i] = uint8_t(i * 7 + i / 13);
        Bytes newer = old_file;
        // Flips bits in twelve bytes, from 100 to 3763, so most of the file still matches the old
        // one and the patch can refer back to it. Byte 100 goes from 195 to 153.
        for (size_t i = 100; i < newer.size(); i += 333)
            newer[i] ^= 0x5A;
        // Up to 500 bytes of new text make the newer file longer than the old one.
        newer.insert(newer.end(), items.begin(), items.begin() + std::ptrdiff_t(std::min<size_t>(items.size(), 500)));
        TRY(seeds.write("content", "patch", { compressed_against(old_file, newer), compressed_against({}, newer) }));
    }
    {
        std::vector<Bytes> pictures;
        for (const char* name : { "pictures/dither.png", "pictures/background.png" }) {
            TRY_ASSIGN(Bytes picture, qm::with_context(qm::read_file_bytes(content_folder / name), name));
            pictures.push_back(std::move(picture));
        }
        // A small picture of every alpha, and a whole (blank) sprite sheet.
        qm::content::Picture small { 12, 5, std::vector<uint8_t>(12 * 5 * 4) };
        // 37 is odd, so the 240 bytes, wrapped at 256, all differ. The first pixel is 0, 37, 74,
        // 111.
        for (size_t i = 0; i < small.pixels.size(); ++i)
            small.pixels[i] = uint8_t(i * 37);
        TRY_ASSIGN(Bytes small_png, qm::render::encode_png(small));
        pictures.push_back(std::move(small_png));
        // The vector starts out zeroed, so every pixel is transparent; its 1,048,576 bytes are
        // four for each of 512 × 512 pixels.
        const qm::content::Picture sheet { 512, 512, std::vector<uint8_t>(512 * 512 * 4) };
        TRY_ASSIGN(Bytes sheet_png, qm::render::encode_png(sheet));
        pictures.push_back(std::move(sheet_png));
        TRY(seeds.write("content", "pictures", pictures));
    }
    return {};
}

} // namespace

// Exits with 2 when the arguments are wrong, before anything is touched, with 1 when reading,
// encoding or writing fails, and with 0 once every target is written.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-fuzz-seeds CONTENT SOURCE\n");
        return 2;
    }
    const auto written = write_seeds(argv[1], argv[2]);
    if (!written) {
        std::fprintf(stderr, "make-fuzz-seeds: %s\n", written.error().text().c_str());
        return 1;
    }
    return 0;
}
