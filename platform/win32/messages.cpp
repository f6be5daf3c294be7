// The thread's message queue and the default window procedure. Backend events become the
// messages Win32 would post or send; WM_QUIT comes once the posted messages are gone, and WM_PAINT
// only when nothing else is waiting.
#include <algorithm>

#include "services/faults.h"
#include "win32.h"

namespace win32 {

// Carries backend events to the window procedure. pumpBackendEvents hands each event to
// handleEvent, which either posts a message to the shared queue or updates the window and sends
// its message at once. GetMessageA and PeekMessageA pump first and then ask nextMessage, which
// tries posted messages, the quit flag and the paint flag in that order. When it finds nothing,
// checkCursor gets a turn and the queue is read again, because the window procedure may have
// posted something meanwhile.
Queue& queue() {
    static Queue q;
    return q;
}

namespace {

HWND mainWindow() { return GetActiveWindow(); }

void post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    MSG m = {};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wp;
    m.lParam = lp;
    m.time = timeGetTime();
    queue().posted.push_back(m);
}

// A null hwnd accepts every window's messages and a range of 0 to 0 every message; otherwise both
// ends of the range are included.
bool matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
    if (hwnd && m.hwnd != hwnd) return false;
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

// The next message the queue would hand out, without waiting; false when there is none.
bool nextMessage(MSG* out, HWND hwnd, UINT lo, UINT hi, bool remove) {
    Queue& q = queue();
    // Takes the oldest match. Messages the filter skips keep their place for a later call.
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!matches(*it, hwnd, lo, hi)) continue;
        *out = *it;
        if (remove) q.posted.erase(it);
        return true;
    }
    // Quitting is a flag rather than a queue entry, so it waits behind the posted messages that
    // match. The window filter does not hide it, but a message range does.
    if (q.quitPosted && (lo == 0 && hi == 0)) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = static_cast<WPARAM>(q.quitCode);
        if (remove) q.quitPosted = false;
        return true;
    }
    HWND w = mainWindow();
    Window* win = window(w);
    // WM_PAINT is made up from needsPaint on each call and removing it changes nothing. Until
    // something clears the flag, GetMessageA keeps returning it and never gets to its wait.
    if (win && win->needsPaint && !win->minimized && matches(MSG{w, WM_PAINT, 0, 0, 0, {0, 0}}, hwnd, lo, hi)) {
        *out = MSG{};
        out->hwnd = w;
        out->message = WM_PAINT;
        return true;  // stays "queued" until the window is validated
    }
    return false;
}

// An idle moment: let the window choose its cursor, as a mouse move over it would.
void checkCursor() {
    Queue& q = queue();
    if (!q.cursorCheck) return;
    // Cleared before the message goes out, so that a request raised while the window procedure
    // runs survives until the next idle moment.
    q.cursorCheck = false;
    HWND w = mainWindow();
    if (w) SendMessageA(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(1, WM_MOUSEMOVE));
}

}  // namespace

