// Interrupts (Ctrl+C, a termination, a hang-up) end the recording at the intro's next frame, and
// what it holds is finished and kept. A thread of its own takes them: the intro may be waiting in
// a call that a signal would only resume (an open of a pipe, a write to a full one), so from then
// on the thread breaks every such wait of the main thread; an intro that does not reach a frame in
// time, or a second interrupt, ends the run at once with every place as it was.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <mutex>
#include <thread>

#include "tools/capture/capture.h"

namespace capture {
namespace {

// How long the intro may take to its next frame once asked to end.
constexpr int graceMs = 3000;
constexpr int nudgeEveryMs = 20;

std::atomic<int> interruptedBy{0};
std::atomic<bool> inIntro{false};
pthread_t mainThread;
sigset_t endings;  // the interrupts this run takes: those not ignored when it started
int nudge = 0;     // the signal that breaks the main thread's waits

std::mutex placesMutex;  // held while a place changes, so that the end at once never meets it half done
std::vector<Place*>* heldPlaces = nullptr;

void onNudge(int) {}  // its only work is to end the call it arrives in (no SA_RESTART)

// Ends the run now: every place as it was, the signal's exit code.
[[noreturn]] void abandon(int sig) {
    placesMutex.lock();  // held until the end: nothing changes a place after this
    if (heldPlaces != nullptr && !heldPlaces->empty()) {
        for (Place* p : *heldPlaces) placeDiscard(p);
        static const char message[] = "quillbrook-capture: interrupted; ended at once, nothing was kept\n";
        if (write(STDERR_FILENO, message, sizeof message - 1) < 0) {
            // standard error closed: the exit code says it
        }
    }
    _exit(128 + sig);
}

// A signal among `endings` within `ms`, or 0.
int nextEnding(int ms) {
    const timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    const int sig = sigtimedwait(&endings, nullptr, &wait);
    return sig > 0 ? sig : 0;
}

void watch() {
    int sig = 0;
    while ((sig = sigwaitinfo(&endings, nullptr)) <= 0) {
    }
    interruptedBy = sig;
    // Until the process ends: the intro must come out, and what follows must not wait either (a
    // message to a full pipe).
    for (int waited = 0;; waited += nudgeEveryMs) {
        if (inIntro && waited >= graceMs) abandon(sig);
        pthread_kill(mainThread, nudge);
        if (nextEnding(nudgeEveryMs) != 0) abandon(sig);
    }
}

}  // namespace

void watchInterrupts() {
    mainThread = pthread_self();
    nudge = SIGRTMIN;
    struct sigaction quiet = {};
    quiet.sa_handler = onNudge;
    sigemptyset(&quiet.sa_mask);
    sigaction(nudge, &quiet, nullptr);
    sigemptyset(&endings);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now = {};
        // Ignored when the run started (nohup, a shell's background job), it stays ignored.
        if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        sigaddset(&endings, sig);
        // A handler of its own keeps the backend's away; blocked in every thread, none runs it.
        sigaction(sig, &quiet, nullptr);
    }
    // Blocked before any other thread exists, so that every thread made later has them blocked too.
    pthread_sigmask(SIG_BLOCK, &endings, nullptr);
    std::thread(watch).detach();
}

void interruptPlaces(std::vector<Place*>* held) {
    const std::lock_guard<std::mutex> hold(placesMutex);
    heldPlaces = held;
}

void interruptIntro(bool running) { inIntro = running; }

std::unique_lock<std::mutex> placesLocked() { return std::unique_lock<std::mutex>(placesMutex); }

int interruption() { return interruptedBy; }

}  // namespace capture
