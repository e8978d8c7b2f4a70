/*
 * Loads EGL's entry points at run time and uses them to bring up an OpenGL ES 3 context that has
 * no surface. make() goes from the platform check through display, API, configuration and context
 * to making the context current, and returns an error at the first step that fails. The half-built
 * value is local to make(), so its destructor destroys a context that a later step could not use.
 * The entry points sit in one table per process, which release() fetches again, so a value holds
 * just its two handles and the renderer's name.
 */
#include "render/gpu/headless_gl.h"

#include "render/gpu/gl_functions.h"
#include "types/shared_library.h"

// Must stand before the EGL headers: with it they declare the function pointer types but no
// prototypes, so a direct egl call fails to compile instead of needing libEGL at link time.
#define EGL_EGL_PROTOTYPES 0
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace qm::render::gpu {

namespace {

// EGL is opened at run time like GL itself (see gl_functions.h), so that
// a program that links the renderer maps no GL library until it draws on
// the GPU.
struct EglFunctions {
    PFNEGLQUERYSTRINGPROC QueryString = nullptr;
    PFNEGLGETPROCADDRESSPROC GetProcAddress = nullptr;
    PFNEGLINITIALIZEPROC Initialize = nullptr;
    PFNEGLBINDAPIPROC BindAPI = nullptr;
    PFNEGLCHOOSECONFIGPROC ChooseConfig = nullptr;
    PFNEGLCREATECONTEXTPROC CreateContext = nullptr;
    PFNEGLDESTROYCONTEXTPROC DestroyContext = nullptr;
    PFNEGLMAKECURRENTPROC MakeCurrent = nullptr;
    PFNEGLGETERRORPROC GetError = nullptr;
};

constexpr const char* egl_library = "libEGL.so.1";

[[nodiscard]] Result<EglFunctions> open_egl()
{
    TRY_ASSIGN(const SharedLibrary library, open_shared_library(egl_library));
    EglFunctions egl;
    const auto load = [&](auto& slot, const char* name) { return load_function(library, slot, name); };
    TRY(load(egl.QueryString, "eglQueryString"));
    TRY(load(egl.GetProcAddress, "eglGetProcAddress"));
    TRY(load(egl.Initialize, "eglInitialize"));
    TRY(load(egl.BindAPI, "eglBindAPI"));
    TRY(load(egl.ChooseConfig, "eglChooseConfig"));
    TRY(load(egl.CreateContext, "eglCreateContext"));
    TRY(load(egl.DestroyContext, "eglDestroyContext"));
    TRY(load(egl.MakeCurrent, "eglMakeCurrent"));
    TRY(load(egl.GetError, "eglGetError"));
    return egl;
}

// Opened once per process; later calls return the first call's result.
[[nodiscard]] Result<EglFunctions> egl_functions()
{
    static std::mutex mutex;
    static std::optional<Result<EglFunctions>> result;
    const std::lock_guard lock(mutex);
    // A failure is kept as well, so a library that would not open is not tried again. The copy is
    // returned while the lock is still held.
    if (!result)
        result = open_egl();
    return *result;
}

bool has_extension(const char* list, std::string_view name)
{
    if (!list)
        return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        const size_t space = rest.find(' ');
        // Whole names are compared, since a plain substring search would also accept a longer
        // extension that merely begins with this name. For the last name space is npos, and substr
        // then takes all that is left.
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
    TRY_ASSIGN(const EglFunctions egl, egl_functions());
    TRY(load_gl_functions());
    // Asking without a display gives the client extensions. EGL returns null where it cannot list
    // them, which has_extension takes as not found.
    if (!has_extension(egl.QueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_MESA_platform_surfaceless"))
        return fail("EGL has no surfaceless platform");
    // The extension is checked first because eglGetProcAddress may return a non-null pointer even
    // for a function that EGL does not support.
    const auto get_platform_display
        = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(egl.GetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display)
        return fail("EGL has no eglGetPlatformDisplayEXT");
    HeadlessGl gl;
    EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        return fail("no surfaceless EGL display (0x{:x})", egl.GetError());
    EGLint major = 0;
    EGLint minor = 0;
    if (!egl.Initialize(display, &major, &minor))
        return fail("initialising EGL failed (0x{:x})", egl.GetError());
    gl.m_display = display;
    if (!egl.BindAPI(EGL_OPENGL_ES_API))
        return fail("EGL offers no OpenGL ES (0x{:x})", egl.GetError());
    // EGL_SURFACE_TYPE has to be given, as it defaults to window surfaces, which this platform
    // lacks. No pbuffer is made.
    const EGLint config_attributes[] = { EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
        EGL_NONE };
    EGLConfig config = nullptr;
    EGLint configs = 0;
    // eglChooseConfig also succeeds when nothing matches, so the count is tested too.
    if (!egl.ChooseConfig(display, config_attributes, &config, 1, &configs) || configs < 1)
        return fail("EGL offers no OpenGL ES 3 configuration");
    const EGLint context_attributes[] = { EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE };
    EGLContext context = egl.CreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
    if (context == EGL_NO_CONTEXT)
        return fail("making an OpenGL ES 3 context failed (0x{:x})", egl.GetError());
    // Stored before MakeCurrent, so that the destructor destroys the context if that call fails.
    gl.m_context = context;
    if (!egl.MakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return fail("making the context current failed (0x{:x})", egl.GetError());
    // glGetString needs the current context and may return null, from which a std::string must not
    // be built.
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
        // A context exists only where EGL was opened.
        const EglFunctions egl = *egl_functions();
        // EGL keeps a destroyed context alive while it is current on a thread, so it is detached
        // first.
        egl.MakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        egl.DestroyContext(m_display, m_context);
        m_context = nullptr;
    }
    // The display is left initialised: EGL displays are process-wide, and
    // terminating one would pull it from under any other context on it.
    m_display = nullptr;
}

} // namespace qm::render::gpu
