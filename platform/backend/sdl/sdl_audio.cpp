// The audio stream: 16-bit stereo pulled from the kit on SDL's audio thread (or on the sound server's
// own stream, sdl_pulse.cpp, where a server answers). The device stays open from
// the first stream to the backend's end: a rebuild closes and reopens the sound library, and opening a
// device (a sound server's connection, its buffers filling) takes far longer than the rebuild itself.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "backend/sdl/sdl_internal.h"

namespace kit::sdl {

namespace {

void callback(void*, Uint8* stream, int len) {
    State& s = state();
    // Between streams the device plays silence.
    if (s.pull) s.pull(s.pullUser, reinterpret_cast<std::int16_t*>(stream), len / 4);
    else std::memset(stream, 0, static_cast<std::size_t>(len));
}

SDL_AudioDeviceID openDevice(int rate, bool silent) {
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // 4096 frames (93 ms at 44.1 kHz): on a loaded machine a shorter buffer runs dry now and then, and
    // a tracker tune has no use for lower latency. SDL waits two buffers' time when it closes a device,
    // at the intro's end (a signal must end it within 150 ms): the silent output, which cannot run dry
    // audibly, takes 512.
    want.samples = silent ? 512 : 4096;
    want.callback = callback;
    // SDL asks a PulseAudio server for a stream about one device buffer long: on a loaded machine the
    // audio thread is late by more than that a few times a minute, and the stream runs dry. The server
    // keeps half of the latency asked for on its own side, so the stream's own cushion is about half of
    // it: a second rode out a machine at load 8 where half a second still ran dry now and then (a user's
    // own setting is left as it is).
    setenv("PULSE_LATENCY_MSEC", "1000", 0);
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts whatever the device wants from what the kit produces.
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

// ALSA's library writes its own complaints to standard error (eight lines when no card exists) while
// SDL looks for a device. Its handler is process-wide: loaded here first, SDL's load finds it set.
typedef void (*AlsaErrorHandler)(const char* file, int line, const char* function, int err, const char* fmt, ...);
void alsaQuiet(const char*, int, const char*, int, const char*, ...) {}
void silenceAlsa() {
    static bool done = false;
    if (done) return;
    done = true;
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);  // kept open: the handler lives in it
    if (!alsa) return;
    auto setHandler = reinterpret_cast<int (*)(AlsaErrorHandler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(alsaQuiet);
}

void setPull(AudioPull pull, void* user) {
    State& s = state();
    lockAudio();
    s.pull = pull;
    s.pullUser = user;
    unlockAudio();
}

}  // namespace

bool openAudio(int rate, AudioPull pull, void* user) {
    State& s = state();
    if (!pull || rate <= 0) return false;
    if ((s.audio || pulseRunning()) && s.audioRate == rate) {
        setPull(pull, user);
        return true;
    }
    releaseAudio();
    // A closing intro (a signal during start-up) plays nothing: opening a device can take a tenth of a
    // second, and no pull ever comes.
    if (endingSignalled()) {
        s.audioRate = rate;
        setPull(pull, user);
        debugLog("no audio opened: closing");
        return true;
    }
    if (pulseStart(rate)) {
        s.audioRate = rate;
        setPull(pull, user);
        return true;
    }
    SDL_AudioDeviceID device = 0;
    silenceAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) device = openDevice(rate, false);
    if (!device) {
        // No sound hardware: play into SDL's silent driver so that the music keeps its pace.
        debugLog("no audio device (%s); using the silent output", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) device = openDevice(rate, true);
    }
    if (!device) {
        debugLog("silent output failed too: %s", SDL_GetError());
        return false;
    }
    debugLog("audio driver %s, %d Hz", SDL_GetCurrentAudioDriver(), rate);
    s.audio = device;
    s.audioRate = rate;
    setPull(pull, user);
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void closeAudio() {
    // Waits for a pull in progress; from here on the device plays silence.
    setPull(nullptr, nullptr);
}

void releaseAudio() {
    State& s = state();
    pulseStop();
    if (!s.audio) {
        s.audioRate = 0;
        s.pull = nullptr;
        s.pullUser = nullptr;
        return;
    }
    SDL_CloseAudioDevice(s.audio);  // waits for the callback to finish
    s.audio = 0;
    s.audioRate = 0;
    s.pull = nullptr;
    s.pullUser = nullptr;
}

void lockAudio() {
    pulseLock();
    if (state().audio) SDL_LockAudioDevice(state().audio);
}

void unlockAudio() {
    if (state().audio) SDL_UnlockAudioDevice(state().audio);
    pulseUnlock();
}

}  // namespace kit::sdl
