#pragma once
// The program's icon: a quill over a round pool, drawn at 32 × 32 and
// 16 × 16 pixels for the desktop entry and the window. The program carries
// both in itself (the desktop-entry installer runs before any content is
// read), so `make-content --icons` also writes them as a C++ source that
// the client library compiles in.

#include "content/format/pictures.h"
#include "types/error.h"

#include <cstdint>
#include <filesystem>

namespace qm::make_content {

// The icon at `size` pixels square (16 or 32; other sizes scale the same
// drawing).
content::Picture make_icon_picture(int32_t size);

// Writes "quillmere-32.png", "quillmere-16.png" and "program_icon_data.cpp"
// into `folder`. A file whose bytes would not change is left untouched, so
// that the build does not recompile what did not change.
[[nodiscard]] Status write_icon_files(const std::filesystem::path& folder);

} // namespace qm::make_content
