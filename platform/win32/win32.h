// The state that the kit's Win32 files share: windows, the thread's message queue, loaded menus.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "kitinternal.h"
#include "kitres.h"
#include "windows.h"

struct HICON__ {
    const KitIconData* data;
};
struct HCURSOR__ {
    int id;
};
struct HACCEL__ {
    const KitAccelTable* table;
};
struct HMENU__ {
    struct Item {
        std::string text;
        unsigned id = 0;
        bool separator = false;
        HMENU popup = nullptr;  // owned
    };
    std::vector<Item> items;
    bool isSubmenu = false;
};

namespace win32 {

struct WindowClass {
    std::string name;
    WNDCLASSA wc;
};

struct Window {
    const WindowClass* cls = nullptr;
    WNDPROC proc = nullptr;
    std::string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    HINSTANCE instance = nullptr;
    RECT rect = {0, 0, 0, 0};  // outer rectangle, screen coordinates
    bool visible = false;
    bool minimized = false;
    bool topmost = false;
    bool destroyed = false;
    bool needsPaint = false;
    bool nativeCreated = false;
};

// The one thread's message queue.
struct Queue {
    std::deque<MSG> posted;
    bool quitPosted = false;
    int quitCode = 0;
    bool cursorCheck = false;  // the cursor may need updating at the next idle poll
};

// An outer rectangle held to what a screen can show (corners within 16 bits, sizes within 0..65535),
// so that no sum of its sides can overflow whatever the program or the backend asks for.
RECT screenRect(long long x, long long y, long long width, long long height);

Window* window(HWND hwnd);  // null for a handle that is not (or no longer) a window
Queue& queue();
void clientRect(const Window& w, RECT* client);  // client area in screen coordinates
void pushGeometry(Window& w);                   // tells the backend where the client area is
// WM_MOVE with the client area's corner and WM_SIZE (restored) with its size, as asked.
void sendSizeAndMove(HWND hwnd, Window& w, bool sized, bool moved);
void traceWindow(const Window& w);
// The thread ends: its windows go, as the system takes them down with a process that leaves them.
void destroyAllWindows();
// Turns one backend event into the window messages that Win32 would produce.
void handleEvent(const kit::Event& e);

}  // namespace win32
