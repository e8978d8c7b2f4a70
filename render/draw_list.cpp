/*
 * Makes and empties a frame's draw list and compares two lists by what they draw, down to their
 * pictures' pixels.
 */
#include "render/draw_list.h"

#include <algorithm>

namespace qm::render {

DrawList make_draw_list(Size size)
{
    DrawList list;
    list.size = size;
    return list;
}

void reset_draw_list(DrawList& list, Size size)
{
    list.commands.clear();
    list.text.clear();
    list.pictures.clear();
    list.light_grids_used = 0;
    list.size = size;
}

bool pictures_equal(const SharedPicture& a, const SharedPicture& b)
{
    // Two nulls are equal here already, so past this test a single null means different pictures.
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return a->width == b->width && a->height == b->height && a->pixels == b->pixels;
}

bool operator==(const DrawList& a, const DrawList& b)
{
    return a.commands == b.commands && a.text == b.text
        && std::equal(a.pictures.begin(), a.pictures.end(), b.pictures.begin(), b.pictures.end(), pictures_equal);
}

} // namespace qm::render
