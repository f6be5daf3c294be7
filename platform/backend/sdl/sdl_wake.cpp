// Waking the program's thread without a timeout: an ending signal (SIGINT, SIGTERM) lands on whichever
// thread the system picks, and an event that another of SDL's threads queues does not touch the display
// connection; both write a byte to a pipe that the wait for input watches beside it. An idle intro
// then sleeps until something happens. A signal becomes SDL_QUIT on the program's thread.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "backend/sdl/sdl_internal.h"
// After the kit's own names: it brings Xlib's macros.
#include <SDL_syswm.h>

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

std::atomic<int> compositor{-1};  // the Wayland connection's descriptor, watched by the relay

// Where SDL waits by itself (Wayland and others), it wakes itself for an event queued from another
// thread: this thread turns each signal into one.
// It also watches the Wayland connection. When the compositor goes, SDL's pump with libdecor's cairo
// plugin (0.1.1) can loop for ever in the plugin's dispatch on the failed connection, deaf to signals;
// every window being gone is a close, so an intro that has not ended 2 s after the hang-up ends here.
void* relaySignals(void*) {
    bool hungUp = false;
    for (;;) {
        pollfd fd[2] = {{fds[0], POLLIN, 0}, {hungUp ? -1 : compositor.load(), 0, 0}};
        const int ready = poll(fd, 2, hungUp ? 2000 : -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0 && hungUp) {
            debugLog("the compositor went away and the intro did not end: ending it");
            _exit(0);
        }
        if (fd[1].revents & (POLLHUP | POLLERR)) hungUp = true;
        if (!(fd[0].revents & POLLIN)) continue;
        char why = 0;
        const ssize_t n = read(fds[0], &why, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || why == 'q') return nullptr;
        takeSignals();  // a signal, or 'w': the connection to watch has changed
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

void wakeWatchCompositor(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!relaying || !window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return;
    // SDL loads libwayland-client itself; its descriptor call is taken from the copy already loaded.
    void* client = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
    auto getFd = client ? reinterpret_cast<int (*)(wl_display*)>(dlsym(client, "wl_display_get_fd")) : nullptr;
    if (getFd) compositor = getFd(info.info.wl.display);
    if (client) dlclose(client);
    poke('w');
}

}  // namespace kit::sdl
