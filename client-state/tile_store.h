#pragma once
// The world model's known squares: a tile by position, and the rule that
// forgets the squares too far from the player.
//
// `TileStore` looks up, walks and changes tiles as a hash map of positions
// does (the same member names, so readers treat it as one), but keeps them
// in blocks of 8 x 8 squares of one floor. A map slice, a full description
// and the view's grid touch squares side by side, so one block lookup serves
// up to eight of them (`find_southward`); a tile is found by a small flat
// table of blocks and the square's index in its block, with no hashing of
// the square itself. A block holds pointers to its squares' tiles, which
// live in chunks handed out in the order squares are first stored, so the
// tiles of a description lie side by side and the squares of a block that
// were never stored cost a pointer each.
//
// A square that is removed keeps its emptied tile, lists and all, in its
// block, and a block left without tiles goes back to a pool with its tiles:
// storing a tile again where one was (or in a recycled block) reuses their
// room, so walking about allocates nothing once the pool holds the blocks of
// the area around the player. A tile whose lists grew unusually long gives
// its room back when it is removed.
//
// `forget_beyond` finds the blocks outside the kept square from the ends of
// two ordered indexes of the blocks (by block column and by block row), and
// visits only the blocks it drops or cuts: walking one step costs the blocks
// along the edge left behind, not a pass over every stored tile.
//
// Rules: tiles stay where they are until they are removed (a reference or
// pointer to one stays good while other tiles come and go, as with a node-
// based map); iterators stay good until the next change. Only this type
// changes the blocks, so the indexes never miss a tile. Iteration order is
// unspecified.

#include "client-state/map.h"
#include "types/position.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qm::state {

class TileStore {
public:
    using value_type = std::pair<const Position, Tile>;

private:
    static constexpr int block_shift = 3;
    static constexpr int block_side = 1 << block_shift; // Squares along a block's edge.
    static constexpr int block_squares = block_side * block_side;

    struct Block {
        int16_t column = 0;   // x >> block_shift of its squares.
        int16_t row = 0;      // y >> block_shift of its squares.
        int8_t floor = 0;     // z of its squares.
        size_t place = 0;     // Its index in `m_blocks` while in use.
        uint64_t present = 0; // Bit (local y * 8 + local x) set for every stored square.
        // A slot points at its square's position and tile once the square
        // was stored; a slot whose bit is clear points at an emptied tile
        // (perhaps of another square, when the block was recycled) kept for
        // its room, or at nothing.
        std::array<value_type*, block_squares> slots {};
    };

    // Tiles live in chunks, handed out in the order squares are first
    // stored: the squares of a description lie side by side in memory, and
    // the room of a block's squares that were never stored costs a pointer
    // each instead of a tile.
    static constexpr size_t chunk_tiles = 128;
    struct Chunk {
        std::array<value_type, chunk_tiles> tiles;
    };

    template<bool Constant>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TileStore::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Constant, const value_type&, value_type&>;
        using pointer = std::conditional_t<Constant, const value_type*, value_type*>;

        Iterator() = default;
        // A mutable iterator converts to a constant one.
        template<bool Other>
            requires(Constant || !Other)
        Iterator(const Iterator<Other>& other) : m_blocks(other.m_blocks), m_block(other.m_block), m_slot(other.m_slot)
        {
        }

        reference operator*() const { return *(*m_blocks)[m_block]->slots[m_slot]; }
        pointer operator->() const { return &**this; }
        Iterator& operator++()
        {
            ++m_slot;
            settle();
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b)
        {
            return a.m_block == b.m_block && a.m_slot == b.m_slot;
        }

    private:
        friend class TileStore;
        template<bool>
        friend class Iterator;

        Iterator(const std::vector<std::unique_ptr<Block>>* blocks, size_t block, size_t slot) : m_blocks(blocks), m_block(block), m_slot(slot)
        {
            settle();
        }
        // Moves on to the first stored square at or after the current slot.
        void settle()
        {
            for (; m_block < m_blocks->size(); ++m_block, m_slot = 0) {
                const uint64_t rest = m_slot >= size_t(block_squares) ? 0 : (*m_blocks)[m_block]->present >> m_slot << m_slot;
                if (rest != 0) {
                    m_slot = size_t(std::countr_zero(rest));
                    return;
                }
            }
            m_slot = 0;
        }

        const std::vector<std::unique_ptr<Block>>* m_blocks = nullptr; // The store's blocks in use.
        size_t m_block = 0;                            // Index into them; their count at the end.
        size_t m_slot = 0;                             // The square in the block.
    };

