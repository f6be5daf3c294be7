// Tracker modules through chiptune3's build of libopenmpt: a WebAssembly module of its own beside
// the program's, so the file's bytes are copied into its memory and the samples copied back.
#include <emscripten.h>

#include <cstring>

#include "backend/common/module.h"
#include "services/files.h"

namespace kit {

struct Module {
    int handle = 0;  // the openmpt_module's address in the library's memory
};

namespace {

EM_JS(int, pageModuleCreate, (const char* data, int size), { return Module.quill.moduleCreate(data, size); });
EM_JS(void, pageModuleError, (char* out, int size), { stringToUTF8(Module.quill.moduleError || "", out, size); });
EM_JS(int, pageModuleRead, (int handle, int rate, std::int16_t* out, int frames),
      { return Module.quill.moduleRead(handle, rate, out, frames); });
EM_JS(void, pageModuleDestroy, (int handle), { Module.quill.moduleDestroy(handle); });

Module* refuse(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    return nullptr;
}

}  // namespace

Module* moduleLoad(const std::string& data, const char* path, std::string* error) {
    const int handle = pageModuleCreate(data.data(), static_cast<int>(data.size()));
    if (handle == 0) {
        char message[256];
        pageModuleError(message, sizeof message);
        std::string text = std::string("\"") + path + "\" is not a module";
        if (*message != '\0') text += std::string(": ") + message;
        return refuse(error, text);
    }
    return new Module{handle};
}

int moduleRender(Module* module, int rate, std::int16_t* out, int frames) {
    return renderFrames(rate, out, frames, [&](std::int16_t* to, int count) {
        return module == nullptr ? 0 : pageModuleRead(module->handle, rate, to, count);
    });
}

void moduleFree(Module* module) {
    if (module == nullptr) return;
    pageModuleDestroy(module->handle);
    delete module;
}

}  // namespace kit
