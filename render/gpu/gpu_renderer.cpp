/*
 * Turns a draw list into a finished window texture through OpenGL ES. Construction makes the
 * programs and the textures that do not depend on a frame; each frame then builds its instances
 * and steps, uploads what they need, and only afterwards replays the steps with FramePasses.
 * Because uploading and drawing are separate walks over the same step list, both must meet the
 * darkenings and put-maps in the same order to agree on their uniform slots. GpuRenderer holds all
 * the state shared between the two, and the size or capacity noted beside a GL object is set only
 * once the object exists, so a failed frame leads the next one to make it again.
 */
#include "render/gpu/gpu_renderer.h"

#include "render/gpu/gl_functions.h"
#include "render/gpu/shaders.h"
#include "types/panic.h"

#include <algorithm>
#include <bit>

namespace qm::render::gpu {

namespace {

// Must agree with sprite_place: 64 sprites of 32 pixels along each side, so 4096 to a layer.
// Sprite 4161 is 4096 + 64 + 1 and lands at x 32, y 32 of layer 1.
constexpr int32_t sprite_texture_size = 2048;
// Has to be at least map_width by map_height, since draw_darken copies and darkens that whole
// region of the map without cutting it to the texture.
constexpr int32_t map_texture_size = 512;

GLint uniform(const GlObject& program, const char* name)
{
    // GL answers -1 for a name that is not an active uniform, and the glUniform calls ignore
    // location -1, so a name that differs from the shader's sets nothing and raises no error.
    return glGetUniformLocation(program.name(), name);
}

// Points each program's samplers at their fixed units and its uniform
// blocks at their fixed bindings.
void bind_program_slots(const GpuRenderer& renderer)
{
    // glUniform1i writes to the program in use, so each program is made current before its
    // samplers are set. The values stay with the program, which is why doing this once at
    // construction is enough.
    glUseProgram(renderer.quad_program.name());
    glUniform1i(uniform(renderer.quad_program, "atlas"), unit_atlas);
    glUniform1i(uniform(renderer.quad_program, "sprites"), unit_sprites);
    glUniform1i(uniform(renderer.quad_program, "fonts"), unit_fonts);
    glUniform1i(uniform(renderer.quad_program, "image"), unit_image);
    glUseProgram(renderer.darken_program.name());
    glUniform1i(uniform(renderer.darken_program, "before"), unit_before);
    // Unlike glUniform1i, this call takes the program by name. Only the binding point is fixed
    // here; the buffer behind it is chosen for each draw with glBindBufferBase.
    glUniformBlockBinding(renderer.darken_program.name(),
        glGetUniformBlockIndex(renderer.darken_program.name(), "Light"), binding_light);
    glUseProgram(renderer.view_program.name());
    glUniform1i(uniform(renderer.view_program, "map"), unit_map);
    glUniform1i(uniform(renderer.view_program, "axes"), unit_axes);
    glUniformBlockBinding(renderer.view_program.name(), glGetUniformBlockIndex(renderer.view_program.name(), "View"),
        binding_view);
    glUseProgram(0);
}

// Stacks the font pictures in one texture, one below the other, and records each one's first row
// and cells per row in font_rows. The default font is number 0 and assets.fonts follow from 1, so
// at most four of those fit beside it.
[[nodiscard]] Status build_fonts(GpuRenderer& renderer, const Assets& assets)
{
    std::vector<const Font*> fonts { &assets.default_font };
    for (const Font& font : assets.fonts)
        fonts.push_back(&font);
    if (fonts.size() > renderer.font_rows.size())
        return fail("{} fonts, at most {}", fonts.size(), renderer.font_rows.size());
    int32_t width = 1;
    int32_t height = 0;
    for (const Font* font : fonts) {
        width = std::max(width, int32_t(font->picture.width));
        // A font without rows still takes one, so the texture is never empty. The loop below must
        // advance top by the same amount: heights 128, 0 and 64 give tops 0, 128 and 129 and a
        // total of 193.
        height += std::max(int32_t(font->picture.height), 1);
    }
    TRY_ASSIGN(renderer.fonts, make_texture(width, std::max(height, 1), TextureFormat::Rgba8, "fonts"));
    int32_t top = 0;
    for (size_t number = 0; number < fonts.size(); ++number) {
        const Font& font = *fonts[number];
        if (font.picture.width > 0 && font.picture.height > 0)
            upload_rgba(renderer.fonts, 0, top, int32_t(font.picture.width), int32_t(font.picture.height),
                font.picture.pixels.data());
        // Whole cells only: a picture 130 wide with cells of 8 has 16 columns, and the last 2
        // pixels belong to no cell. A zero cell width or a picture narrower than one cell ends up
        // as 1 column below, so the column count is never zero.
        const int32_t columns = font.cell_width > 0 ? int32_t(font.picture.width / font.cell_width) : 0;
        renderer.font_rows[number] = { top, std::max(1, columns) };
        top += std::max(int32_t(font.picture.height), 1);
    }
    return check_gl("uploading the fonts");
}

// The pixels a quad instance can write: its destination within its clip.
struct PixelBox {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
};

// Intersects x, y, w, h with x0, y0, x1, y1. For dst {10, 20, 32, 32} and clip {0, 0, 30, 40} the
// edges are 10, 20, 30 and 40, giving a 20 x 20 box at 10, 20. Where the two do not meet, right
// and bottom are held at left and top, so the size becomes 0 and not negative.
PixelBox instance_box(const Inst& inst)
{
    const int32_t left = std::max(inst.dst[0], inst.clip[0]);
    const int32_t top = std::max(inst.dst[1], inst.clip[1]);
    const int32_t right = std::max(left, std::min(inst.dst[0] + inst.dst[2], inst.clip[2]));
    const int32_t bottom = std::max(top, std::min(inst.dst[1] + inst.dst[3], inst.clip[3]));
    return { left, top, right - left, bottom - top };
}

// Runs one frame's steps; the textures and buffers are ready.
class FramePasses {
public:
    FramePasses(GpuRenderer& renderer, const DrawList& list)
        : m_renderer(renderer)
        , m_list(list)
        , m_frame(renderer.frame)
    {
    }

