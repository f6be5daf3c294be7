// Tracker modules through libopenmpt: loaded whole from a file, played on repeat, its log kept quiet.
#include <libopenmpt/libopenmpt.h>

#include <cstring>
#include <string>

#include "services/debug.h"
#include "services/files.h"
#include "backend/module.h"


namespace kit {

struct Module {
    openmpt_module* player = nullptr;
};

namespace {

void logToDebug(const char* message, void*) { debugLine("libopenmpt: %s", message ? message : ""); }

Module* refuse(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    return nullptr;
}

}  // namespace

Module* moduleLoad(const std::string& data, const char* path, std::string* error) {

    int code = 0;
    const char* message = nullptr;
    openmpt_module* player = openmpt_module_create_from_memory2(data.data(), data.size(), logToDebug, nullptr,
                                                                openmpt_error_func_store, nullptr, &code, &message,
                                                                nullptr);
    if (player == nullptr) {
        std::string text = notAModule(path, message);
        openmpt_free_string(message);
        return refuse(error, text);
    }
    openmpt_free_string(message);
    openmpt_module_set_repeat_count(player, -1);
    openmpt_module_set_render_param(player, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, 60);
    // No dither: its noise is random, and a recording must come out the same on every run.
    openmpt_module_ctl_set_integer(player, "dither", 0);
    return new Module{player};
}

int moduleRender(Module* module, int rate, std::int16_t* out, int frames) {
    return renderFrames(rate, out, frames, [&](std::int16_t* to, int count) {
        if (module == nullptr) return 0;
        return static_cast<int>(openmpt_module_read_interleaved_stereo(module->player, rate, std::size_t(count), to));
    });
}

void moduleFree(Module* module) {
    if (module == nullptr) return;
    openmpt_module_destroy(module->player);
    delete module;
}

}  // namespace kit
