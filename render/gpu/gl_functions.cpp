#include "render/gpu/gl_functions.h"

#include "types/shared_library.h"

#include <mutex>
#include <optional>

namespace qm::render::gpu {

GlFunctions gl_functions;

namespace {

// The library SDL opens for an OpenGL ES window too, so that both find the
// same entry points, which dispatch to whichever context is current.
constexpr const char* gles_library = "libGLESv2.so.2";

[[nodiscard]] Status fill_table()
{
    TRY_ASSIGN(const SharedLibrary library, open_shared_library(gles_library));
    GlFunctions loaded;
    const char* missing = nullptr;
#define QM_GL_LOAD(type, name)                                                  \
    loaded.name = reinterpret_cast<type>(find_symbol(library, "gl" #name));    \
    if (!loaded.name && !missing)                                               \
        missing = "gl" #name;
    QM_GL_FUNCTIONS(QM_GL_LOAD)
#undef QM_GL_LOAD
    if (missing) {
        // The library stays open: a library once opened by SDL may be in use.
        return fail("{} has no {}", gles_library, missing);
    }
    gl_functions = loaded;
    return {};
}

} // namespace

Status load_gl_functions()
{
    static std::mutex mutex;
    static std::optional<Status> result;
    const std::lock_guard lock(mutex);
    if (!result)
        result = fill_table();
    return *result;
}

} // namespace qm::render::gpu
