// The audio stream: Web Audio buffers scheduled a little ahead on the audio clock. There is one
// thread, so the pull runs whenever the program draws a frame or waits, and the lock has nothing to do.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "backend/web/web.h"

namespace kit::web {
namespace {

EM_JS(int, pageOpenAudio, (int rate), { return Module.quill.openAudio(rate); });
EM_JS(void, pageCloseAudio, (), { Module.quill.closeAudio(); });
EM_JS(int, pageAudioNeed, (), { return Module.quill.audioNeed(); });
EM_JS(void, pageAudioQueue, (const std::int16_t* samples, int frames), { Module.quill.audioQueue(samples, frames); });

constexpr int chunkFrames = 2048;

AudioPull pull = nullptr;
void* pullUser = nullptr;
std::vector<std::int16_t> chunk;

}  // namespace

bool openAudio(int rate, AudioPull pullSamples, void* user) {
    if (!pageOpenAudio(rate)) return false;
    pull = pullSamples;
    pullUser = user;
    chunk.assign(chunkFrames * 2, 0);
    return true;
}

void closeAudio() {
    pageCloseAudio();
    pull = nullptr;
}

void unlockAudio() {}

void feedAudio() {
    if (pull == nullptr) return;
    for (int need = pageAudioNeed(); need > 0;) {
        const int frames = std::min(need, chunkFrames);
        pull(pullUser, chunk.data(), frames);
        pageAudioQueue(chunk.data(), frames);
        need -= frames;
    }
}

}  // namespace kit::web