public:
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    TileStore() = default;
    TileStore(const TileStore&);
    TileStore& operator=(const TileStore&);
    TileStore(TileStore&&) noexcept = default;
    TileStore& operator=(TileStore&&) noexcept = default;
    ~TileStore() = default;

    iterator begin() { return { &m_blocks, 0, 0 }; }
    iterator end() { return { &m_blocks, m_blocks.size(), 0 }; }
    const_iterator begin() const { return { &m_blocks, 0, 0 }; }
    const_iterator end() const { return { &m_blocks, m_blocks.size(), 0 }; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    iterator find(const Position& position);
    const_iterator find(const Position& position) const;
    bool contains(const Position& position) const { return find_tile(position) != nullptr; }
    size_t count(const Position& position) const { return contains(position) ? 1 : 0; }
    // Throws std::out_of_range when the square holds no tile.
    Tile& at(const Position& position);
    const Tile& at(const Position& position) const;

    // The tile at the position, null when there is none.
    const Tile* find_tile(const Position& position) const;
    Tile* find_tile(const Position& position);
    // The tiles of `out.size()` squares from `first` southwards (growing y,
    // same x and floor), null where there is none; stops at the edge of the
    // coordinates, leaving the rest of `out` null. One block lookup serves
    // up to eight squares.
    void find_southward(const Position& first, std::span<const Tile*> out) const;
    // Calls `visit` with the position and tile of every stored square of
    // one floor from `west` to `east` and `north` to `south` (all included;
    // bounds past the ends of the coordinates are cut there): block by
    // block, north to south and west to east, and in a block row by row, so
    // that the squares of one row or one column come in the order of their
    // coordinates. One block lookup serves up to 64 squares and the squares
    // never stored cost nothing, where a lookup per square costs the lookup.
    template<typename Visit>
    void for_each_in_area(int8_t floor, int32_t west, int32_t north, int32_t east, int32_t south, Visit&& visit) const;

    // The tile at the position, made empty when there was none.
    Tile& operator[](const Position& position);
    // What `operator[]` gives for each of `positions`, in order, into
    // `tiles` (as long): the squares' tiles are found or made first and
    // their memory asked for, before any is read, so that the loads of
    // squares stored long ago overlap instead of waiting one after another.
    void tiles_at(std::span<const Position> positions, std::span<Tile*> tiles);
    std::pair<iterator, bool> insert_or_assign(const Position& position, Tile tile);
    // Returns the number of tiles removed, 0 or 1.
    size_t erase(const Position& position);
    iterator erase(const_iterator where);
    void clear();

    // Forgets every tile farther than `distance` from `centre` in x or in y.
    void forget_beyond(const Position& centre, int distance);

    friend bool operator==(const TileStore& a, const TileStore& b);

private:
    // The flat table of blocks in use, keyed by their packed block position.
    struct TableEntry {
        uint64_t key = 0; // 0 marks a free entry.
        Block* block = nullptr;
    };
    // The blocks of one block column or row.
    using Index = std::map<int16_t, std::vector<Block*>>;

    static uint64_t key_of(int16_t column, int16_t row, int8_t floor);
    static uint64_t key_of(const Position& position);
    static size_t slot_of(const Position& position);

    Block* find_block(uint64_t key) const;
    Block& block_for(const Position& position);
    // Marks the square stored and returns its tile, emptied if it was not.
    Tile& store_slot(Block& block, const Position& position);
    // Empties the stored squares of `mask` and clears their bits; frees the
    // block (and returns true) when they were its last tiles.
    bool remove_squares(Block& block, uint64_t mask);
    // Takes a block out of use: out of the table and the indexes, into the
    // pool, or its tiles to the spare ones when the pool is full.
    void free_block(Block& block);
    // A tile for a square never stored in its slot: a spare one, or the
    // next of the last chunk.
    value_type* take_tile();
    void table_insert(uint64_t key, Block* block);
    void table_erase(uint64_t key);
    void grow_table();

    std::vector<std::unique_ptr<Block>> m_blocks; // Blocks in use, in no order.
    std::vector<std::unique_ptr<Block>> m_pool;   // Blocks not in use, their tiles emptied.
    std::vector<std::unique_ptr<Chunk>> m_chunks; // Where every tile lives; they never move.
    size_t m_chunk_used = chunk_tiles;            // Tiles handed out of the last chunk.
    std::vector<value_type*> m_spare;             // Tiles of no slot, emptied, handed out first.
    std::vector<Block*> m_scratch;                // The blocks of a line being forgotten.
    std::vector<TableEntry> m_table;              // Open addressing, linear probing; a power of two long.
    size_t m_size = 0;                            // Stored tiles.
    Index m_columns;                              // Blocks in use by column.
    Index m_rows;                                 // Blocks in use by row.
};

template<typename Visit>
void TileStore::for_each_in_area(
    int8_t floor, int32_t west, int32_t north, int32_t east, int32_t south, Visit&& visit) const
{
    west = std::max<int32_t>(west, INT16_MIN);
    north = std::max<int32_t>(north, INT16_MIN);
    east = std::min<int32_t>(east, INT16_MAX);
    south = std::min<int32_t>(south, INT16_MAX);
    for (int32_t row = north >> block_shift; row <= south >> block_shift; ++row) {
        // The block's rows in the area, as the bits of their squares.
        const int32_t top = std::max(north, row << block_shift) - (row << block_shift);
        const int32_t bottom = std::min(south, (row << block_shift) + block_side - 1) - (row << block_shift);
        const uint64_t rows = ~uint64_t(0) >> (block_side * (block_side - 1 - (bottom - top))) << (block_side * top);
        for (int32_t column = west >> block_shift; column <= east >> block_shift; ++column) {
            const Block* block = find_block(key_of(int16_t(column), int16_t(row), floor));
            if (block == nullptr)
                continue;
            const int32_t left = std::max(west, column << block_shift) - (column << block_shift);
            const int32_t right = std::min(east, (column << block_shift) + block_side - 1) - (column << block_shift);
            const uint64_t columns = uint64_t(0xff >> (block_side - 1 - (right - left)) << left) * 0x0101010101010101ull;
            for (uint64_t squares = block->present & rows & columns; squares != 0; squares &= squares - 1) {
                const value_type& square = *block->slots[size_t(std::countr_zero(squares))];
                visit(square.first, square.second);
            }
        }
    }
}

} // namespace qm::state
