// The figures: for each set-up, the floor (a memcpy of the render target's bytes), and ours beside
// the peer for the background blit, the text window's blit, the firework burst and the whole frame.
// Names are "SETUP/FIGURE/WHO", which the table reads back.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/figures.h"
#include "bench/peer.h"
#include "scene/scene.h"
#include "shell/app.h"

namespace bench {
namespace {

const DWORD kKeyed = DDBLT_WAIT | DDBLT_KEYSRC;

// One peer per set-up, made the first time it is measured and kept.
Peer& peerFor(const Setup& setup) {
    static std::unique_ptr<Peer> peers[std::size(kSetups)];
    std::unique_ptr<Peer>& p = peers[&setup - kSetups];
    if (!p) p = std::make_unique<Peer>(setup);
    return *p;
}

IDirectDrawSurface4* renderTarget() { return frameworkObject->renderTarget; }

// Runs one of our figures: a warm-up call, then the timed loop with the allocations it makes.
template <class Body>
void measureOurs(benchmark::State& state, const Setup& setup, Body body) {
    useSetup(setup);
    body();
    const std::uint64_t before = allocations();
    for (auto _ : state) body();
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations() - before),
                                                  benchmark::Counter::kAvgIterations);
}

void floorCopy(benchmark::State& state, const Setup& setup) {
    const std::size_t bytes = static_cast<std::size_t>(setup.width) * setup.height * (setup.depth / 8);
    std::vector<std::uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void background(benchmark::State& state, const Setup& setup) {
    measureOurs(state, setup, [] {
        RECT whole = frameworkObject->renderRect, picture = {0, 0, 640, 480};
        renderTarget()->Blt(&whole, CanvasSurface, &picture, kKeyed, nullptr);
    });
}

void textWindow(benchmark::State& state, const Setup& setup) {
    useSetup(setup);
    RECT dest, source;
    textWindowRects(&dest, &source);
    measureOurs(state, setup, [&] { renderTarget()->Blt(&dest, CanvasSurface, &source, kKeyed, nullptr); });
}

void fireworks(benchmark::State& state, const Setup& setup) {
    measureOurs(state, setup, [] { DrawFireworks(frameworkObject->device, frameworkObject->viewport, &frameworkObject->renderRect); });
    state.counters["pixels"] = burstPixels();
}

void frame(benchmark::State& state, const Setup& setup) {
    measureOurs(state, setup, [] {
        resetTextWindow();
        RenderFrame();
    });
}

template <void (Peer::*Part)()>
void peer(benchmark::State& state, const Setup& setup) {
    Peer& p = peerFor(setup);
    (p.*Part)();
    for (auto _ : state) {
        (p.*Part)();
        benchmark::DoNotOptimize(p.target()->pixels);
    }
}

}  // namespace

const char* const kFigureNames[kFigures] = {"floor", "background", "text", "fireworks", "frame"};

void registerFigures() {
    using Fn = void (*)(benchmark::State&, const Setup&);
    struct Entry {
        const char* figure;
        const char* who;
        Fn fn;
    };
    const Entry entries[] = {
        {"floor", "memcpy", floorCopy},
        {"background", "ours", background},
        {"background", "peer", peer<&Peer::background>},
        {"text", "ours", textWindow},
        {"text", "peer", peer<&Peer::textWindow>},
        {"fireworks", "ours", fireworks},
        {"fireworks", "peer", peer<&Peer::fireworks>},
        {"frame", "ours", frame},
        {"frame", "peer", peer<&Peer::frame>},
    };
    for (const Setup& setup : kSetups)
        for (const Entry& e : entries) {
            const std::string name = std::string(setup.name) + "/" + e.figure + "/" + e.who;
            // The set-up by address: the peers and the environment are kept per entry of kSetups.
            const Setup* s = &setup;
            benchmark::RegisterBenchmark(name.c_str(), [fn = e.fn, s](benchmark::State& state) { fn(state, *s); })
                ->Unit(benchmark::kMicrosecond);
        }
}

}  // namespace bench
