// Window classes and windows. Like Win32, the calls that change a window send their messages
// synchronously: WM_SIZE and WM_MOVE arrive inside ShowWindow and SetWindowPos.
#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>

#include "services/trace.h"
#include "win32.h"

namespace win32 {
namespace {

// Holds the registered classes and the created windows, and uses the address of a Window as its
// HWND. Calls look the handle up with window(), change the Window, tell the backend, and send the
// resulting messages straight to the window procedure, which may call back in here. Only the outer
// rectangle is stored; clientRect takes the backend's borders off it whenever the client area is
// needed. GetActiveWindow picks the window that events and painting in the message queue refer to.
std::vector<std::unique_ptr<WindowClass>> classes;
// Destroyed windows are marked and stay in the list. A Window pointer held across SendMessageA
// therefore remains valid even if the procedure destroys the window, and no later window can get
// the same handle.
std::vector<std::unique_ptr<Window>> windows;

const WindowClass* findClass(LPCSTR name) {
    for (auto& c : classes)
        if (name && strcasecmp(c->name.c_str(), name) == 0) return c.get();
    return nullptr;
}

void borders(int* l, int* t, int* r, int* b) { kit::backend().frameBorders(l, t, r, b); }

}  // namespace

void sendSizeAndMove(HWND hwnd, Window& w, bool sized, bool moved) {
    RECT c;
    // Measured once for both messages, so WM_SIZE reports this size even if the WM_MOVE handler
    // changes the window.
    clientRect(w, &c);
    if (moved) SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
    if (sized) SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top));
}

Window* window(HWND hwnd) {
    // Only compares addresses and does not read through hwnd, so a stale or made-up handle simply
    // yields null.
    for (auto& w : windows)
        if (reinterpret_cast<HWND>(w.get()) == hwnd && !w->destroyed) return w.get();
    return nullptr;
}

RECT screenRect(long long x, long long y, long long width, long long height) {
    // Position and size are clamped separately. For x 40000 and width 70000, left is 32767 and
    // right 32767 + 65535 = 98302, well within an int.
    const int left = static_cast<int>(std::clamp(x, -32768LL, 32767LL));
    const int top = static_cast<int>(std::clamp(y, -32768LL, 32767LL));
    return {left, top, left + static_cast<int>(std::clamp(width, 0LL, 65535LL)),
            top + static_cast<int>(std::clamp(height, 0LL, 65535LL))};
}

void clientRect(const Window& w, RECT* c) {
    int l, t, r, b;
    borders(&l, &t, &r, &b);
    c->left = w.rect.left + l;
    c->top = w.rect.top + t;
    // A window narrower than its borders gets an empty client area, not a negative one: with left
    // 100, right 105 and borders of 4, both client sides are 104.
    c->right = std::max(c->left, w.rect.right - r);
    c->bottom = std::max(c->top, w.rect.bottom - b);
}

void pushGeometry(Window& w) {
    RECT c;
    clientRect(w, &c);
    kit::backend().setWindowGeometry(c.left, c.top, c.right - c.left, c.bottom - c.top);
}

void traceWindow(const Window& w) {
    if (!kit::traceEnabled()) return;
    kit::trace("window %d %d %d %d topmost=%d visible=%d minimized=%d", (int)w.rect.left, (int)w.rect.top,
               (int)(w.rect.right - w.rect.left), (int)(w.rect.bottom - w.rect.top), w.topmost ? 1 : 0,
               w.visible ? 1 : 0, w.minimized ? 1 : 0);
}

void destroyAllWindows() {
    for (auto& w : windows)
        if (!w->destroyed) DestroyWindow(reinterpret_cast<HWND>(w.get()));
}

}  // namespace win32

using namespace win32;

