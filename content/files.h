#pragma once
// Whole files in and out.
//
// Files are read whole into memory; a file is written to a temporary file
// beside it first and renamed over the old one, so that a failure never
// leaves a half-written file behind. Errors carry the operating system's
// error text.

#include "types/error.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace qm::content {

[[nodiscard]] Result<std::vector<uint8_t>> read_file_bytes(const std::filesystem::path&);

[[nodiscard]] Status write_file_replacing(const std::filesystem::path&, std::span<const uint8_t> bytes);

} // namespace qm::content
