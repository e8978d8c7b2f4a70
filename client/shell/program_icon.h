#pragma once
// The program's icon, built into the program: the content generator draws
// it and writes it as a source file of the build tree (make-content
// --icons), because the desktop-entry installer needs it before any content
// is read. The window takes the same pixels for its icon.

#include <cstdint>
#include <span>

namespace qm::client {

struct ProgramIcon {
    uint32_t size = 0;                // Width and height in pixels.
    std::span<const uint8_t> png;     // The icon as an 8-bit RGBA PNG file.
    std::span<const uint8_t> rgba;    // The same pixels, 4 bytes each, rows top first.
};

extern const ProgramIcon program_icon_32;
extern const ProgramIcon program_icon_16;

} // namespace qm::client