void handleEvent(const kit::Event& e) {
    HWND hwnd = mainWindow();
    Window* w = window(hwnd);
    Queue& q = queue();
    q.cursorCheck = true;
    switch (e.type) {
    case kit::EventType::None: return;
    default: break;
    }
    if (!w) return;
    switch (e.type) {
    case kit::EventType::CloseRequest: post(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case kit::EventType::KeyDown:
        // Bit 29 says that Alt was down, which TranslateAcceleratorA tests; the low 1 is the
        // repeat count.
        post(hwnd, e.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(e.vk), e.alt ? (1 << 29) | 1 : 1);
        break;
    case kit::EventType::KeyUp:
        // Bits 30 and 31 mark a key that was down and is now released: 0xC0000001 plain,
        // 0xE0000001 with Alt.
        post(hwnd, e.alt ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(e.vk),
             (e.alt ? (1 << 29) : 0) | (1u << 30) | (1u << 31) | 1);
        break;
    case kit::EventType::RightClick: post(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(e.x, e.y)); break;
    case kit::EventType::Resized: {
        // Sizes reported while minimized are dropped, so rect keeps the size to restore to.
        if (w->minimized) break;
        int l, t, r, b;
        kit::backend().frameBorders(&l, &t, &r, &b);
        // The event gives the client size and rect is the outer one. The leading 0LL widens the
        // sum before any addition can overflow an int.
        const long long outerW = 0LL + e.w + l + r, outerH = 0LL + e.h + t + b;
        // The user's drag honours the window's minimum tracking size.
        MINMAXINFO mmi = {};
        // The starting minimum is one client pixel, for procedures that leave the structure alone
        // as DefWindowProcA does. With side borders of 4 and 4 it is 9 wide.
        mmi.ptMinTrackSize = {l + r + 1, t + b + 1};
        SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        const RECT sized = screenRect(w->rect.left, w->rect.top, std::max<long long>(outerW, mmi.ptMinTrackSize.x),
                                      std::max<long long>(outerH, mmi.ptMinTrackSize.y));
        // Held to the minimum or to what a screen can hold: the backend's window is put right.
        bool clamped = sized.right - sized.left != outerW || sized.bottom - sized.top != outerH;
        // The top left corner did not change, so comparing right and bottom is enough. An
        // unchanged size sends no messages.
        if (sized.right == w->rect.right && sized.bottom == w->rect.bottom) {
            if (clamped) pushGeometry(*w);
            break;
        }
        // Stored before pushGeometry, which works out the client area from rect.
        w->rect = sized;
        if (clamped) pushGeometry(*w);
        w->needsPaint = true;
        traceWindow(*w);
        sendSizeAndMove(hwnd, *w, true, false);
        break;
    }
    case kit::EventType::Moved: {
        int l, t, r, b;
        kit::backend().frameBorders(&l, &t, &r, &b);
        // The event gives the client corner, so the borders come off to get the outer one. WM_MOVE
        // below reports the corner after clamping, not the raw event.
        w->rect = screenRect(0LL + e.x - l, 0LL + e.y - t, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
        traceWindow(*w);
        SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left + l, w->rect.top + t));
        break;
    }
    case kit::EventType::Minimized:
        // ShowWindow sets the flag before it calls the backend, so an event that merely reports
        // this back does not send a second WM_SIZE.
        if (w->minimized) break;
        w->minimized = true;
        traceWindow(*w);
        SendMessageA(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case kit::EventType::Restored: {
        if (!w->minimized) break;
        w->minimized = false;
        w->needsPaint = true;
        traceWindow(*w);
        sendSizeAndMove(hwnd, *w, true, false);
        break;
    }
    case kit::EventType::Exposed: w->needsPaint = true; break;
    default: break;
    }
}

}  // namespace win32

using namespace win32;

namespace kit {
namespace {
// An injected loss of every surface (the display taken away) arrives at a moment of input.
void takeEvent(const Event& e) {
    if (takeFault(Fault::LoseSurfaces)) loseAllSurfaces();
    handleEvent(e);
}
}  // namespace

void pumpBackendEvents(bool wait) {
    Event e;
    if (wait) {
        // Blocks for one event at most; the loop below then drains whatever else has arrived.
        if (backend().waitEvent(&e)) takeEvent(e);
    }
    while (backend().pollEvent(&e)) takeEvent(e);
}
}  // namespace kit

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = window(hwnd);
    // Runs the procedure on the caller's stack, bypassing the queue. A destroyed or unknown handle
    // yields 0.
    if (!w || !w->proc) return 0;
    return w->proc(hwnd, msg, wp, lp);
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // A null hwnd is accepted and makes a message for the thread itself. DispatchMessageA drops
    // those, so the program's loop has to look at them.
    if (hwnd && !window(hwnd)) return FALSE;
    post(hwnd, msg, wp, lp);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    queue().quitPosted = true;
    queue().quitCode = exitCode;
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT lo, UINT hi, UINT removeMsg) {
    kit::pumpBackendEvents(false);
    if (nextMessage(msg, hwnd, lo, hi, (removeMsg & PM_REMOVE) != 0)) return TRUE;
    checkCursor();
    return nextMessage(msg, hwnd, lo, hi, (removeMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT lo, UINT hi) {
    kit::pumpBackendEvents(false);
    for (;;) {
        if (nextMessage(msg, hwnd, lo, hi, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        checkCursor();
        if (nextMessage(msg, hwnd, lo, hi, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        kit::pumpBackendEvents(true);  // blocks in the backend without using the processor
    }
}

BOOL TranslateMessage(const MSG*) { return FALSE; }  // the program takes no character input

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = window(hwnd);
    switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
        // The system keeps the low four bits of the command for itself, so they are masked off
        // before comparing.
        switch (wp & 0xFFF0) {
        // Closing passes through the window procedure twice, as WM_SYSCOMMAND and WM_CLOSE, and
        // the program can stop it at either step by not calling the default.
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
        }
        return 0;
    case WM_RBUTTONUP: {
        // The click is in client coordinates, while WM_CONTEXTMENU carries screen coordinates.
        POINT p = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        ClientToScreen(hwnd, &p);
        SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_PAINT:
        if (w) w->needsPaint = false;
        return 0;
    case WM_SETCURSOR:
        if (w && w->cls) SetCursor(w->cls->wc.hCursor);
        return FALSE;
    case WM_GETMINMAXINFO: return 0;
    default: return 0;
    }
}
