// The caption of the intro's window, which its message boxes carry too: one place for every test.
#pragma once

namespace tests {

inline constexpr char WindowCaption[] = "Direct3D Quillbrook Intro by Tamsel (DirectX 6 Required)";

}  // namespace tests
