#include "client-state/tile_store.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace qm::state {

namespace {

// Lists longer than this give their room back when their tile is removed,
// so that one crowded square does not keep its memory for ever.
constexpr size_t kept_room = 16;

// Pooled blocks beyond this many are freed: the pool needs only the blocks
// of the area around the player, which walking keeps reusing.
constexpr size_t pooled_blocks = 512;

// Bits of one row of a block's presence mask, repeated over its eight rows.
constexpr uint64_t every_row = 0x0101010101010101ull;

template<typename List>
void empty_list(List& list)
{
    if (list.capacity() > kept_room)
        List().swap(list);
    else
        list.clear();
}

void empty_tile(Tile& tile)
{
    tile.ground.reset();
    empty_list(tile.top_items);
    empty_list(tile.creatures);
    empty_list(tile.ordinary_items);
    empty_list(tile.stack);
}

} // namespace

TileStore::TileStore(const TileStore& other)
{
    for (const auto& [position, tile] : other)
        (*this)[position] = tile;
}

TileStore& TileStore::operator=(const TileStore& other)
{
    if (this != &other) {
        clear();
        for (const auto& [position, tile] : other)
            (*this)[position] = tile;
    }
    return *this;
}

uint64_t TileStore::key_of(int16_t column, int16_t row, int8_t floor)
{
    // The top bit keeps every key apart from 0, the mark of a free entry.
    return uint64_t(uint16_t(column)) | uint64_t(uint16_t(row)) << 16 | uint64_t(uint8_t(floor)) << 32 | 1ull << 40;
}

uint64_t TileStore::key_of(const Position& position)
{
    return key_of(int16_t(position.x >> block_shift), int16_t(position.y >> block_shift), position.z);
}

size_t TileStore::slot_of(const Position& position)
{
    return size_t((position.y & (block_side - 1)) * block_side + (position.x & (block_side - 1)));
}

TileStore::Block* TileStore::find_block(uint64_t key) const
{
    if (m_table.empty())
        return nullptr;
    const size_t mask = m_table.size() - 1;
    for (size_t index = size_t(key * 0x9E3779B97F4A7C15ull >> 32) & mask;; index = (index + 1) & mask) {
        const TableEntry& entry = m_table[index];
        if (entry.key == key)
            return entry.block;
        if (entry.key == 0)
            return nullptr;
    }
}

void TileStore::grow_table()
{
    std::vector<TableEntry> old = std::move(m_table);
    m_table.assign(std::max<size_t>(16, old.size() * 2), TableEntry {});
    for (const TableEntry& entry : old)
        if (entry.key != 0)
            table_insert(entry.key, entry.block);
}

void TileStore::table_insert(uint64_t key, Block* block)
{
    // At most half full, so that probes stay short.
    if ((m_blocks.size() + 1) * 2 > m_table.size())
        grow_table();
    const size_t mask = m_table.size() - 1;
    size_t index = size_t(key * 0x9E3779B97F4A7C15ull >> 32) & mask;
    while (m_table[index].key != 0)
        index = (index + 1) & mask;
    m_table[index] = { key, block };
}

void TileStore::table_erase(uint64_t key)
{
    const size_t mask = m_table.size() - 1;
    size_t hole = size_t(key * 0x9E3779B97F4A7C15ull >> 32) & mask;
    while (m_table[hole].key != key) {
        if (m_table[hole].key == 0)
            return;
        hole = (hole + 1) & mask;
    }
    // Moves back the entries after the hole that their probe would no
    // longer reach, so that no lookup stops early at it.
    for (size_t next = (hole + 1) & mask; m_table[next].key != 0; next = (next + 1) & mask) {
        const size_t home = size_t(m_table[next].key * 0x9E3779B97F4A7C15ull >> 32) & mask;
        const bool reachable_past_hole = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (!reachable_past_hole) {
            m_table[hole] = m_table[next];
            hole = next;
        }
    }
    m_table[hole] = {};
}

TileStore::Block& TileStore::block_for(const Position& position)
{
    const uint64_t key = key_of(position);
    if (Block* found = find_block(key))
        return *found;
    std::unique_ptr<Block> block;
    if (!m_pool.empty()) {
        block = std::move(m_pool.back());
        m_pool.pop_back();
    } else {
        block = std::make_unique<Block>();
    }
    block->column = int16_t(position.x >> block_shift);
    block->row = int16_t(position.y >> block_shift);
    block->floor = position.z;
    block->present = 0;
    block->place = m_blocks.size();
    Block* made = block.get();
    table_insert(key, made);
    m_blocks.push_back(std::move(block));
    m_columns[made->column].push_back(made);
    m_rows[made->row].push_back(made);
    return *made;
}