ATOM RegisterClassA(const WNDCLASSA* wc) {
    // Names are compared without regard to case, so registering "Main" after "MAIN" fails with 0.
    if (!wc || !wc->lpszClassName || findClass(wc->lpszClassName)) return 0;
    auto c = std::make_unique<WindowClass>();
    c->name = wc->lpszClassName;
    c->wc = *wc;
    // The copied structure still points at the caller's string, which may not outlive the call. It
    // is redirected to the class's own copy, whose address holds because the class lives on the
    // heap.
    c->wc.lpszClassName = c->name.c_str();
    classes.push_back(std::move(c));
    return static_cast<ATOM>(0xC000 + classes.size());
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE instance, LPVOID) {
    const WindowClass* cls = findClass(className);
    if (!cls || !cls->wc.lpfnWndProc) return nullptr;
    auto w = std::make_unique<Window>();
    w->cls = cls;
    w->proc = cls->wc.lpfnWndProc;
    w->title = windowName ? windowName : "";
    w->style = style;
    w->exStyle = exStyle;
    w->instance = instance;
    w->topmost = (exStyle & WS_EX_TOPMOST) != 0;
    int dw, dh;
    kit::backend().desktopSize(&dw, &dh);
    if (width == CW_USEDEFAULT) width = dw * 3 / 4;
    if (height == CW_USEDEFAULT) height = dh * 3 / 4;
    if (x == CW_USEDEFAULT) {
        // The system's default place: the client area centred on the desktop, the frame around it.
        int l, t, r, b;
        borders(&l, &t, &r, &b);
        // On a desktop 1024 wide, a window of 768 with borders of 4 has a client area of 760,
        // which starts at 132, so the frame starts at 128. A default x replaces y as well. The max
        // keeps a large window's corner on the desktop.
        x = std::max(0, (dw - (width - l - r)) / 2 - l);
        y = std::max(0, (dh - (height - t - b)) / 2 - t);
    }
    w->rect = screenRect(x, y, width, height);
    Window* raw = w.get();
    // Listed before any message goes out, because SendMessageA finds the procedure by looking the
    // handle up here.
    windows.push_back(std::move(w));
    HWND hwnd = reinterpret_cast<HWND>(raw);

    RECT c;
    clientRect(*raw, &c);
    raw->nativeCreated =
        kit::backend().createWindow(raw->title.c_str(), c.left, c.top, c.right - c.left, c.bottom - c.top);
    if (cls->wc.hIcon && cls->wc.hIcon->data && cls->wc.hIcon->data->count > 0) {
        const KitIconImage& img = cls->wc.hIcon->data->images[0];
        kit::backend().setIcon(img.pixels, img.size);
    }
    // Starts at zero, so a procedure that leaves it alone sets no minimum. This message arrives
    // before WM_NCCREATE and WM_CREATE, so its handler cannot count on anything those set up.
    MINMAXINFO mmi = {};
    SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    if (mmi.ptMinTrackSize.x > 0 && mmi.ptMinTrackSize.y > 0)
        kit::backend().setMinimumSize(int(mmi.ptMinTrackSize.x), int(mmi.ptMinTrackSize.y));
    if (SendMessageA(hwnd, WM_NCCREATE, 0, 0) == 0 && raw->proc == DefWindowProcA) return nullptr;
    // The program refuses the window with -1. It then still receives WM_DESTROY and WM_NCDESTROY,
    // so their handlers must cope with a half-finished setup.
    if (SendMessageA(hwnd, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    return hwnd;
}

BOOL IsWindow(HWND hwnd) { return window(hwnd) ? TRUE : FALSE; }
BOOL IsIconic(HWND hwnd) {
    Window* w = window(hwnd);
    return w && w->minimized ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
    Window* w = window(hwnd);
    if (!w) return FALSE;
    // The result tells whether the window was visible before, not whether the call succeeded.
    BOOL wasVisible = w->visible ? TRUE : FALSE;
    switch (cmd) {
    case SW_HIDE:
        if (!w->visible) return wasVisible;
        w->visible = false;
        kit::backend().showWindow(false);
        SendMessageA(hwnd, WM_SHOWWINDOW, FALSE, 0);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        // A hidden window is shown first, so a minimized window also counts as visible and
        // GetActiveWindow still finds it.
        if (!w->visible) {
            w->visible = true;
            kit::backend().showWindow(true);
            SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
        }
        if (!w->minimized) {
            // Set before the backend is called, so that handleEvent ignores a Minimized event that
            // reports this same change.
            w->minimized = true;
            kit::backend().minimizeWindow();
            SendMessageA(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        break;
    default: {  // every showing command shows the window in its normal state
        bool wasMinimized = w->minimized;
        bool show = !w->visible;
        // Both flags change before any message is sent, so handlers that ask about the window see
        // its new state.
        w->visible = true;
        w->minimized = false;
        if (show) {
            // Sent ahead of showing, so the window appears where rect says.
            pushGeometry(*w);
            kit::backend().showWindow(true);
            SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
        }
        if (wasMinimized) kit::backend().restoreWindow();
        if (show || wasMinimized) {
            w->needsPaint = true;
            queue().cursorCheck = true;
            // WM_SIZE goes out after showing and after restoring, WM_MOVE only when the window was
            // hidden. A window already in its normal state gets neither.
            sendSizeAndMove(hwnd, *w, true, show);
        }
        break;
    }
    }
    traceWindow(*w);
    return wasVisible;
}

BOOL UpdateWindow(HWND hwnd) {
    Window* w = window(hwnd);
    if (!w) return FALSE;
    // Paints at once, past the queue. needsPaint is left for the procedure's handling of WM_PAINT
    // to clear.
    if (w->needsPaint && w->visible) SendMessageA(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    Window* w = window(hwnd);
    if (!w || !rect) return FALSE;
    *rect = w->rect;
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    Window* w = window(hwnd);
    if (!w || !rect) return FALSE;
    RECT c;
    clientRect(*w, &c);
    *rect = {0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
    Window* w = window(hwnd);
    if (!w || !pt) return FALSE;
    RECT c;
    clientRect(*w, &c);
    pt->x += c.left;
    pt->y += c.top;
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Window* w = window(hwnd);
    if (!w) return FALSE;
    RECT old = w->rect;
    // A side that the flags hold fixed is taken from the old rectangle, so the comparisons below
    // find no change in it.
    const RECT r = screenRect(flags & SWP_NOMOVE ? old.left : x, flags & SWP_NOMOVE ? old.top : y,
                              flags & SWP_NOSIZE ? old.right - old.left : cx,
                              flags & SWP_NOSIZE ? old.bottom - old.top : cy);
    // Other values of insertAfter leave topmost as it was.
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST) w->topmost = true;
        if (insertAfter == HWND_NOTOPMOST) w->topmost = false;
    }
    // Stored before the messages below, so that GetWindowRect called from a handler returns the
    // new rectangle.
    w->rect = r;
    bool shown = false;
    if ((flags & SWP_SHOWWINDOW) && !w->visible) {
        w->visible = true;
        shown = true;
        kit::backend().showWindow(true);
        SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
    }
    if ((flags & SWP_HIDEWINDOW) && w->visible) {
        w->visible = false;
        kit::backend().showWindow(false);
        SendMessageA(hwnd, WM_SHOWWINDOW, FALSE, 0);
    }
    // Compares the two local rectangles rather than w->rect, which a WM_SHOWWINDOW handler may
    // have changed by now.
    bool moved = r.left != old.left || r.top != old.top;
    bool sized = (r.right - r.left) != (old.right - old.left) || (r.bottom - r.top) != (old.bottom - old.top);
    if (moved || sized) pushGeometry(*w);
    if (moved || sized || shown) {
        w->needsPaint = true;
        queue().cursorCheck = true;
    }
    traceWindow(*w);
    // Being shown counts as both moved and sized, so the program learns its client area even if
    // the rectangle is the same. A minimized window gets neither message.
    if (!w->minimized) sendSizeAndMove(hwnd, *w, sized || shown, moved || shown);
    return TRUE;
}

BOOL DestroyWindow(HWND hwnd) {
    Window* w = window(hwnd);
    if (!w) return FALSE;
    // Both messages go out while the handle still works; once destroyed is set, SendMessageA no
    // longer reaches the procedure.
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    w->destroyed = true;
    w->visible = false;
    // Messages still queued for the window go nowhere.
    auto& q = queue().posted;
    q.erase(std::remove_if(q.begin(), q.end(), [&](const MSG& m) { return m.hwnd == hwnd; }), q.end());
    // Skipped when the backend created no window, as there is nothing of its own to take down.
    if (w->nativeCreated) kit::backend().destroyWindow();
    return TRUE;
}

LONG GetWindowLongA(HWND hwnd, int index) {
    Window* w = window(hwnd);
    if (!w) return 0;
    switch (index) {
    // Visibility and minimizing are kept as flags of their own and merged into the style only when
    // it is read.
    case GWL_STYLE: return static_cast<LONG>(w->style | (w->visible ? WS_VISIBLE : 0) | (w->minimized ? WS_MINIMIZE : 0));
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle | (w->topmost ? WS_EX_TOPMOST : 0));
    case GWL_HINSTANCE: return static_cast<LONG>(reinterpret_cast<std::intptr_t>(w->instance));
    default: return 0;
    }
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
    Window* w = window(hwnd);
    if (!w) return 0;
    LONG old = GetWindowLongA(hwnd, index);
    // Drops the two bits that GetWindowLongA adds, so a program that reads the style, edits it and
    // writes it back does not freeze an old state into it.
    if (index == GWL_STYLE) w->style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_MINIMIZE);
    if (index == GWL_EXSTYLE) w->exStyle = static_cast<DWORD>(value);
    return old;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    Window* w = window(hwnd);
    if (!w) return FALSE;
    // The whole client area is marked whatever rectangle is given, and repeated calls before the
    // next paint merge into one WM_PAINT.
    w->needsPaint = true;
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT*, void*, UINT flags) {
    // The frame is the backend's to draw; only an invalidated client area needs the program.
    if (!window(hwnd)) return FALSE;
    return (flags & RDW_INVALIDATE) ? InvalidateRect(hwnd, nullptr, FALSE) : TRUE;
}

BOOL DrawMenuBar(HWND hwnd) { return window(hwnd) ? TRUE : FALSE; }

HWND GetActiveWindow() {
    // Takes the first visible window in order of creation, not the one last used.
    for (auto& w : windows)
        if (!w->destroyed && w->visible) return reinterpret_cast<HWND>(w.get());
    return nullptr;
}
