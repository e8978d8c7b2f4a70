/*
 * Makes, fills and deletes the GL objects of the GPU path and turns GL's error flags into `Status`
 * values. The texture, framebuffer, buffer, vertex array and sampler makers share one course: drop
 * stale errors, generate a name into an owning `GlObject`, set it up, then ask `check_gl`. An
 * early return therefore deletes the half-made object through its owner. Programs are judged by
 * their compile and link status instead. The entry points must be loaded and a context current on
 * the calling thread before a maker runs.
 */
#include "render/gpu/gl_objects.h"

#include "render/gpu/gl_functions.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qm::render::gpu {

void GlObject::release()
{
    // Name 0 marks an empty owner: default-made, moved from or abandoned. Such an owner goes
    // without a GL call, so it needs no context.
    if (m_name == 0)
        return;
    const GLuint name = m_name;
    switch (m_kind) {
    case GlObjectKind::Texture:
        glDeleteTextures(1, &name);
        break;
    case GlObjectKind::Framebuffer:
        glDeleteFramebuffers(1, &name);
        break;
    case GlObjectKind::Buffer:
        glDeleteBuffers(1, &name);
        break;
    case GlObjectKind::Program:
        glDeleteProgram(name);
        break;
    case GlObjectKind::VertexArray:
        glDeleteVertexArrays(1, &name);
        break;
    case GlObjectKind::Sampler:
        glDeleteSamplers(1, &name);
        break;
    }
    // Makes a second release do nothing.
    m_name = 0;
}

namespace {

// Used for messages only; `check_gl` prints the number as well, so a code not listed here can
// still be told apart.
const char* error_name(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM:
        return "invalid enum";
    case GL_INVALID_VALUE:
        return "invalid value";
    case GL_INVALID_OPERATION:
        return "invalid operation";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "invalid framebuffer operation";
    case GL_OUT_OF_MEMORY:
        return "out of memory";
    default:
        return "unknown error";
    }
}

// Acts on the texture bound to `target`, so bind first. Nearest filtering is required for the
// R32UI tables: GL treats an integer texture with linear filtering as incomplete.
void set_plain_sampling(GLenum target)
{
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The storage has one level, so base and maximum are both level 0.
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
}

// A new object of the kind, owned.
GlObject generate(GlObjectKind kind)
{
    // Stays 0 if GL hands out no name; the owner is then empty and deletes nothing.
    GLuint name = 0;
    switch (kind) {
    case GlObjectKind::Texture:
        glGenTextures(1, &name);
        break;
    case GlObjectKind::Framebuffer:
        glGenFramebuffers(1, &name);
        break;
    case GlObjectKind::Buffer:
        glGenBuffers(1, &name);
        break;
    case GlObjectKind::Program:
        name = glCreateProgram();
        break;
    case GlObjectKind::VertexArray:
        glGenVertexArrays(1, &name);
        break;
    case GlObjectKind::Sampler:
        glGenSamplers(1, &name);
        break;
    }
    return GlObject(kind, name);
}

