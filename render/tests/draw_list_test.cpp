/*
 * Draws one fixed frame through a painter into a DrawList, then compares lists built again or
 * changed in one place, to pin down that equality follows contents and not pointers. A last test
 * empties a filled list with reset_draw_list and checks what survives.
 */
#include "render/draw_list.h"

#include "render/painter.h"
#include "render/tests/synthetic.h"

#include <gtest/gtest.h>

using namespace qm::render;
using namespace qm::render::testing;

namespace {

// A frame of every kind, built the same way each time.
DrawList sample_frame(const Font& font, const SharedPicture& picture, Color light)
{
    DrawList list = make_draw_list({ 640, 480 });
    Painter painter = make_painter(list, nullptr);
    push_fill(painter, { 0, 0, 640, 480 }, { 10, 20, 30 });
    push_dim(painter, { 5, 5, 20, 20 }, 128);
    push_skin_piece_tiled(painter, 12, 0, 0, 100, 20, 0, 0);
    push_text(painter, font, "Hi", 3, 4, { 255, 255, 255 }, TextAlign::Left);
    push_image(painter, picture, 100, 100);
    // Map { true } and Map { false } bracket what is drawn between them, here the sprite, the
    // outfit and the darkness, so the two must stay paired and in this order.
    push_command(painter, command::Map { true });
    push_sprite(painter, 3, 0, 0);
    push_outfit(painter, 4, { 1, 2, 3, 4 }, 5, 32, 0);
    push_darkness(painter, uniform_light(light), 8, 0);
    push_command(painter, command::Map { false });
    push_put_map(painter, { 0, 0, 480, 352 }, false);
    return list;
}

} // namespace

TEST(DrawList, EqualWhenBuiltFromTheSameState)
{
    const Font font = test_font();
    const auto picture = std::make_shared<const qm::content::Picture>(blank_picture(4, 4));
    const auto same_pixels = std::make_shared<const qm::content::Picture>(blank_picture(4, 4));
    const DrawList a = sample_frame(font, picture, { 100, 100, 100 });
    EXPECT_EQ(a, sample_frame(font, picture, { 100, 100, 100 }));
    EXPECT_EQ(a, sample_frame(font, same_pixels, { 100, 100, 100 })); // Pictures compare by contents.
    EXPECT_NE(a, sample_frame(font, picture, { 100, 101, 100 }));   // Light grids compare by contents.

    auto other_pixels = blank_picture(4, 4);
    // At four bytes a pixel, byte 5 belongs to the second pixel, so one changed channel of one
    // pixel must be enough to make the frames differ.
    other_pixels.pixels[5] = 1;
    EXPECT_NE(a, sample_frame(font, std::make_shared<const qm::content::Picture>(other_pixels), { 100, 100, 100 }));

    DrawList other_clip = a;
    other_clip.commands[3].clip.w -= 1;
    EXPECT_NE(a, other_clip);

    DrawList no_mask = a;
    // Clearing the mask changes the list only if push_outfit stored one, so this also shows that
    // the sample frame's outfit carries a mask.
    for (DrawCommand& entry : no_mask.commands)
        if (auto* outfit = std::get_if<command::Outfit>(&entry.kind))
            outfit->mask.reset();
    EXPECT_NE(a, no_mask);
}

TEST(DrawList, ResetKeepsCapacity)
{
    const Font font = test_font();
    DrawList list = sample_frame(font, std::make_shared<const qm::content::Picture>(blank_picture(1, 1)), {});
    // Read before the reset, as the list is emptied in place and can then be refilled up to this
    // many commands without allocating.
    const size_t capacity = list.commands.capacity();
    reset_draw_list(list, { 10, 10 });
    EXPECT_TRUE(list.commands.empty());
    EXPECT_TRUE(list.text.empty());
    EXPECT_TRUE(list.pictures.empty());
    EXPECT_EQ(list.commands.capacity(), capacity);
    EXPECT_EQ(list.size, (Size { 10, 10 }));
}
