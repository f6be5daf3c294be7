// The sound library's functions over the kit's module player. A library that has been started and
// initialised owns one audio stream; loaded modules are small handle numbers (1, 2, ...) valid until
// MIDASclose. Every call leaves one trace line: `sound NAME ARGS -> RESULT`.
#include "midas.h"

#include <new>
#include <string>
#include <vector>

#include "backend/module.h"
#include "kitinternal.h"
#include "services/debug.h"
#include "services/faults.h"
#include "services/objects.h"
#include "services/trace.h"
#include "sound/errors.h"
#include "sound/stream.h"
#include "sound/wholefile.h"

namespace {

struct Library {
    bool started = false;
    std::int32_t lastError = sound::errOK;
    std::vector<kit::Module*> modules;  // handle N is modules[N - 1]; freed ones are null
    std::uint32_t plays = 0;            // play handles given out since start-up
};
Library library;

std::int32_t fail(std::int32_t code) {
    library.lastError = code;
    return 0;
}


// Stops the sound, frees every module and closes the stream: the state before MIDASstartup.
void shutDown() {
    sound::setBackgroundPlay(false);
    sound::setPlayingModule(nullptr);
    sound::closeStream();
    for (kit::Module*& module : library.modules) {
        if (!module) continue;
        kit::moduleFree(module);
        kit::countObject("module", -1);
        module = nullptr;
    }
    library.modules.clear();
    library.plays = 0;
    library.started = false;
}

kit::Module* moduleOf(MIDASmodule handle) {
    if (handle == 0 || handle > library.modules.size()) return nullptr;
    return library.modules[handle - 1];
}

std::int32_t startup() {
    // A second start-up without a close (the program's software fallback) starts afresh.
    if (library.started) shutDown();
    std::int32_t code = 0;
    if (kit::takeFault(kit::Fault::SoundStartup, &code)) return fail(code);
    library.started = true;
    return 1;
}

std::int32_t init() {
    if (!library.started) return fail(sound::errNotStarted);
    std::int32_t code = 0;
    if (kit::takeFault(kit::Fault::SoundInit, &code)) return fail(code);
    if (!sound::openStream()) return fail(sound::errSoundDevice);
    return 1;
}

MIDASmodule loadModule(const char* fileName) {
    if (!sound::streamOpen()) return fail(sound::errNotInitialised);
    if (!fileName) return fail(sound::errLoadModule);
    std::int32_t code = 0;
    if (kit::takeFault(kit::Fault::SoundLoad, &code)) return fail(code);
    try {
        library.modules.reserve(library.modules.size() + 1);
        std::string error;
        // The program gives no notice of a module it cannot load: the debug output says why.
        // Read once, without waiting on a pipe, and what was read is what is checked and played.
        std::string data;
        if (!kit::readModuleFile(fileName, &data, &error)) {
            kit::sayModuleRefused(error);
            return fail(sound::errLoadModule);
        }
        if (!sound::moduleFileWhole(data)) {
            kit::debugLine("MIDASloadModule: \"%s\" refused: cut short", fileName);
            return fail(sound::errLoadModule);
        }
        kit::Module* module = kit::moduleLoad(data, fileName, &error);
        if (!module) {
            kit::sayModuleRefused(error);
            return fail(sound::errLoadModule);
        }
        library.modules.push_back(module);
        kit::countObject("module", +1);
        return static_cast<MIDASmodule>(library.modules.size());
    } catch (const std::bad_alloc&) {
        return fail(sound::errOutOfMemory);
    }
}

MIDASmodulePlayHandle playModule(MIDASmodule module) {
    if (!sound::streamOpen()) return fail(sound::errNotInitialised);
    kit::Module* loaded = moduleOf(module);
    if (!loaded) return fail(sound::errBadModule);
    // The player repeats every module at its end; a song that should stop is not asked for.
    sound::setPlayingModule(loaded);
    return ++library.plays;
}

}  // namespace

std::int32_t MIDASstartup() {
    std::int32_t result = startup();
    if (kit::traceEnabled()) kit::trace("sound MIDASstartup -> %d", result);
    return result;
}

std::int32_t MIDASinit() {
    std::int32_t result = init();
    if (kit::traceEnabled()) kit::trace("sound MIDASinit -> %d", result);
    return result;
}

std::int32_t MIDASstartBackgroundPlay(std::uint32_t pollRate) {
    std::int32_t result = 1;
    if (sound::streamOpen())
        sound::setBackgroundPlay(true);
    else
        result = fail(sound::errNotInitialised);
    if (kit::traceEnabled()) kit::trace("sound MIDASstartBackgroundPlay %u -> %d", pollRate, result);
    return result;
}

MIDASmodule MIDASloadModule(const char* fileName) {
    MIDASmodule result = loadModule(fileName);
    if (kit::traceEnabled()) {
        if (fileName)
            kit::trace("sound MIDASloadModule \"%s\" -> %u", kit::traceQuote(fileName).c_str(), result);
        else
            kit::trace("sound MIDASloadModule (null) -> %u", result);
    }
    return result;
}

MIDASmodulePlayHandle MIDASplayModule(MIDASmodule module, std::int32_t loopSong) {
    MIDASmodulePlayHandle result = playModule(module);
    if (kit::traceEnabled()) kit::trace("sound MIDASplayModule %u %d -> %u", module, loopSong, result);
    return result;
}

std::int32_t MIDASstopBackgroundPlay() {
    // Stopping what never started is harmless: the program's final stop may do so.
    std::int32_t result = 1;
    if (sound::streamOpen())
        sound::setBackgroundPlay(false);
    else
        result = fail(sound::errNotInitialised);
    if (kit::traceEnabled()) kit::trace("sound MIDASstopBackgroundPlay -> %d", result);
    return result;
}

std::int32_t MIDASclose() {
    shutDown();
    if (kit::traceEnabled()) kit::trace("sound MIDASclose -> 1");
    return 1;
}

std::int32_t MIDASgetLastError() {
    std::int32_t result = library.lastError;
    if (kit::traceEnabled()) kit::trace("sound MIDASgetLastError -> %d", result);
    return result;
}

const char* MIDASgetErrorMessage(std::int32_t errorCode) {
    const char* text = sound::errorText(errorCode);
    if (kit::traceEnabled())
        kit::trace("sound MIDASgetErrorMessage %d -> \"%s\"", errorCode, kit::traceQuote(text).c_str());
    return text;
}
