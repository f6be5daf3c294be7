// The audio stream: 16-bit stereo pulled from the kit on SDL's audio thread.
#include "backend/sdl/sdl_internal.h"

namespace kit::sdl {

namespace {

void callback(void*, Uint8* stream, int len) {
    State& s = state();
    s.pull(s.pullUser, reinterpret_cast<std::int16_t*>(stream), len / 4);
}

SDL_AudioDeviceID openDevice(int rate) {
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = callback;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts whatever the device wants from what the kit produces.
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

}  // namespace

bool openAudio(int rate, AudioPull pull, void* user) {
    State& s = state();
    if (!pull || rate <= 0) return false;
    if (s.audio) closeAudio();
    s.pull = pull;
    s.pullUser = user;
    SDL_AudioDeviceID device = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) device = openDevice(rate);
    if (!device) {
        // No sound hardware: play into SDL's silent driver so that the music keeps its pace.
        debugLog("no audio device (%s); using the silent output", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) device = openDevice(rate);
    }
    if (!device) {
        debugLog("silent output failed too: %s", SDL_GetError());
        s.pull = nullptr;
        s.pullUser = nullptr;
        return false;
    }
    debugLog("audio driver %s, %d Hz", SDL_GetCurrentAudioDriver(), rate);
    s.audio = device;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void closeAudio() {
    State& s = state();
    if (!s.audio) return;
    SDL_CloseAudioDevice(s.audio);  // waits for the callback to finish
    s.audio = 0;
    s.pull = nullptr;
    s.pullUser = nullptr;
}

void lockAudio() {
    if (state().audio) SDL_LockAudioDevice(state().audio);
}

void unlockAudio() {
    if (state().audio) SDL_UnlockAudioDevice(state().audio);
}

}  // namespace kit::sdl
