/*
 * Builds a GL program, a sampler and a vertex array once, then uses them to clear a target to
 * black and draw the picture over it with a single triangle. `present_scale` reduces the scale and
 * the filter to two values that go to the shader as uniforms, so one program serves both looks.
 * Both GL functions need a current context and learn of failures from the error check at their
 * end.
 */
#include "client/present/presenter.h"

#include "render/gpu/gl_functions.h"
#include "render/gpu/shaders.h"

#include <algorithm>
#include <cmath>

namespace qm::client {

// A scale below 1 is raised to 1. With the sharp filter 2.0 counts as whole and 1.5 does not; with
// nearest, 1.5 counts as whole too.
PresentScale present_scale(double scale, bool sharp)
{
    const double used = std::max(scale, 1.0);
    return { float(used), used == std::floor(used) || !sharp };
}

Result<Presenter> make_presenter(ScaleFilter filter)
{
    using namespace render::gpu;
    // An error left over from earlier GL calls would otherwise be reported by the check at the end
    // of this function.
    clear_gl_errors();
    Presenter presenter;
    presenter.sharp = filter == ScaleFilter::Sharp;
    TRY_ASSIGN(presenter.program, make_program(present_shader.label, present_shader.vertex, present_shader.fragment));
    TRY_ASSIGN(presenter.sampler, make_linear_sampler());
    TRY_ASSIGN(presenter.vertex_array, make_vertex_array());
    glUseProgram(presenter.program.name());
    // The program keeps this value, so `present_pass` only has to bind the picture to the same
    // unit. Setting it needs the program in use.
    glUniform1i(glGetUniformLocation(presenter.program.name(), "picture"), unit_picture);
    glUseProgram(0);
    TRY(check_gl("making the presenter"));
    return presenter;
}

Status present_pass(const Presenter& presenter, const render::gpu::WindowTexture& window, const PresentTarget& target,
    std::int32_t offset_x, std::int32_t offset_y, double scale)
{
    const PresentScale used = present_scale(scale, presenter.sharp);
    const GLuint program = presenter.program.name();
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, GLsizei(target.width), GLsizei(target.height));
    glDisable(GL_BLEND);
    // The scissor test also limits glClear, so it must be off before the clear.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    glUniform2i(glGetUniformLocation(program, "picture_size"), window.size.width, window.size.height);
    glUniform2i(glGetUniformLocation(program, "offset"), offset_x, offset_y);
    glUniform1f(glGetUniformLocation(program, "scale"), used.scale);
    glUniform1i(glGetUniformLocation(program, "whole"), used.whole ? 1 : 0);
    glUniform1i(glGetUniformLocation(program, "flip_height"), target.bottom_up ? GLint(target.height) : 0);
    glActiveTexture(GL_TEXTURE0 + render::gpu::unit_picture);
    glBindTexture(GL_TEXTURE_2D, window.texture);
    glBindSampler(GLuint(render::gpu::unit_picture), presenter.sampler.name());
    glBindVertexArray(presenter.vertex_array.name());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindSampler(GLuint(render::gpu::unit_picture), 0);
    glUseProgram(0);
    return render::gpu::check_gl("presenting the frame");
}

} // namespace qm::client
