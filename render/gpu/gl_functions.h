#pragma once
// The OpenGL ES 3.0 entry points of the GPU path, loaded at run time.
//
// The program links no GL library: opening one brings in Mesa with LLVM
// and its threads, about half of the program's memory and a sixth of its
// start-up, which a player drawing on the CPU never needs. The first GPU
// surface or headless context calls `load_gl_functions`, which opens the
// system's GLES library (the same one SDL opens for a GL window) and fills
// the table; until then nothing of GL is in the process.
//
// Every source that calls GL includes this header instead of
// <GLES3/gl3.h>: it keeps GL's types and constants and maps each `glName`
// used here onto the table, so the calls read as GL calls. A call before
// the table is loaded is a null call: a programming error. The table is
// written once, under a lock, before any thread that draws is started, and
// only read afterwards.

#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include "types/error.h"

namespace qm::render::gpu {

// Type and name (without "gl") of every entry point we call.
#define QM_GL_FUNCTIONS(X) \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture) \
    X(PFNGLATTACHSHADERPROC, AttachShader) \
    X(PFNGLBINDBUFFERPROC, BindBuffer) \
    X(PFNGLBINDBUFFERBASEPROC, BindBufferBase) \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer) \
    X(PFNGLBINDSAMPLERPROC, BindSampler) \
    X(PFNGLBINDTEXTUREPROC, BindTexture) \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray) \
    X(PFNGLBUFFERDATAPROC, BufferData) \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus) \
    X(PFNGLCLEARPROC, Clear) \
    X(PFNGLCLEARCOLORPROC, ClearColor) \
    X(PFNGLCOLORMASKPROC, ColorMask) \
    X(PFNGLCOMPILESHADERPROC, CompileShader) \
    X(PFNGLCOPYTEXSUBIMAGE2DPROC, CopyTexSubImage2D) \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram) \
    X(PFNGLCREATESHADERPROC, CreateShader) \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers) \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers) \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram) \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers) \
    X(PFNGLDELETESHADERPROC, DeleteShader) \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures) \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays) \
    X(PFNGLDISABLEPROC, Disable) \
    X(PFNGLDRAWARRAYSPROC, DrawArrays) \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, DrawArraysInstanced) \
    X(PFNGLENABLEPROC, Enable) \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
    X(PFNGLFINISHPROC, Finish) \
    X(PFNGLFLUSHPROC, Flush) \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D) \
    X(PFNGLGENBUFFERSPROC, GenBuffers) \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers) \
    X(PFNGLGENSAMPLERSPROC, GenSamplers) \
    X(PFNGLGENTEXTURESPROC, GenTextures) \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) \
    X(PFNGLGETERRORPROC, GetError) \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, GetFramebufferAttachmentParameteriv) \
    X(PFNGLGETINTEGERVPROC, GetIntegerv) \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv) \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) \
    X(PFNGLGETSHADERIVPROC, GetShaderiv) \
    X(PFNGLGETSTRINGPROC, GetString) \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex) \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation) \
    X(PFNGLLINKPROGRAMPROC, LinkProgram) \
    X(PFNGLPIXELSTOREIPROC, PixelStorei) \
    X(PFNGLREADPIXELSPROC, ReadPixels) \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf) \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri) \
    X(PFNGLSHADERSOURCEPROC, ShaderSource) \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri) \
    X(PFNGLTEXSTORAGE2DPROC, TexStorage2D) \
    X(PFNGLTEXSTORAGE3DPROC, TexStorage3D) \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D) \
    X(PFNGLTEXSUBIMAGE3DPROC, TexSubImage3D) \
    X(PFNGLUNIFORM1FPROC, Uniform1f) \
    X(PFNGLUNIFORM1IPROC, Uniform1i) \
    X(PFNGLUNIFORM2FPROC, Uniform2f) \
    X(PFNGLUNIFORM2IPROC, Uniform2i) \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding) \
    X(PFNGLUSEPROGRAMPROC, UseProgram) \
    X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor) \
    X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer) \
    X(PFNGLVIEWPORTPROC, Viewport)

struct GlFunctions {
#define QM_GL_FIELD(type, name) type name = nullptr;
    QM_GL_FUNCTIONS(QM_GL_FIELD)
#undef QM_GL_FIELD
};

// The process's one table: GL's entry points are process-wide too.
extern GlFunctions gl_functions;

// Opens the GLES library and fills the table; later calls return the
// first call's result. The error names the library or the missing entry
// point.
[[nodiscard]] Status load_gl_functions();

} // namespace qm::render::gpu

