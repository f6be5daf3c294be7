// Tracker modules through libopenmpt: loaded whole from a file, played on repeat, its log kept quiet.
#include <libopenmpt/libopenmpt.h>

#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "backend/module.h"
#include "backend/native/load_budget.h"
#include "services/debug.h"
#include "services/files.h"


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

// What loading a module may take: a small multiple of its bytes (the module as the player keeps
// it, with what it builds while reading) and a fixed part (the player's own tables and buffers).
std::size_t loadBudget(std::size_t fileBytes) { return (32u << 20) + 8 * fileBytes; }

}  // namespace

Module* moduleLoad(const std::string& data, const char* path, std::string* error) {

    int code = 0;
    const char* message = nullptr;
    openmpt_module* player = nullptr;
    bool overBudget = false;
    {
#if defined(__SANITIZE_ADDRESS__)
        // libopenmpt leaves a packed module's zlib state (7 KB) behind when an allocation fails
        // midway: the library's, once per refused file, not reported.
        const __lsan::ScopedDisabler libraryLeaks;
#endif
        const LoadBudget budget(loadBudget(data.size()));
        player = openmpt_module_create_from_memory2(data.data(), data.size(), logToDebug, nullptr,
                                                    openmpt_error_func_store, nullptr, &code, &message, nullptr);
        overBudget = budget.exceeded();
    }
    if (overBudget) {
        if (player != nullptr) openmpt_module_destroy(player);
        openmpt_free_string(message);
        return refuse(error, std::string("\"") + path + "\" asks for more than " +
                                 std::to_string(loadBudget(data.size()) >> 20) + " MB to load");
    }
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
