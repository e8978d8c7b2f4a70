#include "client-state/tile_store.h"

#include <algorithm>
#include <iterator>
#include <tuple>

namespace qm::state {

Tile& TileStore::operator[](const Position& position)
{
    const auto [where, inserted] = m_tiles.try_emplace(position);
    if (inserted)
        index_new(position);
    return where->second;
}

std::pair<TileStore::iterator, bool> TileStore::insert_or_assign(const Position& position, Tile tile)
{
    auto result = m_tiles.insert_or_assign(position, std::move(tile));
    if (result.second)
        index_new(position);
    return result;
}

size_t TileStore::erase(const Position& position)
{
    if (m_tiles.erase(position) == 0)
        return 0;
    unindex(position);
    return 1;
}

TileStore::iterator TileStore::erase(const_iterator where)
{
    const Position position = where->first;
    const iterator next = m_tiles.erase(where);
    unindex(position);
    return next;
}

void TileStore::clear()
{
    m_tiles.clear();
    m_columns.clear();
    m_rows.clear();
}

void TileStore::forget_beyond(const Position& centre, int distance)
{
    const int west = int(centre.x) - distance, east = int(centre.x) + distance;
    const int north = int(centre.y) - distance, south = int(centre.y) + distance;
    while (!m_columns.empty() && m_columns.begin()->first < west)
        drop_line(m_columns, m_columns.begin(), m_rows, &Position::y);
    while (!m_columns.empty() && std::prev(m_columns.end())->first > east)
        drop_line(m_columns, std::prev(m_columns.end()), m_rows, &Position::y);
    while (!m_rows.empty() && m_rows.begin()->first < north)
        drop_line(m_rows, m_rows.begin(), m_columns, &Position::x);
    while (!m_rows.empty() && std::prev(m_rows.end())->first > south)
        drop_line(m_rows, std::prev(m_rows.end()), m_columns, &Position::x);
}

void TileStore::index_new(const Position& position)
{
    for (auto [index, key] : { std::pair { &m_columns, position.x }, std::pair { &m_rows, position.y } }) {
        Line& line = (*index)[key];
        line.positions.push_back(position);
        ++line.live;
    }
}

void TileStore::unindex(const Position& position)
{
    release(m_columns, position.x);
    release(m_rows, position.y);
}

void TileStore::release(Index& index, int16_t key)
{
    const auto where = index.find(key);
    if (where == index.end())
        return;
    Line& line = where->second;
    if (--line.live == 0) {
        index.erase(where);
        return;
    }
    // Removed positions stay listed until they outnumber the live ones;
    // then the list keeps only what is stored, once each.
    if (line.positions.size() > 2 * line.live + 8) {
        std::erase_if(line.positions, [this](const Position& position) { return !m_tiles.contains(position); });
        std::sort(line.positions.begin(), line.positions.end(), [](const Position& a, const Position& b) {
            return std::tuple(a.x, a.y, a.z) < std::tuple(b.x, b.y, b.z);
        });
        line.positions.erase(std::unique(line.positions.begin(), line.positions.end()), line.positions.end());
    }
}

void TileStore::drop_line(Index& index, Index::iterator where, Index& across, int16_t Position::*across_key)
{
    for (const Position& position : where->second.positions) {
        if (m_tiles.erase(position) != 0)
            release(across, position.*across_key);
    }
    index.erase(where);
}

} // namespace qm::state
