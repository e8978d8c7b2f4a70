#pragma once
// Owners of OpenGL ES objects, and the few calls every GPU module shares.
//
// GL names are plain 32-bit numbers here, so that this header (and every
// header of the GPU path) stays free of the GL headers; only the sources
// include them. Each owner deletes its object when it goes, which needs
// the context it was made in to be current on the calling thread: owners
// live and die on the thread that draws. Failures that GL reports become
// errors of the frame in hand (`check_gl`), never crashes.

#include "types/error.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace qm::render::gpu {

// One kind of GL object with its delete call.
enum class GlObjectKind : uint8_t { Texture, Framebuffer, Buffer, Program, VertexArray, Sampler };

class GlObject {
public:
    GlObject() = default;
    GlObject(GlObjectKind kind, uint32_t name)
        : m_kind(kind)
        , m_name(name)
    {
    }
    GlObject(GlObject&& other) noexcept
        : m_kind(other.m_kind)
        , m_name(std::exchange(other.m_name, 0u))
    {
    }
    GlObject& operator=(GlObject&& other) noexcept
    {
        if (this != &other) {
            release();
            m_kind = other.m_kind;
            m_name = std::exchange(other.m_name, 0u);
        }
        return *this;
    }
    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;
    ~GlObject() { release(); }

    uint32_t name() const { return m_name; }
    explicit operator bool() const { return m_name != 0; }

    // Forgets the object without deleting it: for a context that is gone.
    void abandon() { m_name = 0; }

private:
    void release();

    GlObjectKind m_kind = GlObjectKind::Texture;
    uint32_t m_name = 0;
};

// The pixel formats the GPU path uses for its textures.
enum class TextureFormat : uint8_t {
    Rgba8,  // Colour pictures, read as byte / 255; never sRGB.
    R32ui,  // Tables of whole numbers, read with texelFetch only.
};

// A 2D texture of one level, filtered by nearest texel (texelFetch ignores
// filtering anyway), clamped at the edges.
[[nodiscard]] Result<GlObject> make_texture(int32_t width, int32_t height, TextureFormat, std::string_view label);

// A 2D array texture of RGBA8 with `layers` layers.
[[nodiscard]] Result<GlObject> make_texture_array(int32_t width, int32_t height, int32_t layers, std::string_view label);

// A framebuffer drawing into the texture's first level.
[[nodiscard]] Result<GlObject> make_framebuffer(const GlObject& texture, std::string_view label);

// A buffer of `bytes` bytes for vertex attributes or uniforms, left
// undefined; written by uploads.
enum class BufferUse : uint8_t { Vertices, Uniforms };
[[nodiscard]] Result<GlObject> make_buffer(BufferUse, size_t bytes, std::string_view label);

// Compiles and links a program from GLSL ES 3.00 sources; a compile or link
// failure carries GL's log.
[[nodiscard]] Result<GlObject> make_program(std::string_view label, std::string_view vertex_source,
    std::string_view fragment_source);

[[nodiscard]] Result<GlObject> make_vertex_array();

// A sampler with linear filtering and clamped edges.
[[nodiscard]] Result<GlObject> make_linear_sampler();

// Uploads RGBA rows of `width` * 4 bytes into a region of a 2D texture.
void upload_rgba(const GlObject& texture, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels);

// The first error GL has recorded since the last check, as an error of
// `what`; every other recorded error is drained with it.
[[nodiscard]] Status check_gl(std::string_view what);

// Drops whatever errors GL has recorded, before work whose errors matter.
void clear_gl_errors();

} // namespace qm::render::gpu