#define glActiveTexture ::qm::render::gpu::gl_functions.ActiveTexture
#define glAttachShader ::qm::render::gpu::gl_functions.AttachShader
#define glBindBuffer ::qm::render::gpu::gl_functions.BindBuffer
#define glBindBufferBase ::qm::render::gpu::gl_functions.BindBufferBase
#define glBindFramebuffer ::qm::render::gpu::gl_functions.BindFramebuffer
#define glBindSampler ::qm::render::gpu::gl_functions.BindSampler
#define glBindTexture ::qm::render::gpu::gl_functions.BindTexture
#define glBindVertexArray ::qm::render::gpu::gl_functions.BindVertexArray
#define glBufferData ::qm::render::gpu::gl_functions.BufferData
#define glBufferSubData ::qm::render::gpu::gl_functions.BufferSubData
#define glCheckFramebufferStatus ::qm::render::gpu::gl_functions.CheckFramebufferStatus
#define glClear ::qm::render::gpu::gl_functions.Clear
#define glClearColor ::qm::render::gpu::gl_functions.ClearColor
#define glColorMask ::qm::render::gpu::gl_functions.ColorMask
#define glCompileShader ::qm::render::gpu::gl_functions.CompileShader
#define glCopyTexSubImage2D ::qm::render::gpu::gl_functions.CopyTexSubImage2D
#define glCreateProgram ::qm::render::gpu::gl_functions.CreateProgram
#define glCreateShader ::qm::render::gpu::gl_functions.CreateShader
#define glDeleteBuffers ::qm::render::gpu::gl_functions.DeleteBuffers
#define glDeleteFramebuffers ::qm::render::gpu::gl_functions.DeleteFramebuffers
#define glDeleteProgram ::qm::render::gpu::gl_functions.DeleteProgram
#define glDeleteSamplers ::qm::render::gpu::gl_functions.DeleteSamplers
#define glDeleteShader ::qm::render::gpu::gl_functions.DeleteShader
#define glDeleteTextures ::qm::render::gpu::gl_functions.DeleteTextures
#define glDeleteVertexArrays ::qm::render::gpu::gl_functions.DeleteVertexArrays
#define glDisable ::qm::render::gpu::gl_functions.Disable
#define glDrawArrays ::qm::render::gpu::gl_functions.DrawArrays
#define glDrawArraysInstanced ::qm::render::gpu::gl_functions.DrawArraysInstanced
#define glEnable ::qm::render::gpu::gl_functions.Enable
#define glEnableVertexAttribArray ::qm::render::gpu::gl_functions.EnableVertexAttribArray
#define glFinish ::qm::render::gpu::gl_functions.Finish
#define glFlush ::qm::render::gpu::gl_functions.Flush
#define glFramebufferTexture2D ::qm::render::gpu::gl_functions.FramebufferTexture2D
#define glGenBuffers ::qm::render::gpu::gl_functions.GenBuffers
#define glGenFramebuffers ::qm::render::gpu::gl_functions.GenFramebuffers
#define glGenSamplers ::qm::render::gpu::gl_functions.GenSamplers
#define glGenTextures ::qm::render::gpu::gl_functions.GenTextures
#define glGenVertexArrays ::qm::render::gpu::gl_functions.GenVertexArrays
#define glGetError ::qm::render::gpu::gl_functions.GetError
#define glGetFramebufferAttachmentParameteriv ::qm::render::gpu::gl_functions.GetFramebufferAttachmentParameteriv
#define glGetIntegerv ::qm::render::gpu::gl_functions.GetIntegerv
#define glGetProgramInfoLog ::qm::render::gpu::gl_functions.GetProgramInfoLog
#define glGetProgramiv ::qm::render::gpu::gl_functions.GetProgramiv
#define glGetShaderInfoLog ::qm::render::gpu::gl_functions.GetShaderInfoLog
#define glGetShaderiv ::qm::render::gpu::gl_functions.GetShaderiv
#define glGetString ::qm::render::gpu::gl_functions.GetString
#define glGetUniformBlockIndex ::qm::render::gpu::gl_functions.GetUniformBlockIndex
#define glGetUniformLocation ::qm::render::gpu::gl_functions.GetUniformLocation
#define glLinkProgram ::qm::render::gpu::gl_functions.LinkProgram
#define glPixelStorei ::qm::render::gpu::gl_functions.PixelStorei
#define glReadPixels ::qm::render::gpu::gl_functions.ReadPixels
#define glSamplerParameterf ::qm::render::gpu::gl_functions.SamplerParameterf
#define glSamplerParameteri ::qm::render::gpu::gl_functions.SamplerParameteri
#define glShaderSource ::qm::render::gpu::gl_functions.ShaderSource
#define glTexParameteri ::qm::render::gpu::gl_functions.TexParameteri
#define glTexStorage2D ::qm::render::gpu::gl_functions.TexStorage2D
#define glTexStorage3D ::qm::render::gpu::gl_functions.TexStorage3D
#define glTexSubImage2D ::qm::render::gpu::gl_functions.TexSubImage2D
#define glTexSubImage3D ::qm::render::gpu::gl_functions.TexSubImage3D
#define glUniform1f ::qm::render::gpu::gl_functions.Uniform1f
#define glUniform1i ::qm::render::gpu::gl_functions.Uniform1i
#define glUniform2f ::qm::render::gpu::gl_functions.Uniform2f
#define glUniform2i ::qm::render::gpu::gl_functions.Uniform2i
#define glUniformBlockBinding ::qm::render::gpu::gl_functions.UniformBlockBinding
#define glUseProgram ::qm::render::gpu::gl_functions.UseProgram
#define glVertexAttribDivisor ::qm::render::gpu::gl_functions.VertexAttribDivisor
#define glVertexAttribIPointer ::qm::render::gpu::gl_functions.VertexAttribIPointer
#define glViewport ::qm::render::gpu::gl_functions.Viewport
