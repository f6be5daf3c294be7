// What the kit does on X11 beside SDL: waiting for input on the display connection, and noticing that
// the intro's window was destroyed from outside.
// The kit's headers first: Xlib's macros (None, Bool, ...) would clash with their names.
#include "backend/sdl/sdl_internal.h"

#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kit::sdl {

namespace {

struct X11 {
    bool probed = false;
    Display* display = nullptr;  // null off X11
    XErrorHandler previous = nullptr;
    bool handlerInstalled = false;
    Window intro = 0;            // the intro's X window while it exists
    bool introGone = false;      // destroyed by someone else: the kit reports a close once
    bool goneReported = false;
};
X11& x11() {
    static X11 x;
    return x;
}

bool x11Info(SDL_Window* window, SDL_SysWMinfo* info) {
    SDL_VERSION(&info->version);
    return window && SDL_GetWindowWMInfo(window, info) && info->subsystem == SDL_SYSWM_X11;
}

// Only errors that come from the loss of the intro's window are the kit's to take. A window destroyed
// from outside (xdotool windowclose, a client killer) answers the next request on it with BadWindow or
// BadDrawable; from then until the kit has taken its close, SDL keeps working on what it knew of the
// window (events queued before the loss make it ask for the window's parent, and use what it did not
// get), so BadWindow and BadDrawable are all that loss; and BadGC, when SDL frees the graphics context
// that it asked to make on the window after the loss, which the server never made. Every other error
// goes where it went before.
int onXError(Display* display, XErrorEvent* error) {
    X11& x = x11();
    const bool lost = error->error_code == BadWindow || error->error_code == BadDrawable;
    const bool lostGc = x.introGone && error->error_code == BadGC;
    if (x.intro && (lostGc || (lost && (error->resourceid == x.intro || x.introGone)))) {
        if (!x.introGone) debugLog("the window was destroyed from outside: closing");
        x.introGone = true;
        return 0;
    }
    return x.previous ? x.previous(display, error) : 0;
}

// The intro's window destroyed from outside, seen in its DestroyNotify as SDL reads it: a prompt over
// it ends at once, whether or not anything asks the server about the window meanwhile. The display's
// other events only pass through here; none is queued as an SDL event.
int onSdlEvent(void*, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT) return 1;
    X11& x = x11();
    const SDL_SysWMmsg* m = event->syswm.msg;
    if (m && m->subsystem == SDL_SYSWM_X11 && m->msg.x11.event.type == DestroyNotify && x.intro &&
        m->msg.x11.event.xdestroywindow.window == x.intro && !x.introGone) {
        debugLog("the window was destroyed from outside: closing");
        x.introGone = true;
    }
    return 0;
}

}  // namespace

void x11Forget() { x11() = X11{}; }

bool x11IntroGone() { return x11().introGone; }

void x11WatchWindow(SDL_Window* window) {
    X11& x = x11();
    SDL_SysWMinfo info;
    if (!x11Info(window, &info)) return;
    if (!x.handlerInstalled) {
        x.previous = XSetErrorHandler(onXError);
        x.handlerInstalled = true;
    }
    SDL_SetEventFilter(onSdlEvent, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    x.display = info.info.x11.display;
    x.probed = true;
    x.intro = info.info.x11.window;
    x.introGone = false;
    x.goneReported = false;
}

void x11MarkDialog(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11Info(window, &info)) return;
    // SDL names every window "normal", which a window manager decorates and lets minimise on its own;
    // a dialog is minimised with the window it belongs to (SDL marks it transient for that one).
    Display* d = info.info.x11.display;
    const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    const Atom dialog = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(d, info.info.x11.window, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialog), 1);
    // Moved and closed only (Motif's hints, which window managers still read): no minimise of its own.
    struct {
        unsigned long flags, functions, decorations;
        long inputMode;
        unsigned long status;
    } hints = {1 | 2, 4 | 32, 2 | 8 | 16, 0, 0};  // functions and decorations: move, close; border, title, menu
    const Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    XChangeProperty(d, info.info.x11.window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&hints), 5);
    // Modal: a window manager that restores or activates the intro's window gives the keys to the dialog
    // (SDL's own states, such as skipping the taskbar, stay).
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    const Atom modal = XInternAtom(d, "_NET_WM_STATE_MODAL", False);
    XChangeProperty(d, info.info.x11.window, state, XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(&modal), 1);
}

namespace {
// The window's gravity: which point of it the window manager keeps where the program places it.
void setGravity(SDL_Window* window, int gravity) {
    SDL_SysWMinfo info;
    if (!x11Info(window, &info)) return;
    Display* d = info.info.x11.display;
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    long supplied = 0;
    if (!XGetWMNormalHints(d, info.info.x11.window, hints, &supplied)) hints->flags = 0;
    hints->flags |= PWinGravity;
    hints->win_gravity = gravity;
    XSetWMNormalHints(d, info.info.x11.window, hints);
    XFree(hints);
}
}  // namespace

// SDL places a window by its client area, taking off the frame that the window manager reports; a
// window not yet shown has no frame reported, and by the default gravity the window manager puts the
// frame's corner where the client area was asked for, a title bar too low. Static gravity asks it to
// keep the client area itself in place.
void x11PlaceByClient(SDL_Window* window) { setGravity(window, StaticGravity); }

// Shown: SDL's later moves take the frame into account themselves, by the default gravity.
void x11PlaceByFrame(SDL_Window* window) { setGravity(window, NorthWestGravity); }

