#pragma once
// Libraries opened while the program runs instead of linked, so that a
// program that never draws on the GPU or fetches an update never maps them.
//
// Rules: an opened library stays open for the life of the process (SDL or
// another user may share the very same handle); errors name the library and
// the symbol.

#include "types/error.h"

#include <string>

namespace qm {

struct SharedLibrary {
    void* handle = nullptr;
    std::string name; // The soname it was opened by, for errors.
};

// Opens `soname` with every symbol bound at once and kept local.
[[nodiscard]] Result<SharedLibrary> open_shared_library(const std::string& soname);

// The address of `symbol`, or nothing when the library has none.
void* find_symbol(const SharedLibrary&, const char* symbol);

// Sets `slot` to the function `symbol`; an error when there is none.
template<typename Function>
[[nodiscard]] Status load_function(const SharedLibrary& library, Function& slot, const char* symbol)
{
    slot = reinterpret_cast<Function>(find_symbol(library, symbol));
    if (!slot)
        return fail("{} has no {}", library.name, symbol);
    return {};
}

} // namespace qm
