// Waking the program's thread without a timeout: an ending signal (SIGINT, SIGTERM) lands on whichever
// thread the system picks, and an event that another of SDL's threads queues does not touch the display
// connection; both write a byte to a pipe that the wait for input watches beside it. An idle intro
// then sleeps until something happens. A signal becomes SDL_QUIT on the program's thread.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "backend/sdl/sdl_internal.h"

namespace kit::sdl {

namespace {

int fds[2] = {-1, -1};
std::atomic<bool> signalled{false};  // a signal not yet turned into SDL_QUIT
std::atomic<bool> ending{false};     // an ending signal has come, ever
SDL_threadID programThread = 0;
bool watching = false;
pthread_t relay{};
bool relaying = false;

void poke(char why) {
    if (fds[1] < 0) return;
    const int saved = errno;
    (void)!write(fds[1], &why, 1);  // a full pipe already wakes the wait
    errno = saved;
}

void onSignal(int) {
    ending.store(true);
    signalled.store(true);
    poke('s');
}

// Called on the thread that queues the event, before it is queued (see waitForEvent on X11).
int onEvent(void*, SDL_Event*) {
    if (SDL_ThreadID() != programThread) poke('e');
    return 0;
}

// Where SDL waits by itself (Wayland and others), it wakes itself for an event queued from another
// thread: this thread turns each signal into one.
void* relaySignals(void*) {
    char why = 0;
    for (;;) {
        const ssize_t n = read(fds[0], &why, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || why == 'q') return nullptr;
        takeSignals();
    }
}

}  // namespace

void wakeStart() {
    if (fds[0] >= 0) return;
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        debugLog("wake pipe: %s", std::strerror(errno));
        fds[0] = fds[1] = -1;
        return;
    }
    programThread = SDL_ThreadID();
    // SDL's own handlers only set a flag that its next pump reads; these take their place.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    for (int sig : {SIGINT, SIGTERM}) {
        struct sigaction now = {};
        if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;  // someone else's
        struct sigaction ours = {};
        ours.sa_handler = onSignal;
        sigemptyset(&ours.sa_mask);
        ours.sa_flags = SA_RESTART;
        sigaction(sig, &ours, nullptr);
    }
}

void wakeWatchEvents(bool ownWait) {
    if (fds[0] < 0) return;
    if (ownWait) {
        if (!watching) SDL_AddEventWatch(onEvent, nullptr);
        watching = true;
        return;
    }
    if (relaying) return;
    fcntl(fds[0], F_SETFL, 0);  // the relay blocks on it
    relaying = pthread_create(&relay, nullptr, relaySignals, nullptr) == 0;
}

void wakeStop() {
    if (watching) SDL_DelEventWatch(onEvent, nullptr);
    watching = false;
    if (relaying) {
        poke('q');
        pthread_join(relay, nullptr);
        relaying = false;
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
    }
}

int wakeDescriptor() { return relaying ? -1 : fds[0]; }

bool wakeDrain() {
    bool queued = false;
    char bytes[64];
    ssize_t n;
    while ((n = read(fds[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i) queued |= bytes[i] == 'e';
    return queued;
}

void takeSignals() {
    if (!signalled.exchange(false)) return;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

bool endingSignalled() { return ending.load(); }

}  // namespace kit::sdl