    void run()
    {
        // The vertex array carries the enabled attributes and their divisors from
        // gpu_renderer_new, and draw_quads sets its pointers into it, so it must stay bound for
        // the whole run.
        glBindVertexArray(m_renderer.vertex_array.name());
        // GL state outlives a frame and other users of the context may have changed it. A leftover
        // scissor or colour mask would also limit the clears in open, and blending or dithering
        // would alter the exact pixel values.
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DITHER);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Counts the slots used so far. upload_uniforms filled them by the same walk, so the
        // second darkening of the frame reads light_slots[1] and the second put-map view_slots[1].
        size_t lights = 0;
        size_t views = 0;
        for (const GpuStep& step : m_frame.steps) {
            if (const auto* quads = std::get_if<QuadsStep>(&step)) {
                open(quads->target);
                draw_quads(quads->first, quads->end, picture_texture(quads->picture));
            } else if (const auto* dim = std::get_if<CopyAndDimStep>(&step)) {
                const GlObject& copy = copy_of(dim->target);
                const PixelBox box = instance_box(m_frame.instances[dim->instance]);
                // The target must be open before the copy, because copy_region reads whatever
                // framebuffer is bound, and a target not yet used this frame has to be cleared
                // before its pixels are taken.
                open(dim->target);
                copy_region(copy, box.x, box.y, box.w, box.h);
                draw_quads(dim->instance, dim->instance + 1, copy.name());
            } else if (const auto* darken = std::get_if<DarkenStep>(&step)) {
                draw_darken(*darken, m_renderer.light_slots[lights++]);
            } else if (const auto* view = std::get_if<ViewMapStep>(&step)) {
                draw_view(*view, m_renderer.view_slots[views++]);
            }
        }
        open(GpuTarget::Window); // A frame that never drew into the window is black.
        glBindVertexArray(0);
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

private:
    // Binds the target for drawing; its first use in the frame clears it
    // to opaque black.
    void open(GpuTarget target)
    {
        const bool map = target == GpuTarget::Map;
        m_current_target = target;
        glBindFramebuffer(GL_FRAMEBUFFER, map ? m_renderer.map_framebuffer.name() : m_renderer.window_framebuffer.name());
        if (map)
            glViewport(0, 0, map_texture_size, map_texture_size);
        else
            glViewport(0, 0, m_frame.size.width, m_frame.size.height);
        // Refers to the flag of the chosen target, so map and window are each cleared once and
        // later calls only rebind. Without the clear, pixels of the previous frame would show
        // through, as both textures are kept between frames.
        bool& pending = map ? m_map_clear_pending : m_window_clear_pending;
        if (pending) {
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            pending = false;
        }
    }

