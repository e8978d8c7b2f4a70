/*
 * Files things into the four lists of a tile and finds them again by stack position. Callers first
 * turn an item id into a layer through the lookup tables, then pass that layer to the insert and
 * replace functions, which pick the list from it. Positional reads, replacements and removals
 * share one walk over the lists, and a change to a list ends by rebuilding the derived stack. The
 * two id tables are flat arrays indexed by id, so they grow to the largest id and compare by
 * content.
 */
#include "client-state/map.h"

#include <algorithm>

namespace qm::state {

namespace {

// What a stack position addresses, found by walking the four parts in order.
struct StackSlot {
    enum class Region : uint8_t { Ground, Top, Creature, Ordinary, Past } region = Region::Past;
    size_t index = 0; // Index into the region's list.
};

// Takes each part's length off the position until it falls inside one. With a ground, two top
// items, one creature and three ordinary items, position 3 becomes 2 after the ground and 0 after
// the top items, so it is creature 0; position 5 ends as ordinary item 1. A subtraction runs only
// once the position is known to be at least that length, so the unsigned value cannot wrap.
StackSlot locate(const Tile& tile, size_t position)
{
    if (tile.ground) {
        if (position == 0)
            return { StackSlot::Region::Ground, 0 };
        --position;
    }
    if (position < tile.top_items.size())
        return { StackSlot::Region::Top, position };
    position -= tile.top_items.size();
    if (position < tile.creatures.size())
        return { StackSlot::Region::Creature, position };
    position -= tile.creatures.size();
    if (position < tile.ordinary_items.size())
        return { StackSlot::Region::Ordinary, position };
    return {};
}

// Flat tables equal in content may differ in how far their storage reaches:
// whatever one holds past the other's end must be empty.
template<typename Value>
bool equal_up_to_empty_tail(const std::vector<Value>& a, const std::vector<Value>& b)
{
    const size_t common = std::min(a.size(), b.size());
    const auto empty = [](Value value) { return value == Value {}; };
    // {5} equals {5, 0} but not {5, 3}. At most one of the two tail checks has anything to look
    // at.
    return std::equal(a.begin(), a.begin() + ptrdiff_t(common), b.begin())
        && std::all_of(a.begin() + ptrdiff_t(common), a.end(), empty)
        && std::all_of(b.begin() + ptrdiff_t(common), b.end(), empty);
}

} // namespace

ItemIdSet::ItemIdSet(std::initializer_list<uint16_t> ids)
{
    for (const uint16_t id : ids)
        insert(id);
}

bool ItemIdSet::insert(uint16_t id)
{
    // Id 130 lands in word 2, bit 2, since 130 = 2 * 64 + 2. `contains` splits the id the same
    // way, so the two must change together.
    const size_t word = id >> 6;
    if (word >= m_bits.size())
        m_bits.resize(word + 1, 0);
    const uint64_t bit = uint64_t(1) << (id & 63);
    if ((m_bits[word] & bit) != 0)
        return false;
    m_bits[word] |= bit;
    ++m_count;
    return true;
}

void ItemIdSet::clear()
{
    m_bits.clear();
    m_count = 0;
}

bool operator==(const ItemIdSet& a, const ItemIdSet& b)
{
    // Comparing the counts first settles most unequal pairs without touching the storage.
    return a.m_count == b.m_count && equal_up_to_empty_tail(a.m_bits, b.m_bits);
}

ItemOrderMap::ItemOrderMap(std::initializer_list<std::pair<uint16_t, content::StackOrder>> orders)
{
    // An id listed twice keeps its first order, because `emplace` refuses the second.
    for (const auto& [id, order] : orders)
        emplace(id, order);
}

bool ItemOrderMap::emplace(uint16_t id, content::StackOrder order)
{
    if (id >= m_orders.size())
        m_orders.resize(size_t(id) + 1, 0);
    if (m_orders[id] != 0)
        return false;
    // Stored one higher so that 0 can mean "no order": an order of value 2 is kept as 3, and
    // `order_of` subtracts the one again.
    m_orders[id] = uint8_t(uint8_t(order) + 1);
    ++m_count;
    return true;
}

void ItemOrderMap::clear()
{
    m_orders.clear();
    m_count = 0;
}

bool operator==(const ItemOrderMap& a, const ItemOrderMap& b)
{
    return a.m_count == b.m_count && equal_up_to_empty_tail(a.m_orders, b.m_orders);
}

StackLayer stack_layer_of(const StackLayerTables& tables, uint16_t item_id)
{
    if (tables.ground_items.contains(item_id))
        return StackLayer::ground();
    if (const std::optional<content::StackOrder> order = tables.stack_orders.order_of(item_id))
        return StackLayer::top(*order, tables.splash_items.contains(item_id));
    return StackLayer::ordinary();
}

StackLayer stack_layer_of_thing(const StackLayerTables& tables, const Thing& thing)
{
    if (const auto* item = std::get_if<ItemThing>(&thing))
        return stack_layer_of(tables, item->item_id);
    if (std::holds_alternative<CreatureThing>(thing))
        return StackLayer::creature();
    // An empty thing gets a layer too, but `insert_thing` and `replace_thing` ignore such a thing
    // before they look at the layer.
    return StackLayer::ordinary();
}

size_t stack_size(const Tile& tile)
{
    // Counts the four source lists, not `stack`, so the answer is right even before a rebuild.
    return (tile.ground ? 1 : 0) + tile.top_items.size() + tile.creatures.size() + tile.ordinary_items.size();
}

bool tile_is_empty(const Tile& tile)
{
    return stack_size(tile) == 0;
}

Thing thing_at(const Tile& tile, size_t stack_position)
{
    // Reads the source lists, so it does not depend on `stack` being up to date.
    const StackSlot slot = locate(tile, stack_position);
    switch (slot.region) {
    case StackSlot::Region::Ground:
        return *tile.ground;
    case StackSlot::Region::Top:
        return ItemThing { tile.top_items[slot.index].item_id, tile.top_items[slot.index].data };
    case StackSlot::Region::Creature:
        return tile.creatures[slot.index];
    case StackSlot::Region::Ordinary:
        return ItemThing { tile.ordinary_items[slot.index].item_id, tile.ordinary_items[slot.index].data };
    case StackSlot::Region::Past:
        break;
    }
    return NoThing {};
}

void insert_thing(Tile& tile, const Thing& thing, const StackLayer& layer)
{
    // The layer is not consulted for a creature: it goes first among the creatures whatever the
    // caller passed.
    if (const auto* creature = std::get_if<CreatureThing>(&thing)) {
        tile.creatures.insert(tile.creatures.begin(), *creature);
    } else if (const auto* item = std::get_if<ItemThing>(&thing)) {
        switch (layer.kind) {
        case StackLayer::Kind::Ground:
            // A tile has one ground, so an earlier one is overwritten.
            tile.ground = *item;
            break;
        case StackLayer::Kind::Top: {
            // Only one splash lies on a square: a new one takes the old one's place.
            if (layer.splash) {
                // The new splash takes the old one's index, so the positions of other things do
                // not move. With no splash present, it is placed by order like any top item.
                const auto splash = std::find_if(tile.top_items.begin(), tile.top_items.end(),
                    [](const TopItem& top) { return top.splash; });
                if (splash != tile.top_items.end()) {
                    *splash = TopItem { item->item_id, item->data, layer.order, true };
                    break;
                }
            }
            // Goes behind items of the same order and before the first higher one: into orders 1,
            // 1, 2 a new 1 lands at index 2. This relies on the list being sorted already.
            const auto after = std::find_if(tile.top_items.begin(), tile.top_items.end(),
                [&](const TopItem& top) { return top.order > layer.order; });
            tile.top_items.insert(after, TopItem { item->item_id, item->data, layer.order, layer.splash });
            break;
        }
        // An item passed with the creature layer still has to lie somewhere, so it joins the
        // ordinary items.
        case StackLayer::Kind::Creature:
        case StackLayer::Kind::Ordinary:
            tile.ordinary_items.insert(tile.ordinary_items.begin(), OrdinaryItem { item->item_id, item->data });
            break;
        }
    } else {
        return;
    }
    rebuild_tile_stack(tile);
}

// Swaps in place when the new thing is of the kind the slot holds, item for item or creature for
// creature, so its stack position stays the same.
void replace_thing(Tile& tile, size_t stack_position, const Thing& thing, const StackLayer& layer)
{
    const StackSlot slot = locate(tile, stack_position);
    const auto* item = std::get_if<ItemThing>(&thing);
    const auto* creature = std::get_if<CreatureThing>(&thing);
    // An empty replacement leaves the tile alone; it does not remove what is there.
    if (!item && !creature)
        return;

    switch (slot.region) {
    case StackSlot::Region::Ground:
        // The slot decides here, not the layer: an item put over the ground becomes the ground
        // whatever its own layer says.
        if (item) {
            tile.ground = *item;
            rebuild_tile_stack(tile);
            return;
        }
        break;
    case StackSlot::Region::Top:
        if (item) {
            TopItem& top = tile.top_items[slot.index];
            top.item_id = item->item_id;
            top.data = item->data;
            if (layer.kind == StackLayer::Kind::Top) {
                top.order = layer.order;
                top.splash = layer.splash;
            } else {
                // An item without a top layer keeps the slot's order but must lose the splash
                // mark, or the next splash would overwrite it.
                top.splash = false;
            }
            rebuild_tile_stack(tile);
            return;
        }
        break;
    case StackSlot::Region::Creature:
        if (creature) {
            tile.creatures[slot.index] = *creature;
            rebuild_tile_stack(tile);
            return;
        }
        break;
    case StackSlot::Region::Ordinary:
        if (item) {
            tile.ordinary_items[slot.index] = OrdinaryItem { item->item_id, item->data };
            rebuild_tile_stack(tile);
            return;
        }
        break;
    case StackSlot::Region::Past:
        insert_thing(tile, thing, layer);
        return;
    }
    // A thing of the other kind than the one it replaces goes where its own
    // layer puts it.
    remove_thing(tile, stack_position);
    // The position can change here. If a creature replaces the ground under two top items, the
    // ground goes and the creature lands at position 2.
    insert_thing(tile, thing, layer);
}

// Everything behind the removed thing moves down by one, so a caller that removes several by
// position should go from the highest down.
void remove_thing(Tile& tile, size_t stack_position)
{
    const StackSlot slot = locate(tile, stack_position);
    switch (slot.region) {
    case StackSlot::Region::Ground:
        tile.ground.reset();
        break;
    case StackSlot::Region::Top:
        tile.top_items.erase(tile.top_items.begin() + ptrdiff_t(slot.index));
        break;
    case StackSlot::Region::Creature:
        tile.creatures.erase(tile.creatures.begin() + ptrdiff_t(slot.index));
        break;
    case StackSlot::Region::Ordinary:
        tile.ordinary_items.erase(tile.ordinary_items.begin() + ptrdiff_t(slot.index));
        break;
    case StackSlot::Region::Past:
        return;
    }
    rebuild_tile_stack(tile);
}

std::optional<CreatureThing> remove_creature(Tile& tile, uint32_t id)
{
    const auto found = std::find_if(tile.creatures.begin(), tile.creatures.end(),
        [&](const CreatureThing& creature) { return creature.id == id; });
    if (found == tile.creatures.end())
        return std::nullopt;
    // Moved out before the erase, which invalidates the iterator.
    CreatureThing taken = std::move(*found);
    tile.creatures.erase(found);
    rebuild_tile_stack(tile);
    return taken;
}

// The order of the loops must match `locate`, so that `stack[i]` is the thing `thing_at` gives for
// `i`. References into `stack` do not survive this call.
void rebuild_tile_stack(Tile& tile)
{
    tile.stack.clear();
    tile.stack.reserve(stack_size(tile));
    if (tile.ground)
        tile.stack.emplace_back(*tile.ground);
    for (const TopItem& top : tile.top_items)
        tile.stack.emplace_back(ItemThing { top.item_id, top.data });
    for (const CreatureThing& creature : tile.creatures)
        tile.stack.emplace_back(creature);
    for (const OrdinaryItem& item : tile.ordinary_items)
        tile.stack.emplace_back(ItemThing { item.item_id, item.data });
}

} // namespace qm::state