// Must run before the shader is deleted, since the log goes with it.
std::string shader_log(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // GL's length counts the closing null and is 0 when there is no log; at least one byte keeps
    // the buffer usable either way.
    std::string log(size_t(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
    // Cuts the string at the null: a reported length of 12 leaves 11 characters.
    log.resize(std::strlen(log.c_str()));
    return log;
}

// The returned name has no owner: the caller must delete it on every path. On failure the shader
// is already deleted here.
Result<GLuint> compile_shader(GLenum stage, std::string_view source)
{
    const GLuint shader = glCreateShader(stage);
    if (shader == 0)
        return fail("making a shader failed");
    const GLchar* text = source.data();
    // The length is passed because a string_view need not end in a null.
    const GLint length = GLint(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        std::string log = shader_log(shader);
        glDeleteShader(shader);
        return fail("{} stage does not compile: {}", stage == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
    }
    return shader;
}

} // namespace

// Leaves the new texture bound to GL_TEXTURE_2D on the active unit. The storage is immutable, so
// another size needs a new texture. A size GL refuses, such as a width of 0, comes back as an
// error from `check_gl`.
Result<GlObject> make_texture(int32_t width, int32_t height, TextureFormat format, std::string_view label)
{
    // Without this, an error left by earlier calls would be blamed on this texture.
    clear_gl_errors();
    GlObject texture = generate(GlObjectKind::Texture);
    const GLuint name = texture.name();
    glBindTexture(GL_TEXTURE_2D, name);
    glTexStorage2D(GL_TEXTURE_2D, 1, format == TextureFormat::Rgba8 ? GL_RGBA8 : GL_R32UI, width, height);
    set_plain_sampling(GL_TEXTURE_2D);
    TRY(check_gl(fmt::format("making the texture \"{}\" of {}x{}", label, width, height)));
    return texture;
}

// Works as `make_texture` does, but leaves GL_TEXTURE_2D_ARRAY bound.
Result<GlObject> make_texture_array(int32_t width, int32_t height, int32_t layers, std::string_view label)
{
    clear_gl_errors();
    GlObject texture = generate(GlObjectKind::Texture);
    const GLuint name = texture.name();
    glBindTexture(GL_TEXTURE_2D_ARRAY, name);
    glTexStorage3D(GL_TEXTURE_2D_ARRAY, 1, GL_RGBA8, width, height, layers);
    set_plain_sampling(GL_TEXTURE_2D_ARRAY);
    TRY(check_gl(fmt::format("making the texture \"{}\" of {}x{} in {} layers", label, width, height, layers)));
    return texture;
}

// Binds framebuffer 0 at the end, not the one bound before, so a caller in the middle of drawing
// must bind its target again. The texture still belongs to the caller.
Result<GlObject> make_framebuffer(const GlObject& texture, std::string_view label)
{
    clear_gl_errors();
    GlObject framebuffer = generate(GlObjectKind::Framebuffer);
    const GLuint name = framebuffer.name();
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.name(), 0);
    // Asks about the bound framebuffer, so it must come before the unbinding.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        return fail("the framebuffer of \"{}\" is not complete (0x{:x})", label, status);
    TRY(check_gl(fmt::format("making the framebuffer of \"{}\"", label)));
    return framebuffer;
}

Result<GlObject> make_buffer(BufferUse use, size_t bytes, std::string_view label)
{
    clear_gl_errors();
    GlObject buffer = generate(GlObjectKind::Buffer);
    const GLuint name = buffer.name();
    const GLenum target = use == BufferUse::Vertices ? GL_ARRAY_BUFFER : GL_UNIFORM_BUFFER;
    glBindBuffer(target, name);
    // A null pointer reserves the bytes without writing them.
    glBufferData(target, GLsizeiptr(bytes), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(target, 0);
    TRY(check_gl(fmt::format("making the buffer \"{}\" of {} bytes", label, bytes)));
    return buffer;
}

Result<GlObject> make_program(std::string_view label, std::string_view vertex_source, std::string_view fragment_source)
{
    auto vertex = compile_shader(GL_VERTEX_SHADER, vertex_source);
    if (!vertex)
        return with_context(Result<GlObject>(std::unexpected(vertex.error())), fmt::format("the shader \"{}\"", label));
    auto fragment = compile_shader(GL_FRAGMENT_SHADER, fragment_source);
    if (!fragment) {
        // The vertex shader is a bare name without an owner, so this path must delete it by hand.
        glDeleteShader(*vertex);
        return with_context(Result<GlObject>(std::unexpected(fragment.error())), fmt::format("the shader \"{}\"", label));
    }
    GlObject program = generate(GlObjectKind::Program);
    const GLuint name = program.name();
    glAttachShader(name, *vertex);
    glAttachShader(name, *fragment);
    glLinkProgram(name);
    // The shaders are still attached, so GL only marks them and frees them with the program. Doing
    // it before the link check covers success and failure alike.
    glDeleteShader(*vertex);
    glDeleteShader(*fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(name, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(name, GL_INFO_LOG_LENGTH, &length);
        std::string log(size_t(std::max(length, 1)), '\0');
        glGetProgramInfoLog(name, GLsizei(log.size()), nullptr, log.data());
        log.resize(std::strlen(log.c_str()));
        return fail("the shader \"{}\" does not link: {}", label, log);
    }
    return program;
}

// Generating only reserves the name; GL creates the array's state at its first bind.
Result<GlObject> make_vertex_array()
{
    clear_gl_errors();
    GlObject array = generate(GlObjectKind::VertexArray);
    TRY(check_gl("making a vertex array"));
    return array;
}

// A sampler bound to a texture unit overrides the texture's own parameters, so a texture made with
// nearest filtering can still be read linearly through this one.
Result<GlObject> make_linear_sampler()
{
    clear_gl_errors();
    GlObject sampler = generate(GlObjectKind::Sampler);
    const GLuint name = sampler.name();
    glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(name, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(name, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, 0.0f);
    glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, 32.0f);
    TRY(check_gl("making a sampler"));
    return sampler;
}

// Leaves the texture bound and does not look for errors; a caller who cares must use `check_gl`
// afterwards.
void upload_rgba(const GlObject& texture, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels)
{
    glBindTexture(GL_TEXTURE_2D, texture.name());
    // Rows of four-byte pixels are always multiples of 4, so this alignment adds no padding: a
    // width of 3 gives rows of 12 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

// Reading an error also clears it, so a second call straight after reports only what is new.
Status check_gl(std::string_view what)
{
    const GLenum first = glGetError();
    if (first == GL_NO_ERROR)
        return {};
    // GL may keep one flag per kind of error; drain them all.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
        ;
    return fail("{}: GL reports {} (0x{:x})", what, error_name(first), first);
}

// The limit of 16 keeps the loop finite even if GL goes on reporting errors.
void clear_gl_errors()
{
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
        ;
}

} // namespace qm::render::gpu