    // Each target has one copy texture, shared by dimmings and darkenings, because GL leaves
    // sampling a texture undefined while it is being drawn into. The copy has its target's size,
    // so a region keeps its coordinates. Only the region copied by the current step is up to date.
    const GlObject& copy_of(GpuTarget target) const
    {
        return target == GpuTarget::Map ? m_renderer.undarkened : m_renderer.undimmed;
    }

    std::array<float, 2> target_size(GpuTarget target) const
    {
        if (target == GpuTarget::Map)
            return { float(map_texture_size), float(map_texture_size) };
        return { float(m_frame.size.width), float(m_frame.size.height) };
    }

    // Copies a region of the bound target into the same place of `copy`.
    void copy_region(const GlObject& copy, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        if (w <= 0 || h <= 0)
            return;
        // Uses the active texture unit and leaves it empty, so a caller must copy first and bind
        // the copy for sampling afterwards, as draw_darken and draw_quads do.
        glBindTexture(GL_TEXTURE_2D, copy.name());
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x, y, x, y, w, h);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    uint32_t picture_texture(uint32_t picture) const
    {
        if (picture == no_picture)
            return m_renderer.no_image.name();
        // Relies on prepare_pictures having run for this same list: it caches the picture of every
        // quads step and marks it as used in this frame, so none of them has been dropped. For a
        // picture not in the cache, at throws.
        return m_renderer.pictures.at(m_list.pictures[picture].get()).texture.name();
    }

    // Draws instances [first, end) into the target last passed to open, whose size it takes from
    // m_current_target; calling it without open would draw with the wrong size. The image is the
    // step's picture or, for a dimming, the copy of the target.
    void draw_quads(uint32_t first, uint32_t end, uint32_t image)
    {
        glUseProgram(m_renderer.quad_program.name());
        const auto size = target_size(m_current_target);
        glUniform2f(uniform(m_renderer.quad_program, "size"), size[0], size[1]);
        glActiveTexture(GL_TEXTURE0 + unit_atlas);
        glBindTexture(GL_TEXTURE_2D, m_renderer.atlas.name());
        glActiveTexture(GL_TEXTURE0 + unit_sprites);
        glBindTexture(GL_TEXTURE_2D_ARRAY, m_renderer.sprites.name());
        glActiveTexture(GL_TEXTURE0 + unit_fonts);
        glBindTexture(GL_TEXTURE_2D, m_renderer.fonts.name());
        glActiveTexture(GL_TEXTURE0 + unit_image);
        glBindTexture(GL_TEXTURE_2D, image);
        glActiveTexture(GL_TEXTURE0);
        // ES 3.0 has no base instance: the attributes start at the run's
        // first record instead.
        glBindBuffer(GL_ARRAY_BUFFER, m_renderer.instances.name());
        // Byte offset of the run's first record: first = 3 gives 240, so dst is read from 240 and
        // mask from 304. Each pointer call remembers the buffer bound to GL_ARRAY_BUFFER at that
        // moment, so the instance buffer must be bound before them.
        const uintptr_t base = uintptr_t(first) * sizeof(Inst);
        glVertexAttribIPointer(quad_attribute_dst, 4, GL_INT, sizeof(Inst), reinterpret_cast<const void*>(base + offsetof(Inst, dst)));
        glVertexAttribIPointer(quad_attribute_clip, 4, GL_INT, sizeof(Inst), reinterpret_cast<const void*>(base + offsetof(Inst, clip)));
        glVertexAttribIPointer(quad_attribute_src, 4, GL_INT, sizeof(Inst), reinterpret_cast<const void*>(base + offsetof(Inst, src)));
        glVertexAttribIPointer(quad_attribute_colors, 4, GL_UNSIGNED_INT, sizeof(Inst), reinterpret_cast<const void*>(base + offsetof(Inst, colors)));
        glVertexAttribIPointer(quad_attribute_mask, 4, GL_INT, sizeof(Inst), reinterpret_cast<const void*>(base + offsetof(Inst, mask)));
        // Four vertices make one quad as a strip. With a divisor of 1 every attribute stays the
        // same for all four, so the vertex number alone tells the corners apart.
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(end - first));
    }

