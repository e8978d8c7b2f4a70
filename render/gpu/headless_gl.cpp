#include "render/gpu/headless_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <string_view>
#include <utility>

namespace qm::render::gpu {

namespace {

bool has_extension(const char* list, std::string_view name)
{
    if (!list)
        return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        const size_t space = rest.find(' ');
        if (rest.substr(0, space) == name)
            return true;
        if (space == std::string_view::npos)
            break;
        rest.remove_prefix(space + 1);
    }
    return false;
}

} // namespace

Result<HeadlessGl> HeadlessGl::make()
{
    if (!has_extension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_MESA_platform_surfaceless"))
        return fail("EGL has no surfaceless platform");
    const auto get_platform_display
        = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display)
        return fail("EGL has no eglGetPlatformDisplayEXT");
    HeadlessGl gl;
    EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        return fail("no surfaceless EGL display (0x{:x})", eglGetError());
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor))
        return fail("initialising EGL failed (0x{:x})", eglGetError());
    gl.m_display = display;
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return fail("EGL offers no OpenGL ES (0x{:x})", eglGetError());
    const EGLint config_attributes[] = { EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
        EGL_NONE };
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(display, config_attributes, &config, 1, &configs) || configs < 1)
        return fail("EGL offers no OpenGL ES 3 configuration");
    const EGLint context_attributes[] = { EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE };
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
    if (context == EGL_NO_CONTEXT)
        return fail("making an OpenGL ES 3 context failed (0x{:x})", eglGetError());
    gl.m_context = context;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return fail("making the context current failed (0x{:x})", eglGetError());
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    gl.m_renderer_name = name ? name : "";
    return gl;
}

HeadlessGl::HeadlessGl(HeadlessGl&& other) noexcept
    : m_display(std::exchange(other.m_display, nullptr))
    , m_context(std::exchange(other.m_context, nullptr))
    , m_renderer_name(std::move(other.m_renderer_name))
{
}

HeadlessGl& HeadlessGl::operator=(HeadlessGl&& other) noexcept
{
    if (this != &other) {
        release();
        m_display = std::exchange(other.m_display, nullptr);
        m_context = std::exchange(other.m_context, nullptr);
        m_renderer_name = std::move(other.m_renderer_name);
    }
    return *this;
}

HeadlessGl::~HeadlessGl()
{
    release();
}

void HeadlessGl::release()
{
    if (m_context) {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_display, m_context);
        m_context = nullptr;
    }
    // The display is left initialised: EGL displays are process-wide, and
    // terminating one would pull it from under any other context on it.
    m_display = nullptr;
}

} // namespace qm::render::gpu
