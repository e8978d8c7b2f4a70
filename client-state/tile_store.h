#pragma once
// The world model's known squares: a tile by position, and the rule that
// forgets the squares too far from the player.
//
// `TileStore` looks up, walks and changes tiles as a hash map of positions
// does (the same member names, so readers treat it as one). Beside the map
// it keeps every stored position in a list of its column (its x) and one of
// its row (its y), in ordered indexes, so that `forget_beyond` finds the
// columns and rows outside the kept square from the ends of those indexes
// and visits only the tiles it drops: walking one step costs the row or
// column left behind, not a pass over every stored tile.
//
// Rules: the lists may hold positions removed since (and a position removed
// and stored again twice); a list is compacted once it holds more than
// twice its live positions, so their size stays bounded by the tiles
// stored. Only this type changes the map, so the indexes never miss a tile.

#include "client-state/map.h"
#include "types/position.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qm::state {

class TileStore {
public:
    using Map = std::unordered_map<Position, Tile>;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;
    using value_type = Map::value_type;

    iterator begin() { return m_tiles.begin(); }
    iterator end() { return m_tiles.end(); }
    const_iterator begin() const { return m_tiles.begin(); }
    const_iterator end() const { return m_tiles.end(); }
    size_t size() const { return m_tiles.size(); }
    bool empty() const { return m_tiles.empty(); }

    iterator find(const Position& position) { return m_tiles.find(position); }
    const_iterator find(const Position& position) const { return m_tiles.find(position); }
    bool contains(const Position& position) const { return m_tiles.contains(position); }
    size_t count(const Position& position) const { return m_tiles.count(position); }
    Tile& at(const Position& position) { return m_tiles.at(position); }
    const Tile& at(const Position& position) const { return m_tiles.at(position); }

    // The tile at the position, made empty when there was none.
    Tile& operator[](const Position& position);
    std::pair<iterator, bool> insert_or_assign(const Position& position, Tile tile);
    // Returns the number of tiles removed, 0 or 1.
    size_t erase(const Position& position);
    iterator erase(const_iterator where);
    void clear();

    // Forgets every tile farther than `distance` from `centre` in x or in y.
    void forget_beyond(const Position& centre, int distance);

    friend bool operator==(const TileStore& a, const TileStore& b) { return a.m_tiles == b.m_tiles; }

private:
    // The positions stored with one x (a column) or one y (a row).
    struct Line {
        std::vector<Position> positions; // Every position stored on the line, perhaps some removed since.
        size_t live = 0;                 // How many of them are stored now.
    };
    using Index = std::map<int16_t, Line>;

    void index_new(const Position& position);
    void unindex(const Position& position);
    // Drops the tiles of the line at `where` and the line itself; `across`
    // is the other index, whose lines lose the dropped tiles.
    void drop_line(Index& index, Index::iterator where, Index& across, int16_t Position::*across_key);
    void release(Index& index, int16_t key);

    Map m_tiles;     // The tiles.
    Index m_columns; // By x.
    Index m_rows;    // By y.
};

} // namespace qm::state
