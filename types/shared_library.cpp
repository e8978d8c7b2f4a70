/*
 * Opens libraries with dlopen and finds symbols by name; a failed open becomes an error with the
 * loader's reason.
 */
#include "types/shared_library.h"

#include <dlfcn.h>

namespace qm {

Result<SharedLibrary> open_shared_library(const std::string& soname)
{
    void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Reading dlerror clears it, so it is called once and kept.
        const char* reason = dlerror();
        return fail("opening {}: {}", soname, reason ? reason : "unknown error");
    }
    return SharedLibrary { handle, soname };
}

void* find_symbol(const SharedLibrary& library, const char* symbol)
{
    return library.handle ? dlsym(library.handle, symbol) : nullptr;
}

} // namespace qm