    void draw_darken(const DarkenStep& step, const LightSlot& slot)
    {
        const bool map = step.target == GpuTarget::Map;
        // The window may be smaller than the map picture, and the copy must not reach outside it.
        // For the 480 x 352 map picture, a window of 400 x 600 gives 400 x 352.
        const int32_t width = map ? map_width : std::min(m_frame.size.width, map_width);
        const int32_t height = map ? map_height : std::min(m_frame.size.height, map_height);
        const GlObject& copy = copy_of(step.target);
        open(step.target);
        copy_region(copy, 0, 0, width, height);
        glUseProgram(m_renderer.darken_program.name());
        const auto size = target_size(step.target);
        glUniform2f(uniform(m_renderer.darken_program, "size"), size[0], size[1]);
        glUniform2f(uniform(m_renderer.darken_program, "extent"), float(width), float(height));
        glActiveTexture(GL_TEXTURE0 + unit_before);
        glBindTexture(GL_TEXTURE_2D, copy.name());
        glBindBufferBase(GL_UNIFORM_BUFFER, binding_light, slot.buffer.name());
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    // The step itself is not read, because upload_uniforms has already put its rectangle and
    // tables into the slot. The window has to be opened last: it is the target of the draw, and
    // the map can be sampled only once its framebuffer is no longer bound.
    void draw_view(const ViewMapStep&, const ViewSlot& slot)
    {
        open(GpuTarget::Map); // Shows black when nothing drew into the map this frame.
        open(GpuTarget::Window);
        glUseProgram(m_renderer.view_program.name());
        const auto size = target_size(GpuTarget::Window);
        glUniform2f(uniform(m_renderer.view_program, "size"), size[0], size[1]);
        glActiveTexture(GL_TEXTURE0 + unit_map);
        glBindTexture(GL_TEXTURE_2D, m_renderer.map.name());
        glActiveTexture(GL_TEXTURE0 + unit_axes);
        glBindTexture(GL_TEXTURE_2D, slot.axes.name());
        glActiveTexture(GL_TEXTURE0);
        glBindBufferBase(GL_UNIFORM_BUFFER, binding_view, slot.buffer.name());
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    GpuRenderer& m_renderer;
    const DrawList& m_list;
    const GpuFrame& m_frame;
    // Set by open and read by draw_quads.
    GpuTarget m_current_target = GpuTarget::Window;
    // These flags start true and are never set again, so an object serves exactly one frame; a
    // second run would draw over the first without clearing.
    bool m_map_clear_pending = true;
    bool m_window_clear_pending = true;
};

[[nodiscard]] Status prepare_window(GpuRenderer& renderer, Size size)
{
    if (renderer.window && renderer.window_size == size)
        return {};
    // Forgotten first and set again only when all three objects exist. If one of them fails, the
    // size matches no frame, whose sides are at least 1, and the next call makes them all anew.
    renderer.window_size = {};
    TRY_ASSIGN(renderer.window, make_texture(size.width, size.height, TextureFormat::Rgba8, "window"));
    TRY_ASSIGN(renderer.window_framebuffer, make_framebuffer(renderer.window, "window"));
    // Remade together with the window because copy_region uses the same coordinates in both.
    TRY_ASSIGN(renderer.undimmed, make_texture(size.width, size.height, TextureFormat::Rgba8, "undimmed"));
    renderer.window_size = size;
    return {};
}

[[nodiscard]] Status upload_sprites(GpuRenderer& renderer)
{
    glBindTexture(GL_TEXTURE_2D_ARRAY, renderer.sprites.name());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (const uint16_t id : renderer.frame.wanted_sprites) {
        const std::span<const uint8_t> pixels = sprite_pixels(*renderer.assets, id);
        // glTexSubImage3D reads 32 x 32 x 4 = 4096 bytes whatever the length of the span, so a
        // shorter one would be read past its end.
        QM_CHECK(pixels.size() == sprite_bytes);
        const SpritePlace place = sprite_place(id);
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, place.x, place.y, place.layer, 32, 32, 1, GL_RGBA, GL_UNSIGNED_BYTE,
            pixels.data());
    }
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    TRY(check_gl("uploading sprites"));
    // Marked as uploaded only after GL reported no error. On a failure the sprites keep state 2,
    // which ForgetWanted in gpu_draw_frame turns back to 0 so that they are asked for again.
    for (const uint16_t id : renderer.frame.wanted_sprites)
        renderer.sprite_state[id] = 1;
    return {};
}

// Makes sure each picture drawn by a quads step has a texture, then drops those unused for a
// while. A picture drawn by several steps is uploaded by the first and found by the others.
[[nodiscard]] Status prepare_pictures(GpuRenderer& renderer, const DrawList& list)
{
    for (const GpuStep& step : renderer.frame.steps) {
        const auto* quads = std::get_if<QuadsStep>(&step);
        if (!quads || quads->picture == no_picture)
            continue;
        const SharedPicture& picture = list.pictures[quads->picture];
        auto found = renderer.pictures.find(picture.get());
        if (found == renderer.pictures.end()) {
            const int32_t width = std::max(int32_t(picture->width), 1);
            const int32_t height = std::max(int32_t(picture->height), 1);
            TRY_ASSIGN(GlObject texture, make_texture(width, height, TextureFormat::Rgba8, "image"));
            if (picture->width > 0 && picture->height > 0)
                upload_rgba(texture, 0, 0, int32_t(picture->width), int32_t(picture->height), picture->pixels.data());
            // Checked before the texture enters the cache, so a failed upload leaves no entry
            // behind and a later frame tries again.
            TRY(check_gl("uploading a picture"));
            found = renderer.pictures.emplace(picture.get(), CachedPicture { picture, std::move(texture), 0 }).first;
        }
        found->second.last_used = renderer.frame_number;
    }
    // Runs after the loop so that pictures of this frame have age 0 and stay. One last drawn in
    // frame 10 has age 3 in frame 13 and is kept; in frame 14 its age is 4 and it goes.
    std::erase_if(renderer.pictures,
        [&](const auto& entry) { return renderer.frame_number - entry.second.last_used >= 4; });
    return {};
}

[[nodiscard]] Status upload_instances(GpuRenderer& renderer)
{
    const std::vector<Inst>& instances = renderer.frame.instances;
    // Asks for room for at least one instance, so the buffer exists even when the frame has none.
    // Five instances get a capacity of 8, or 640 bytes, which also serves a later frame of 8; a
    // ninth makes a new buffer of 16.
    if (!renderer.instances || renderer.instance_capacity < std::max<size_t>(1, instances.size())) {
        const size_t capacity = instance_capacity(instances.size());
        // Zero while the buffer is being replaced, so that a failure here makes the next frame try
        // again.
        renderer.instance_capacity = 0;
        TRY_ASSIGN(renderer.instances, make_buffer(BufferUse::Vertices, capacity * sizeof(Inst), "instances"));
        renderer.instance_capacity = capacity;
    }
    if (instances.empty())
        return {};
    glBindBuffer(GL_ARRAY_BUFFER, renderer.instances.name());
    // A fresh store for the buffer, so that the upload never waits for the
    // last frame's draws to finish reading the old one.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(renderer.instance_capacity * sizeof(Inst)), nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(instances.size() * sizeof(Inst)), instances.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return check_gl("uploading the instances");
}

// Writes the data of every darkening and put-map before any of them is drawn. That is why each
// needs a slot of its own: with one shared buffer, all the draws would see the last step's values.
[[nodiscard]] Status upload_uniforms(GpuRenderer& renderer)
{
    size_t lights = 0;
    size_t views = 0;
    for (const GpuStep& step : renderer.frame.steps) {
        if (const auto* darken = std::get_if<DarkenStep>(&step)) {
            // The count rises by one for each darkening, so it is never more than one slot behind
            // the need and a single push is enough. The same holds for the views below.
            if (lights == renderer.light_slots.size()) {
                TRY_ASSIGN(GlObject buffer, make_buffer(BufferUse::Uniforms, sizeof(LightUniform), "light"));
                renderer.light_slots.push_back({ std::move(buffer) });
            }
            glBindBuffer(GL_UNIFORM_BUFFER, renderer.light_slots[lights++].buffer.name());
            glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(LightUniform), &darken->light);
        } else if (const auto* view = std::get_if<ViewMapStep>(&step)) {
            if (views == renderer.view_slots.size()) {
                TRY_ASSIGN(GlObject buffer, make_buffer(BufferUse::Uniforms, sizeof(ViewUniform), "view"));
                renderer.view_slots.push_back({ std::move(buffer), {}, 0 });
            }
            // Taken after the push, since growing the vector may move its slots.
            ViewSlot& slot = renderer.view_slots[views++];
            glBindBuffer(GL_UNIFORM_BUFFER, slot.buffer.name());
            glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(ViewUniform), &view->view);
            // A plain copy uses no axis tables, so the slot's texture is left as it is.
            if (view->view.stretched == 0)
                continue;
            const int32_t columns = view->view.table_size[0];
            const int32_t rows = view->view.table_size[1];
            // Both tables share one texture, a row each, so its width must hold the longer one.
            // For 700 columns and 500 rows the width becomes 1024, and later views in this slot
            // reuse it up to that length.
            const int32_t needed = std::max(columns, rows);
            if (slot.axes_width < needed) {
                const int32_t width = int32_t(std::bit_ceil(uint32_t(needed)));
                slot.axes_width = 0;
                TRY_ASSIGN(slot.axes, make_texture(width, 2, TextureFormat::R32ui, "axes"));
                slot.axes_width = width;
            }
            // The rows' entries follow directly after the columns' in the list: with 700 columns,
            // row 1 of the texture starts at table_offset + 700.
            const uint32_t* entries = renderer.frame.axis_entries.data() + view->table_offset;
            glBindTexture(GL_TEXTURE_2D, slot.axes.name());
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, columns, 1, GL_RED_INTEGER, GL_UNSIGNED_INT, entries);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 1, rows, 1, GL_RED_INTEGER, GL_UNSIGNED_INT, entries + columns);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    return check_gl("uploading the uniforms");
}

} // namespace

