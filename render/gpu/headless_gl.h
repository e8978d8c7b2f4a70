#pragma once
// An OpenGL ES 3 context without any window or display: Mesa's
// surfaceless EGL platform, which draws into framebuffers only.
//
// Tests, benchmarks and tools use it to run the GPU renderer and read its
// pictures back on any machine with Mesa, with or without X. The context
// is made current on the thread that makes it; the value owns the EGL
// display and context and releases them when it goes.

#include "types/error.h"

#include <memory>
#include <string>

namespace qm::render::gpu {

class HeadlessGl {
public:
    [[nodiscard]] static Result<HeadlessGl> make();

    HeadlessGl(HeadlessGl&&) noexcept;
    HeadlessGl& operator=(HeadlessGl&&) noexcept;
    ~HeadlessGl();

    // GL's renderer name, such as "llvmpipe (LLVM 15.0.6, 256 bits)".
    const std::string& renderer_name() const { return m_renderer_name; }

private:
    HeadlessGl() = default;
    void release();

    void* m_display = nullptr;
    void* m_context = nullptr;
    std::string m_renderer_name;
};

} // namespace qm::render::gpu
