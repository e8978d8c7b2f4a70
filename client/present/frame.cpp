/*
 * Compares two frames part by part, the plain numbers before the draw lists, stopping at the first
 * difference.
 */
#include "client/present/frame.h"

namespace qm::client {

bool same_frame(const Frame& a, const Frame& b)
{
    return a.width == b.width && a.height == b.height && a.scale == b.scale && a.offset_x == b.offset_x
        && a.offset_y == b.offset_y && a.list.size == b.list.size && a.list == b.list;
}

} // namespace qm::client