Result<GpuRenderer> gpu_renderer_new(const Assets& assets)
{
    // GL keeps an error until it is read, so one left by earlier calls in this context would be
    // taken for a failure of this function.
    clear_gl_errors();
    GpuRenderer renderer;
    renderer.assets = &assets;
    TRY_ASSIGN(renderer.quad_program, make_program(quad_shader.label, quad_shader.vertex, quad_shader.fragment));
    TRY_ASSIGN(renderer.darken_program, make_program(darken_shader.label, darken_shader.vertex, darken_shader.fragment));
    TRY_ASSIGN(renderer.view_program, make_program(view_shader.label, view_shader.vertex, view_shader.fragment));
    bind_program_slots(renderer);

    TRY_ASSIGN(renderer.vertex_array, make_vertex_array());
    // Enabling an attribute and its divisor are recorded in the bound vertex array, so they are
    // set once here. The pointers are not, because they change with the first instance of each
    // run.
    glBindVertexArray(renderer.vertex_array.name());
    for (const unsigned location : { quad_attribute_dst, quad_attribute_clip, quad_attribute_src, quad_attribute_colors,
             quad_attribute_mask }) {
        glEnableVertexAttribArray(location);
        glVertexAttribDivisor(location, 1);
    }
    glBindVertexArray(0);

    const content::Picture& skin = assets.skin.picture();
    TRY_ASSIGN(renderer.atlas,
        make_texture(std::max(int32_t(skin.width), 1), std::max(int32_t(skin.height), 1), TextureFormat::Rgba8, "atlas"));
    if (skin.width > 0 && skin.height > 0)
        upload_rgba(renderer.atlas, 0, 0, int32_t(skin.width), int32_t(skin.height), skin.pixels.data());
    TRY(check_gl("uploading the skin"));

    const uint16_t sprite_count = assets.sprites.sprite_count();
    // Ids run from 0 to sprite_count inclusive, so the count itself needs a place. With 5000
    // sprites, 5000 >> 12 is 1, which makes two layers, and sprite_state gets 5001 entries.
    TRY_ASSIGN(renderer.sprites,
        make_texture_array(sprite_texture_size, sprite_texture_size, sprite_layers(sprite_count), "sprites"));
    TRY(build_fonts(renderer, assets));

    // Gives the image sampler a complete texture to be bound to in steps that draw no picture.
    TRY_ASSIGN(renderer.no_image, make_texture(1, 1, TextureFormat::Rgba8, "no image"));
    const std::array<uint8_t, 4> nothing {};
    upload_rgba(renderer.no_image, 0, 0, 1, 1, nothing.data());
    TRY_ASSIGN(renderer.map, make_texture(map_texture_size, map_texture_size, TextureFormat::Rgba8, "map"));
    TRY_ASSIGN(renderer.map_framebuffer, make_framebuffer(renderer.map, "map"));
    TRY_ASSIGN(renderer.undarkened, make_texture(map_texture_size, map_texture_size, TextureFormat::Rgba8, "undarkened"));

    renderer.sprite_state.assign(size_t(sprite_count) + 1, 0);
    TRY(check_gl("making the renderer"));
    return renderer;
}

