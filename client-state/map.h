#pragma once
// Map squares and their stacks of things.
//
// A `Tile` keeps what lies and stands on one square in the order the game
// server counts it: the ground, the items with a stack order (clip, bottom,
// top), the creatures, then the ordinary items, newest first. The server
// names a thing on a square by its index in that order, the stack position;
// every operation here keeps the derived `stack` list in step with the four
// lists it is made from, so readers walk one list.
//
// Rules: nothing here fails. A stack position that addresses nothing gives
// `NoThing`, changes nothing, or turns a replacement into an insertion.
// Tiles and things are values: copies are deep and own their names.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "content/appearance.h"
#include "protocol/server_messages.h"

namespace qm::state {

using protocol::CreatureThing;

// The empty case of a thing: an empty inventory slot, or the answer for a
// stack position past the end of a tile.
struct NoThing {
    friend bool operator==(const NoThing&, const NoThing&) = default;
};

using protocol::ItemThing;

// One entry of a stack, a container or an inventory slot.
using Thing = std::variant<NoThing, ItemThing, CreatureThing>;

// An item with a stack order, kept among a tile's top items.
struct TopItem {
    uint16_t item_id = 0;                              // Object type number.
    uint8_t data = 0;                                  // Count or fluid kind, as the server sent it.
    content::StackOrder order = content::StackOrder::Clip; // Clip, bottom or top.
    bool splash = false;                               // Liquid on the floor; a new splash overwrites it.

    friend bool operator==(const TopItem&, const TopItem&) = default;
};

// An item without a stack order.
struct OrdinaryItem {
    uint16_t item_id = 0; // Object type number.
    uint8_t data = 0;     // Count or fluid kind, as the server sent it.

    friend bool operator==(const OrdinaryItem&, const OrdinaryItem&) = default;
};

struct Tile {
    std::optional<ItemThing> ground;               // The ground item.
    std::vector<TopItem> top_items;           // Items with a stack order, in stack order.
    std::vector<CreatureThing> creatures;     // Creatures in stack order; arrivals go first.
    std::vector<OrdinaryItem> ordinary_items; // Other items in stack order; arrivals go first.
    std::vector<Thing> stack;                 // All of the above as one list; see rebuild_tile_stack.

    friend bool operator==(const Tile&, const Tile&) = default;
};

// Where a thing goes in a tile's stack.
struct StackLayer {
    enum class Kind : uint8_t { Ground, Top, Creature, Ordinary };

    Kind kind = Kind::Ordinary;                            // The part of the stack.
    content::StackOrder order = content::StackOrder::None; // For `Top` only: clip, bottom or top.
    bool splash = false;                                   // For `Top` only: the item is a splash.

    static StackLayer ground() { return { Kind::Ground }; }
    static StackLayer top(content::StackOrder order, bool splash) { return { Kind::Top, order, splash }; }
    static StackLayer creature() { return { Kind::Creature }; }
    static StackLayer ordinary() { return { Kind::Ordinary }; }

    friend bool operator==(const StackLayer&, const StackLayer&) = default;
};

// A set of item ids kept as one bit per id, up to the largest id in it:
// placing a thing asks about its id up to three times, and each answer is
// one load instead of a hash lookup.
class ItemIdSet {
public:
    ItemIdSet() = default;
    ItemIdSet(std::initializer_list<uint16_t> ids);

    // Returns whether the id was not in the set before.
    bool insert(uint16_t id);
    bool contains(uint16_t id) const
    {
        const size_t word = id >> 6;
        return word < m_bits.size() && (m_bits[word] >> (id & 63) & 1) != 0;
    }
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    void clear();

    friend bool operator==(const ItemIdSet&, const ItemIdSet&);

private:
    std::vector<uint64_t> m_bits; // Bit (id % 64) of word (id / 64); no word past the largest id.
    size_t m_count = 0;           // Ids in the set.
};

// The stack order of item ids, kept as one byte per id up to the largest id
// in it, for the same reason. An id keeps the first order given for it.
class ItemOrderMap {
public:
    ItemOrderMap() = default;
    ItemOrderMap(std::initializer_list<std::pair<uint16_t, content::StackOrder>> orders);

    // Returns whether the id had no order before; a known id keeps its order.
    bool emplace(uint16_t id, content::StackOrder order);
    std::optional<content::StackOrder> order_of(uint16_t id) const
    {
        if (id >= m_orders.size() || m_orders[id] == 0)
            return std::nullopt;
        return content::StackOrder(m_orders[id] - 1);
    }
    bool contains(uint16_t id) const { return order_of(id).has_value(); }
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    void clear();

    friend bool operator==(const ItemOrderMap&, const ItemOrderMap&);

private:
    std::vector<uint8_t> m_orders; // The order's value plus one by id; 0 for an id without one.
    size_t m_count = 0;            // Ids with an order.
};

// The item classification the world model keeps, built once from the item
// appearances so that placing an item never reads the appearances.
struct StackLayerTables {
    ItemOrderMap stack_orders; // Items whose order is not none.
    ItemIdSet ground_items;    // Items whose appearance is ground.
    ItemIdSet splash_items;    // Items whose appearance is a splash.
};

// Ground wins over a stack order; a splash without a stack order is an
// ordinary item. Never answers `Creature`.
StackLayer stack_layer_of(const StackLayerTables&, uint16_t item_id);

// The layer of any thing: the item's layer, or `Creature`.
StackLayer stack_layer_of_thing(const StackLayerTables&, const Thing&);

// The number of things in the stack.
size_t stack_size(const Tile&);

// A tile with no ground and four empty lists.
bool tile_is_empty(const Tile&);

// A copy of the thing at `stack_position`, or `NoThing`.
Thing thing_at(const Tile&, size_t stack_position);

void insert_thing(Tile&, const Thing&, const StackLayer&);
void replace_thing(Tile&, size_t stack_position, const Thing&, const StackLayer&);
void remove_thing(Tile&, size_t stack_position);

// Takes the first creature with `id` out of the tile; absent (and the tile
// untouched) when it holds none.
std::optional<CreatureThing> remove_creature(Tile&, uint32_t id);

// Recomputes `stack`. Code that changes a tile's lists by hand (turning a
// creature in place, say) must call it afterwards.
void rebuild_tile_stack(Tile&);

// Tiles own everything in them, so copies are plain value copies; these
// exist for callers that want to say so.
inline Tile copy_tile(const Tile& tile) { return tile; }
inline Thing copy_thing(const Thing& thing) { return thing; }
inline void drop_tile(Tile& tile) { tile = Tile {}; }

} // namespace qm::state
