// Tracker modules through libopenmpt, for the kit's sound library.
#pragma once
#include <cstdint>
#include <string>

namespace kit {

// Load from a file, render 16-bit stereo, repeat at the end.
struct Module;
Module* moduleLoad(const char* path, std::string* error);
int moduleRender(Module* module, int rate, std::int16_t* out, int frames);  // frames rendered
void moduleFree(Module* module);

}  // namespace kit
