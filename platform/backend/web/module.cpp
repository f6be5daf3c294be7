// Tracker modules through chiptune3's build of libopenmpt, a WebAssembly module of its own beside
// the program's. A live run hands the file's bytes to the page's audio worklet, which renders the
// music there (see audio.cpp); a scenario run renders on the virtual clock, on this thread, so the
// bytes go to the page's own copy of the library and the samples come back.
#include <emscripten.h>

#include <cstring>

#include "backend/module.h"
#include "backend/web/web.h"
#include "services/files.h"
#include "services/settings.h"

namespace kit {

struct Module {
    int handle = 0;         // the worklet's number for it, or its openmpt_module's address here
    bool inWorklet = false;
};

namespace {

EM_JS(int, pageMusicLoad, (const char* path, const char* data, int size),
      { return Module.quill.musicLoad(UTF8ToString(path), data, size); });
EM_JS(void, pageMusicFree, (int id), { Module.quill.musicFree(id); });
EM_JS(int, pageModuleCreate, (const char* data, int size), { return Module.quill.moduleCreate(data, size); });
EM_JS(void, pageModuleError, (char* out, int size), { stringToUTF8(Module.quill.moduleError || "", out, size); });
EM_JS(int, pageModuleRead, (int handle, int rate, std::int16_t* out, int frames),
      { return Module.quill.moduleRead(handle, rate, out, frames); });
EM_JS(void, pageModuleDestroy, (int handle), { Module.quill.moduleDestroy(handle); });
EM_JS(int, pageTakeRefusal, (char* path, int pathSize, char* message, int messageSize), {
    var r = Module.quill.takeRefusal();
    if (!r) return 0;
    stringToUTF8(r.path, path, pathSize);
    stringToUTF8(r.text, message, messageSize);
    return 1;
});

Module* refuse(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    return nullptr;
}

}  // namespace

// In the worklet the library's own verdict on the file comes later, and the debug output says it.
Module* moduleLoad(const std::string& data, const char* path, std::string* error) {
    const bool inWorklet = settings().scenario.empty();
    const int size = static_cast<int>(data.size());
    const int handle = inWorklet ? pageMusicLoad(path, data.data(), size) : pageModuleCreate(data.data(), size);
    if (handle == 0) {
        char message[256];
        pageModuleError(message, sizeof message);
        return refuse(error, notAModule(path, message));
    }
    return new Module{handle, inWorklet};
}

namespace web {

// The worklet's verdict on a module it did not take, said as the sound library says its own.
void sayLateRefusals() {
    char path[512], message[256];
    while (pageTakeRefusal(path, sizeof path, message, sizeof message)) sayModuleRefused(notAModule(path, message));
}

}  // namespace web

int moduleRender(Module* module, int rate, std::int16_t* out, int frames) {
    if (web::askingWhatPlays(module != nullptr && module->inWorklet ? module->handle : 0)) return 0;
    return renderFrames(rate, out, frames, [&](std::int16_t* to, int count) {
        return module == nullptr || module->inWorklet ? 0 : pageModuleRead(module->handle, rate, to, count);
    });
}

void moduleFree(Module* module) {
    if (module == nullptr) return;
    if (module->inWorklet)
        pageMusicFree(module->handle);
    else
        pageModuleDestroy(module->handle);
    delete module;
}

}  // namespace kit