TileStore::value_type* TileStore::take_tile()
{
    if (!m_spare.empty()) {
        value_type* tile = m_spare.back();
        m_spare.pop_back();
        return tile;
    }
    if (m_chunk_used == chunk_tiles) {
        m_chunks.push_back(std::make_unique<Chunk>());
        m_chunk_used = 0;
    }
    return &m_chunks.back()->tiles[m_chunk_used++];
}

Tile& TileStore::store_slot(Block& block, const Position& position)
{
    const size_t slot = slot_of(position);
    value_type*& entry = block.slots[slot];
    if ((block.present >> slot & 1) == 0) {
        if (entry == nullptr)
            entry = take_tile();
        // The emptied tile may belong to another square (of the block's
        // earlier use, or a spare one): it keeps its room under the new
        // position.
        if (entry->first != position) {
            Tile room = std::move(entry->second);
            std::destroy_at(entry);
            std::construct_at(entry, position, std::move(room));
        }
        block.present |= uint64_t(1) << slot;
        ++m_size;
    }
    return entry->second;
}

bool TileStore::remove_squares(Block& block, uint64_t mask)
{
    mask &= block.present;
    for (uint64_t rest = mask; rest != 0; rest &= rest - 1)
        empty_tile(block.slots[size_t(std::countr_zero(rest))]->second);
    block.present &= ~mask;
    m_size -= size_t(std::popcount(mask));
    if (block.present != 0)
        return false;
    free_block(block);
    return true;
}

void TileStore::free_block(Block& block)
{
    table_erase(key_of(block.column, block.row, block.floor));
    for (auto [index, key] : { std::pair { &m_columns, block.column }, std::pair { &m_rows, block.row } }) {
        const auto line = index->find(key);
        if (line == index->end())
            continue;
        std::vector<Block*>& blocks = line->second;
        const auto where = std::find(blocks.begin(), blocks.end(), &block);
        if (where != blocks.end()) {
            *where = blocks.back();
            blocks.pop_back();
        }
        if (blocks.empty())
            index->erase(line);
    }
    // The last block in use takes the freed one's place.
    const size_t place = block.place;
    std::unique_ptr<Block> freed = std::move(m_blocks[place]);
    if (place + 1 != m_blocks.size()) {
        m_blocks[place] = std::move(m_blocks.back());
        m_blocks[place]->place = place;
    }
    m_blocks.pop_back();
    if (m_pool.size() < pooled_blocks) {
        m_pool.push_back(std::move(freed));
        return;
    }
    // A block past the pool's room goes; its tiles give back their lists'
    // room and wait for the next squares stored.
    for (value_type* tile : freed->slots) {
        if (tile != nullptr) {
            tile->second = Tile {};
            m_spare.push_back(tile);
        }
    }
}

const Tile* TileStore::find_tile(const Position& position) const
{
    const Block* block = find_block(key_of(position));
    if (block == nullptr)
        return nullptr;
    const size_t slot = slot_of(position);
    return (block->present >> slot & 1) != 0 ? &block->slots[slot]->second : nullptr;
}

Tile* TileStore::find_tile(const Position& position)
{
    return const_cast<Tile*>(std::as_const(*this).find_tile(position));
}

void TileStore::find_southward(const Position& first, std::span<const Tile*> out) const
{
    std::fill(out.begin(), out.end(), nullptr);
    const size_t column = size_t(first.x & (block_side - 1));
    const int16_t block_column = int16_t(first.x >> block_shift);
    for (size_t done = 0; done < out.size();) {
        const int y = int(first.y) + int(done);
        if (y > std::numeric_limits<int16_t>::max())
            return;
        const size_t row = size_t(y & (block_side - 1));
        const size_t run = std::min(out.size() - done, size_t(block_side) - row);
        if (const Block* block = find_block(key_of(block_column, int16_t(y >> block_shift), first.z))) {
            for (size_t step = 0; step < run; ++step) {
                const size_t slot = (row + step) * size_t(block_side) + column;
                if ((block->present >> slot & 1) != 0)
                    out[done + step] = &block->slots[slot]->second;
            }
        }
        done += run;
    }
}

TileStore::iterator TileStore::find(const Position& position)
{
    const Block* block = find_block(key_of(position));
    const size_t slot = slot_of(position);
    if (block == nullptr || (block->present >> slot & 1) == 0)
        return end();
    return { &m_blocks, block->place, slot };
}

TileStore::const_iterator TileStore::find(const Position& position) const
{
    return const_cast<TileStore&>(*this).find(position);
}

Tile& TileStore::at(const Position& position)
{
    if (Tile* tile = find_tile(position))
        return *tile;
    throw std::out_of_range("no tile at this position");
}

const Tile& TileStore::at(const Position& position) const
{
    return const_cast<TileStore&>(*this).at(position);
}

Tile& TileStore::operator[](const Position& position)
{
    return store_slot(block_for(position), position);
}

