/*
 * Plays a scripted game session and trains a zstd dictionary on the bytes it serializes to. One
 * session object holds the random generator and the player's position, and both carry over from
 * batch to batch. The sampler asks it for 3000 batches and serializes each on its own; the trainer
 * then takes them as one joined buffer with a list of sizes. Adding, removing or reordering a draw
 * shifts the draws after it, and so changes the later samples and the dictionary.
 */
#include "tools/make-content/wire_dictionary.h"

#include "protocol/server_messages.h"
#include "tools/make-content/canvas.h"

#define ZDICT_STATIC_LINKING_ONLY
#include <zdict.h>

#include <array>
#include <string>

namespace qm::make_content {

namespace {

using namespace qm::protocol;

// Both lists have eight entries, indexed by draws from 0 to 7; a new length needs new bounds
// wherever they are used.
constexpr std::array<std::string_view, 8> names = { "Aldra", "Bren", "Corvin", "Dalla", "Esk", "Fenwick", "Gilda", "Hollis" };
constexpr std::array<std::string_view, 8> sayings = { "hello", "anyone selling a vial?", "follow me to the lake",
    "the door is locked", "thanks!", "watch out, slimes north", "trade?", "see you later" };

struct Session {
    Random random { 0xd1c7u };
    // Moves at most one square per batch, so 3000 batches keep it within 3000 squares of 1000,
    // well inside int16_t.
    Position player { 1000, 1000, 7 };

    uint16_t ground() { return uint16_t(100 + random.range(0, 4)); }

    Thing item(uint16_t id, uint8_t data = 0) { return ItemThing { id, data }; }

    // A known creature has an id from 0x40000001 to 0x40000028 and no name; an unknown one has an
    // id from 1 to 5000 and a name. The health and turn messages draw from the same forty known
    // ids, so those bytes recur across samples.
    Thing creature(bool known)
    {
        CreatureThing creature;
        creature.id = known ? uint32_t(0x40000000 + random.range(1, 40)) : uint32_t(random.range(1, 5000));
        if (!known)
            creature.name = std::string(names[size_t(random.range(0, 7))]);
        creature.health = uint8_t(random.range(10, 100));
        creature.facing = Facing(random.range(0, 3));
        creature.outfit = { uint16_t(random.range(1, 2)), uint8_t(random.range(0, 132)), uint8_t(random.range(0, 132)),
            uint8_t(random.range(0, 132)), uint8_t(random.range(0, 132)), uint8_t(random.range(0, 3)) };
        creature.speed = uint16_t(random.range(200, 400));
        return creature;
    }

    MapTile tile()
    {
        MapTileThings things;
        things.things.push_back(item(ground()));
        // Rolls 0 to 2 add an item from 110 up, 3 adds item 120, 4 an item with a data byte, 5 a
        // creature; 6 to 19 leave the ground bare.
        const int32_t roll = random.range(0, 19);
        if (roll < 3)
            things.things.push_back(item(uint16_t(110 + random.range(0, 4))));
        else if (roll == 3)
            things.things.push_back(item(120));
        else if (roll == 4)
            things.things.push_back(item(130, uint8_t(random.range(1, 100))));
        else if (roll == 5)
            things.things.push_back(creature(random.range(0, 1) == 0));
        return things;
    }

    std::vector<MapTile> tiles(int32_t count)
    {
        std::vector<MapTile> list;
        for (int32_t k = 0; k < count; ++k) {
            // A draw of 0 puts an empty entry in place of a tile. The list has `count` entries
            // either way, whatever number from 1 to 6 the empty one carries.
            if (random.range(0, 9) == 0) {
                list.emplace_back(std::in_place_type<MapTileEmpty>, MapTileEmpty { uint16_t(random.range(1, 6)) });
                continue;
            }
            list.push_back(tile());
        }
        return list;
    }

    Position near()
    {
        return { int16_t(player.x + random.range(-8, 8)), int16_t(player.y + random.range(-6, 6)), player.z };
    }