namespace {

// The frame the window manager gives a normal window, asked of it with a window of our own that is
// never shown (_NET_REQUEST_FRAME_EXTENTS): known before the intro's window is first shown, so that
// the program places its client area where it means to. False where no window manager answers.
bool askFrameExtents(long extents[4]) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    bool got = false;
    const Window root = DefaultRootWindow(d);
    const Atom request = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom frame = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    const Atom supported = XInternAtom(d, "_NET_SUPPORTED", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    bool answers = false;
    if (XGetWindowProperty(d, root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &left, &data) == Success &&
        data) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        answers = std::find(atoms, atoms + count, request) != atoms + count;
        XFree(data);
    }
    if (answers) {
        XSetWindowAttributes a{};
        a.event_mask = PropertyChangeMask;
        const Window probe = XCreateWindow(d, root, 0, 0, 640, 480, 0, CopyFromParent, InputOutput, CopyFromParent,
                                           CWEventMask, &a);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = probe;
        e.xclient.message_type = request;
        e.xclient.format = 32;
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(d);
        // A window manager that lists the request answers at once; half a second at most.
        const Uint64 until = SDL_GetTicks64() + 500;
        while (!got && SDL_GetTicks64() < until) {
            XEvent in;
            if (XCheckTypedWindowEvent(d, probe, PropertyNotify, &in)) {
                if (in.xproperty.atom != frame) continue;
                data = nullptr;
                if (XGetWindowProperty(d, probe, frame, 0, 4, False, XA_CARDINAL, &type, &format, &count, &left, &data) ==
                        Success && data && count == 4) {
                    const long* v = reinterpret_cast<const long*>(data);  // left, right, top, bottom
                    extents[0] = v[0], extents[1] = v[2], extents[2] = v[1], extents[3] = v[3];
                    got = true;
                }
                if (data) XFree(data);
                continue;
            }
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            poll(&fd, 1, int(until - SDL_GetTicks64()));
        }
        XDestroyWindow(d, probe);
    }
    XCloseDisplay(d);
    return got;
}

}  // namespace

bool x11FrameExtents(int* left, int* top, int* right, int* bottom) {
    static int asked = 0;  // 0 not yet, 1 known, -1 none
    static long extents[4] = {};
    if (asked == 0) {
        const char* driver = SDL_GetCurrentVideoDriver();
        asked = driver && std::strcmp(driver, "x11") == 0 && askFrameExtents(extents) ? 1 : -1;
        if (asked == 1) debugLog("frame extents %ld %ld %ld %ld", extents[0], extents[1], extents[2], extents[3]);
    }
    if (asked < 0) return false;
    *left = int(extents[0]), *top = int(extents[1]), *right = int(extents[2]), *bottom = int(extents[3]);
    return true;
}

void x11BeforeDestroy() {
    X11& x = x11();
    if (!x.introGone || !x.display) return;
    // SDL hides a shown window before destroying it and waits for the server's UnmapNotify, which a
    // window that no longer exists never gets: the wait is answered from here.
    XEvent unmap{};
    unmap.xunmap.type = UnmapNotify;
    unmap.xunmap.display = x.display;
    unmap.xunmap.event = x.intro;
    unmap.xunmap.window = x.intro;
    XPutBackEvent(x.display, &unmap);
}

void x11ForgetWindow() {
    X11& x = x11();
    // The answers to SDL's last requests on a lost window are taken now, while the kit's handler is
    // still in place (SDL puts back the one it found when it closes the display).
    if (x.introGone && x.display) XSync(x.display, False);
    x.intro = 0;
    x.introGone = false;
}

bool x11WindowLost() {
    X11& x = x11();
    if (!x.introGone || x.goneReported) return false;
    x.goneReported = true;
    return true;
}

int waitForEvent(SDL_Event* event, int timeoutMs, SDL_Window* window) {
    // SDL's own wait wakes itself up by sending an event, over a second X connection, to the newest
    // window; when that is a prompt the kit destroys meanwhile, the server may take the destroy first
    // and answer the wake-up with BadWindow, which ends the process. On X11 the kit waits on the display
    // connection itself, so that no wake-up is ever sent, and on the wake pipe (sdl_wake.cpp) for
    // signals and for events queued by SDL's other threads.
    X11& x = x11();
    if (!x.probed && window) {
        SDL_SysWMinfo info;
        x.display = x11Info(window, &info) ? info.info.x11.display : nullptr;
        x.probed = true;
    }
    if (!x.display) {
        takeSignals();
        return SDL_WaitEventTimeout(event, timeoutMs);
    }
    const Uint64 start = SDL_GetTicks64();
    bool arriving = false;
    for (;;) {
        takeSignals();
        if (SDL_PollEvent(event)) return 1;
        if (x.introGone && !x.goneReported) return 0;  // the caller sees the loss
        if (XPending(x.display) > 0) continue;  // flushed; what was read meanwhile is pumped next turn
        int wait = -1;
        if (timeoutMs >= 0) {
            const Uint64 spent = SDL_GetTicks64() - start;
            if (spent >= Uint64(timeoutMs)) return 0;
            wait = int(Uint64(timeoutMs) - spent);
        }
        // Another thread pokes the pipe just before it queues its event: give it a moment to land.
        if (arriving) wait = wait < 0 ? 10 : std::min(wait, 10);
        arriving = false;
        pollfd fd[2] = {{ConnectionNumber(x.display), POLLIN, 0}, {wakeDescriptor(), POLLIN, 0}};
        const int ready = poll(fd, fd[1].fd >= 0 ? 2 : 1, wait);
        if (ready < 0 && errno != EINTR) {
            // No way left to wait for input: say so and close as a signal would.
            std::fprintf(stderr, "quillbrook: waiting for input failed: %s\n", std::strerror(errno));
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            continue;
        }
        if (ready > 0 && (fd[1].revents & POLLIN)) arriving = wakeDrain();
    }
}

}  // namespace kit::sdl
