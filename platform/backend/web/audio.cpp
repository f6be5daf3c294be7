// The audio stream. The music is rendered in the page's audio worklet, not on the program's thread,
// so it plays on while a hidden tab holds the program; what the worklet plays is what the stream's
// pull would play. Every change to that is made under the audio lock, so at each unlock the pull is
// asked, once, which module it would render (module.cpp notes it instead of rendering), and the
// worklet is told.
#include <emscripten.h>

#include <cstdint>

#include "backend/web/web.h"

namespace kit::web {
namespace {

EM_JS(int, pageOpenAudio, (int rate), { return Module.quill.openAudio(rate); });
EM_JS(void, pageCloseAudio, (), { Module.quill.closeAudio(); });
EM_JS(void, pageMusicPlay, (int id), { Module.quill.musicPlay(id); });

AudioPull pull = nullptr;
void* pullUser = nullptr;
bool asking = false;
int heard = 0;  // the module that the pull asked for while asking

}  // namespace

bool openAudio(int rate, AudioPull pullSamples, void* user) {
    if (!pageOpenAudio(rate)) return false;
    pull = pullSamples;
    pullUser = user;
    return true;
}

void closeAudio() {
    pageCloseAudio();
    pull = nullptr;
}

void unlockAudio() {
    if (pull == nullptr) return;
    std::int16_t probe[2];
    asking = true;
    heard = 0;
    pull(pullUser, probe, 1);
    asking = false;
    pageMusicPlay(heard);
}

bool askingWhatPlays(int id) {
    if (!asking) return false;
    heard = id;
    return true;
}

}  // namespace kit::web
