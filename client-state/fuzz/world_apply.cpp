// Any bytes as a stream of server messages, decoded one after another and
// applied to a world model the way the game screen does, with the square
// trimming after each addition and the lookups before each move. Every few
// messages the model is turned into a snapshot, the snapshot is applied to
// a fresh model, and the batch goes through the recorder's introduction of
// unknown creatures. Nothing may crash, hang or grow without bound.

#include "client-state/state.h"
#include "protocol/server_messages.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Small item numbers fall into every stack layer, so random bytes reach
// the ground, top-item and splash rules as well as ordinary items.
qm::state::StackLayerTables fuzz_layers()
{
    qm::state::StackLayerTables tables;
    for (uint16_t id = 0; id < 8; ++id)
        tables.ground_items.insert(id);
    for (uint16_t id = 4; id < 32; ++id)
        tables.stack_orders.emplace(id, qm::content::StackOrder(1 + id % 3));
    for (uint16_t id = 24; id < 40; ++id)
        tables.splash_items.insert(id);
    return tables;
}

void trim_square(qm::state::WorldState& world, const qm::Position& position)
{
    if (qm::state::Tile* tile = qm::state::tile_at(world, position)) {
        while (tile->stack.size() > 10)
            qm::state::remove_thing(*tile, 10);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const qm::state::StackLayerTables layers = fuzz_layers();
    qm::state::WorldState world = qm::state::new_world_state();
    world.stack_layers = layers;
    qm::state::RecordingShadow shadow;

    qm::protocol::WireReader reader(std::span(data, size));
    std::vector<qm::protocol::ServerMessage> batch;
    while (!reader.at_end()) {
        auto message = qm::protocol::deserialize_server_message(reader);
        if (!message)
            break;
        if (const auto* move = std::get_if<qm::protocol::server::CreatureMove>(&*message)) {
            if (const qm::state::Tile* tile = qm::state::tile_at(world, move->from))
                (void)qm::state::thing_at(*tile, move->stack_pos);
            (void)qm::state::creature_at(world, move->from, move->stack_pos);
        }
        qm::state::apply_message(world, *message);
        if (const auto* add = std::get_if<qm::protocol::server::AddThing>(&*message))
            trim_square(world, add->position);
        else if (const auto* transform = std::get_if<qm::protocol::server::TransformThing>(&*message))
            trim_square(world, transform->position);
        else if (const auto* move = std::get_if<qm::protocol::server::CreatureMove>(&*message))
            trim_square(world, move->to);
        batch.push_back(std::move(*message));

        if (batch.size() == 8) {
            (void)qm::state::recordable_messages(shadow, batch, world);
            batch.clear();
        }
    }
    (void)qm::state::recordable_messages(shadow, batch, world);

    qm::state::WorldState replay = qm::state::new_world_state();
    replay.stack_layers = layers;
    qm::state::RecordingShadow fresh;
    for (const auto& snapshot : qm::state::snapshot_messages(fresh, world)) {
        for (const auto& message : snapshot)
            qm::state::apply_message(replay, message);
    }
    (void)qm::state::describe_world(replay);
    return 0;
}