    ServerMessage next_message()
    {
        switch (random.range(0, 15)) {
        case 0: {
            // Kept in a variable because the destination is measured from it: at most one square
            // off on each axis, and the same square when both offsets are 0.
            const Position from = near();
            return server::CreatureMove { from, uint8_t(random.range(1, 3)), { int16_t(from.x + random.range(-1, 1)), int16_t(from.y + random.range(-1, 1)), from.z } };
        }
        case 1: return server::MagicEffect { near(), uint8_t(random.range(1, 13)) };
        case 2: return server::Missile { near(), near(), uint8_t(random.range(1, 3)) };
        case 3: return server::AnimatedText { near(), uint8_t(random.range(0, 215)), std::to_string(random.range(1, 250)) };
        case 4: return server::CreatureHealth { uint32_t(0x40000000 + random.range(1, 40)), uint8_t(random.range(0, 100)) };
        case 5: {
            server::Speech speech;
            speech.talk_id = uint32_t(random.range(1, 100000));
            speech.speaker = std::string(names[size_t(random.range(0, 7))]);
            speech.kind = uint8_t(random.range(1, 3));
            speech.target = TalkTargetPosition { near() };
            speech.text = std::string(sayings[size_t(random.range(0, 7))]);
            return speech;
        }
        case 6: return server::TextMessage { uint8_t(random.range(18, 22)), "You see " + std::string(sayings[size_t(random.range(0, 7))]) + "." };
        case 7: {
            server::PlayerStats stats;
            stats.health = uint16_t(random.range(100, 400));
            stats.max_health = 400;
            stats.capacity = uint16_t(random.range(100, 900));
            stats.experience = uint32_t(random.range(1000, 90000));
            stats.level = uint16_t(random.range(8, 40));
            stats.level_percent = uint8_t(random.range(0, 99));
            stats.mana = uint16_t(random.range(0, 300));
            stats.max_mana = 300;
            stats.magic_level = uint8_t(random.range(0, 20));
            stats.soul = uint8_t(random.range(0, 100));
            return stats;
        }
        case 8: return server::TileUpdate { near(), { item(ground()), item(uint16_t(130 + random.range(0, 7)), uint8_t(random.range(0, 9))) } };
        case 9: return server::AddThing { near(), item(uint16_t(130 + random.range(0, 7)), uint8_t(random.range(1, 20))) };
        case 10: return server::RemoveThing { near(), uint8_t(random.range(1, 4)) };
        case 11: return server::WorldLight { uint8_t(random.range(40, 250)), 215 };
        case 12: return server::CreatureTurn { near(), 1, uint32_t(0x40000000 + random.range(1, 40)), Facing(random.range(0, 3)) };
        case 13: return server::Ping {};
        case 14: return server::InventorySet { uint8_t(random.range(1, 10)), item(uint16_t(130 + random.range(0, 7)), uint8_t(random.range(1, 50))) };
        default: {
            server::ContainerOpen open;
            open.container = uint8_t(random.range(0, 3));
            open.item_id = 134;
            open.name = "a bag";
            open.capacity = 8;
            // The count is drawn once, as the loop starts: 0 leaves the bag empty and 8 fills its
            // capacity.
            for (int32_t k = random.range(0, 8); k > 0; --k)
                open.items.push_back(item(uint16_t(130 + random.range(0, 7)), uint8_t(random.range(1, 20))));
            return open;
        }
        }
    }

    // One frame's batch: a step (a new slice with the moves around it), a
    // floor's worth of map at times, or a handful of events.
    std::vector<ServerMessage> next_batch(int32_t index)
    {
        std::vector<ServerMessage> batch;
        // True for index 0, 97, 194 and so on up to 2910, so 31 of the 3000 batches are a whole
        // map, which goes out without any events.
        if (index % 97 == 0) {
            server::MapDescription map;
            map.position = player;
            std::vector<MapTile> area = tiles(18 * 14);
            // The list so far has 18 × 14 = 252 entries, one floor's worth; this single entry
            // covers 1764, seven times as many.
            area.emplace_back(std::in_place_type<MapTileEmpty>, MapTileEmpty { uint16_t(18 * 14 * 7) });
            map.tiles = std::move(area);
            batch.push_back(std::move(map));
            batch.push_back(server::WorldLight { 250, 215 });
            return batch;
        }
        if (random.range(0, 4) == 0) {
            const Facing side = Facing(random.range(0, 3));
            // A step north or south brings in a row of 18, a step east or west a column of 14.
            const int32_t count = (side == Facing::North || side == Facing::South) ? 18 : 14;
            // The player moves before the messages are built, so the slice carries the new
            // position and the events that follow are placed around it.
            player.x = int16_t(player.x + (side == Facing::East ? 1 : side == Facing::West ? -1 : 0));
            player.y = int16_t(player.y + (side == Facing::South ? 1 : side == Facing::North ? -1 : 0));
            batch.push_back(server::CreatureMove { player, 1, player });
            batch.push_back(server::MapSlice { side, tiles(count), player });
        }
        for (int32_t k = random.range(1, 6); k > 0; --k)
            batch.push_back(next_message());
        return batch;
    }
};

} // namespace

std::vector<std::vector<uint8_t>> wire_samples()
{
    Session session;
    std::vector<std::vector<uint8_t>> samples;
    for (int32_t index = 0; index < 3000; ++index) {
        const std::vector<ServerMessage> batch = session.next_batch(index);
        WireWriter writer;
        serialize_server_messages(batch, writer);
        samples.push_back(writer.take_bytes());
    }
    return samples;
}

Result<std::vector<uint8_t>> make_wire_dictionary()
{
    const std::vector<std::vector<uint8_t>> samples = wire_samples();
    std::vector<uint8_t> joined;
    std::vector<size_t> sizes;
    for (const auto& sample : samples) {
        // The trainer finds where a sample ends from the sizes alone, so bytes and sizes must be
        // appended in the same order.
        joined.insert(joined.end(), sample.begin(), sample.end());
        sizes.push_back(sample.size());
    }
    ZDICT_fastCover_params_t parameters {};
    // Segments of 200 bytes are scored by how often their 8-byte pieces recur, counted in a table
    // of 2^20 slots. The steps, threads and split point matter to zstd's parameter search, which
    // this call doesn't run.
    parameters.k = 200;
    parameters.d = 8;
    parameters.f = 20;
    parameters.steps = 0;
    parameters.nbThreads = 1;
    parameters.splitPoint = 1.0;
    parameters.accel = 1;
    parameters.zParams.compressionLevel = 3;
    // Set by hand because zero would leave the choice of id to zstd.
    parameters.zParams.dictID = 0x716d0001u;
    std::vector<uint8_t> dictionary(wire_dictionary_capacity);
    const size_t size = ZDICT_trainFromBuffer_fastCover(
        dictionary.data(), dictionary.size(), joined.data(), sizes.data(), unsigned(sizes.size()), parameters);
    // Checked before the resize, since an error code is a huge size_t and no usable length. On
    // success the size may be below the capacity, and the unused tail is cut off.
    if (ZDICT_isError(size))
        return fail("training the wire dictionary: {}", ZDICT_getErrorName(size));
    dictionary.resize(size);
    return dictionary;
}

} // namespace qm::make_content
