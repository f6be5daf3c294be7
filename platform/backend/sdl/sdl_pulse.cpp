// The music on a PulseAudio server (or PipeWire's stand-in for one) through the server's own simple
// API, where one answers. On a loaded machine the stream needs about a second queued on the server;
// SDL's stream cannot drop what is queued, so a rebuild's stop would be heard half a second late and
// its restart as late again. Here every change of what plays (a stop, a start, a new module) drops the
// queue, and the change is heard at once. The library is loaded when asked for: a machine without it
// plays through SDL.
#include <dlfcn.h>
#include <pulse/simple.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "backend/sdl/sdl_internal.h"

namespace kit::sdl {

namespace {

struct Api {
    decltype(&pa_simple_new) open = nullptr;
    decltype(&pa_simple_write) write = nullptr;
    decltype(&pa_simple_flush) flush = nullptr;
    decltype(&pa_simple_free) free = nullptr;
};

bool loadApi(Api* api) {
    static void* library = dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);  // kept for the process
    if (!library) return false;
    api->open = reinterpret_cast<decltype(&pa_simple_new)>(dlsym(library, "pa_simple_new"));
    api->write = reinterpret_cast<decltype(&pa_simple_write)>(dlsym(library, "pa_simple_write"));
    api->flush = reinterpret_cast<decltype(&pa_simple_flush)>(dlsym(library, "pa_simple_flush"));
    api->free = reinterpret_cast<decltype(&pa_simple_free)>(dlsym(library, "pa_simple_free"));
    return api->open && api->write && api->flush && api->free;
}

// 1024 frames a turn (23 ms at 44.1 kHz): the writer looks for a drop that often, whatever is queued.
constexpr int kFrames = 1024;

struct Output {
    Api api;
    pa_simple* stream = nullptr;
    std::thread writer;
    std::mutex pullLock;  // the kit's audio lock: the pull never runs while it is held
    std::atomic<bool> running{false};
    std::atomic<bool> drop{false};
};
Output* output = nullptr;

void write(Output* o) {
    State& s = state();
    std::vector<std::int16_t> samples(2 * kFrames);
    while (o->running) {
        int error = 0;
        if (o->drop.exchange(false) && o->api.flush(o->stream, &error) < 0)
            debugLog("sound server: dropping the queue failed (%d)", error);
        {
            std::lock_guard<std::mutex> hold(o->pullLock);
            if (s.pull) s.pull(s.pullUser, samples.data(), kFrames);
            else std::memset(samples.data(), 0, samples.size() * sizeof samples[0]);
        }
        // Blocks while the server's queue is full: that paces the loop.
        if (o->api.write(o->stream, samples.data(), samples.size() * sizeof samples[0], &error) < 0) {
            debugLog("sound server: writing failed (%d); the music stops", error);
            return;
        }
    }
}

}  // namespace

bool pulseStart(int rate) {
    if (output) return true;
    auto* o = new Output;
    if (!loadApi(&o->api)) {
        delete o;
        return false;
    }
    // The queue a loaded machine needs (see sdl_audio.cpp); a user's own setting stays.
    setenv("PULSE_LATENCY_MSEC", "1000", 0);
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16NE;
    spec.rate = std::uint32_t(rate);
    spec.channels = 2;
    int error = 0;
    o->stream = o->api.open(nullptr, "Quillbrook", PA_STREAM_PLAYBACK, nullptr, "Music", &spec, nullptr, nullptr, &error);
    if (!o->stream) {
        debugLog("no sound server (%d); playing through SDL", error);
        delete o;
        return false;
    }
    o->running = true;
    o->writer = std::thread(write, o);
    output = o;
    debugLog("audio through the sound server's own stream, %d Hz", rate);
    return true;
}

bool pulseRunning() { return output != nullptr; }

void pulseLock() {
    if (output) output->pullLock.lock();
}

void pulseUnlock() {
    if (!output) return;
    output->drop = true;  // what changed under the lock is heard at once
    output->pullLock.unlock();
}

void pulseStop() {
    if (!output) return;
    output->running = false;
    output->drop = true;
    if (output->writer.joinable()) output->writer.join();  // at most one turn's write
    output->api.free(output->stream);
    delete output;
    output = nullptr;
}

}  // namespace kit::sdl