void TileStore::tiles_at(std::span<const Position> positions, std::span<Tile*> tiles)
{
    // The blocks and their slots are few and stay in the cache; the tiles
    // they point at are many and were mostly last touched long ago. The
    // first pass finds each square's block and gives its slot a tile, but
    // reads no tile; the second stores them. Blocks stay put while in use,
    // and nothing between the passes frees one.
    std::array<Block*, 64> blocks;
    for (size_t done = 0; done < positions.size(); done += blocks.size()) {
        const size_t count = std::min(blocks.size(), positions.size() - done);
        for (size_t i = 0; i < count; ++i) {
            Block& block = block_for(positions[done + i]);
            value_type*& entry = block.slots[slot_of(positions[done + i])];
            if (entry == nullptr)
                entry = take_tile();
            __builtin_prefetch(entry, 1);
            __builtin_prefetch(reinterpret_cast<const char*>(entry) + 64, 1);
            blocks[i] = &block;
        }
        for (size_t i = 0; i < count; ++i)
            tiles[done + i] = &store_slot(*blocks[i], positions[done + i]);
    }
}

std::pair<TileStore::iterator, bool> TileStore::insert_or_assign(const Position& position, Tile tile)
{
    Block& block = block_for(position);
    const size_t slot = slot_of(position);
    const bool inserted = (block.present >> slot & 1) == 0;
    store_slot(block, position) = std::move(tile);
    return { iterator { &m_blocks, block.place, slot }, inserted };
}

size_t TileStore::erase(const Position& position)
{
    Block* block = find_block(key_of(position));
    const uint64_t bit = uint64_t(1) << slot_of(position);
    if (block == nullptr || (block->present & bit) == 0)
        return 0;
    remove_squares(*block, bit);
    return 1;
}

TileStore::iterator TileStore::erase(const_iterator where)
{
    const size_t place = where.m_block;
    const size_t slot = where.m_slot;
    // A freed block's place goes to another block in use, not yet visited.
    if (remove_squares(*m_blocks[place], uint64_t(1) << slot))
        return { &m_blocks, place, 0 };
    return { &m_blocks, place, slot + 1 };
}

void TileStore::clear()
{
    while (!m_blocks.empty())
        remove_squares(*m_blocks.back(), m_blocks.back()->present);
}

void TileStore::forget_beyond(const Position& centre, int distance)
{
    const int west = int(centre.x) - distance, east = int(centre.x) + distance;
    const int north = int(centre.y) - distance, south = int(centre.y) + distance;

    // Applies `mask_of` to every block of a line; a line wholly outside is
    // dropped whole. The blocks are listed first: freeing changes the line.
    const auto cut_line = [this](std::vector<Block*>& line, uint64_t mask) {
        m_scratch.assign(line.begin(), line.end());
        for (Block* block : m_scratch)
            remove_squares(*block, mask == ~uint64_t(0) ? block->present : mask);
    };

    // Block columns west of the kept square, then the one it cuts.
    while (!m_columns.empty()) {
        const auto line = m_columns.begin();
        const int first = int(line->first) * block_side;
        if (first >= west)
            break;
        const int outside = west - first; // Local columns to drop, from the west.
        cut_line(line->second, outside >= block_side ? ~uint64_t(0) : ((uint64_t(1) << outside) - 1) * every_row);
        if (outside < block_side)
            break;
    }
    while (!m_columns.empty()) {
        const auto line = std::prev(m_columns.end());
        const int first = int(line->first) * block_side;
        const int kept = east - first + 1; // Local columns to keep, from the west.
        if (kept >= block_side)
            break;
        cut_line(line->second, kept <= 0 ? ~uint64_t(0) : (0xFFull & ~((uint64_t(1) << kept) - 1)) * every_row);
        if (kept > 0)
            break;
    }
    while (!m_rows.empty()) {
        const auto line = m_rows.begin();
        const int first = int(line->first) * block_side;
        if (first >= north)
            break;
        const int outside = north - first; // Local rows to drop, from the north.
        cut_line(line->second, outside >= block_side ? ~uint64_t(0) : (uint64_t(1) << (outside * block_side)) - 1);
        if (outside < block_side)
            break;
    }
    while (!m_rows.empty()) {
        const auto line = std::prev(m_rows.end());
        const int first = int(line->first) * block_side;
        const int kept = south - first + 1; // Local rows to keep, from the north.
        if (kept >= block_side)
            break;
        cut_line(line->second, kept <= 0 ? ~uint64_t(0) : ~((uint64_t(1) << (kept * block_side)) - 1));
        if (kept > 0)
            break;
    }
}

bool operator==(const TileStore& a, const TileStore& b)
{
    if (a.size() != b.size())
        return false;
    for (const auto& [position, tile] : a) {
        const Tile* other = b.find_tile(position);
        if (other == nullptr || !(*other == tile))
            return false;
    }
    return true;
}

} // namespace qm::state
