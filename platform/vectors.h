// Which vector kernels this build compiles. QUILL_PORTABLE (the CMake option of that name) keeps
// only the portable paths, which every processor and WebAssembly run; they draw the same pixels.
#pragma once

#if defined(__SSE2__) && !defined(QUILL_PORTABLE)
#define KIT_SSE2 1
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(QUILL_PORTABLE)
#define KIT_X86_VECTORS 1
#endif