Result<WindowTexture> gpu_draw_frame(GpuRenderer& renderer, const DrawList& list)
{
    clear_gl_errors();
    // Raised before anything can fail, so a failed frame also counts towards the age of the cached
    // pictures. The first frame is number 1.
    renderer.frame_number += 1;
    GpuFrameContext context { *renderer.assets, renderer.font_rows, renderer.sprite_state };
    // Comes first because the frame's size, wanted sprites, steps and instances decide everything
    // uploaded below.
    build_gpu_frame(list, context, renderer.frame);
    // Sprites wanted by a frame that fails before their upload are wanted
    // again by the next one.
    struct ForgetWanted {
        GpuRenderer& renderer;
        ~ForgetWanted()
        {
            // Runs on every way out of the function. After a successful upload the wanted sprites
            // are at 1 and stay so, even if a later stage fails; those still at 2 never reached
            // the texture.
            for (const uint16_t id : renderer.frame.wanted_sprites)
                if (renderer.sprite_state[id] == 2)
                    renderer.sprite_state[id] = 0;
        }
    } forget { renderer };

    TRY(with_context(prepare_window(renderer, renderer.frame.size), "drawing a frame"));
    TRY(with_context(upload_sprites(renderer), "drawing a frame"));
    TRY(with_context(prepare_pictures(renderer, list), "drawing a frame"));
    TRY(with_context(upload_instances(renderer), "drawing a frame"));
    TRY(with_context(upload_uniforms(renderer), "drawing a frame"));
    FramePasses(renderer, list).run();
    glFlush();
    TRY(check_gl("drawing a frame"));
    // These are bare GL names and the renderer keeps the objects. They stop being valid when a
    // later frame of another size replaces the window texture, or when the renderer is dropped.
    return WindowTexture { renderer.window.name(), renderer.window_framebuffer.name(), renderer.window_size };
}

Result<RgbSurface> read_window_texture(const WindowTexture& window)
{
    clear_gl_errors();
    std::vector<uint8_t> rgba(size_t(window.size.width) * size_t(window.size.height) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, window.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Reads four channels because ES guarantees RGBA with unsigned bytes for such a target, which
    // is not so for RGB. Row 0 comes first, and since the frame is drawn with its top at y 0, no
    // flip is needed.
    glReadPixels(0, 0, window.size.width, window.size.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    TRY(check_gl("reading the window texture"));
    RgbSurface surface = make_surface(window.size.width, window.size.height);
    // Drops every fourth byte: two pixels are 8 bytes in and 6 out, the second one moving from
    // offset 4 to offset 3.
    for (size_t i = 0, o = 0; i < rgba.size(); i += 4, o += 3) {
        surface.pixels[o] = rgba[i];
        surface.pixels[o + 1] = rgba[i + 1];
        surface.pixels[o + 2] = rgba[i + 2];
    }
    return surface;
}

} // namespace qm::render::gpu
