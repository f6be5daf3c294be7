// The main window's procedure: the window's life, the popup menu and the six commands.
#include "shell/app.h"

namespace {

// Turns window messages into changes of the state that the message loop reads, chiefly active,
// ready and windowed. Menu choices and accelerators both arrive as WM_COMMAND and go through
// Command, whose -1 passes the message on to DefWindowProcA. Handlers that rebuild the environment
// first save the outer rectangle if the intro is in a window, because the rebuild restores it.
// Anything that shows a dialog or a menu loop brackets it with Pause(true) and Pause(false), which
// must stay paired because pauses nest.
void ChangeDevice(HWND window) {
    if (!active || !ready) return;
    Pause(true);
    if (windowed) GetWindowRect(window, &savedWindowRect);
    if (Framework_DeviceDialog(window, windowed) == 1) {
        DriverRecord* driver = nullptr;
        DeviceRecord* device = nullptr;
        Framework_GetSelectedDevice(&driver, &device);
        if (device) windowed = device->runWindowed;
        RebuildEnvironment(window);
    }
    Pause(false);
}

void ToggleFullScreen(HWND window) {
    if (!active || !ready) return;
    ready = 0;
    // Saved before windowed flips: after the flip, the test would also hold when coming from full
    // screen and would store the full-screen rectangle.
    if (windowed) GetWindowRect(window, &savedWindowRect);
    windowed = !windowed;
    RebuildEnvironment(window);
    ready = 1;
}

void About(HWND window) {
    Pause(true);
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(GetWindowLongA(window, GWL_HINSTANCE)));
    DialogBoxParamA(instance, MAKEINTRESOURCEA(AboutDialogResource), window, AboutDialogProc, 0);
    Pause(false);
}

// WM_COMMAND: the result, or -1 to leave the message to the default handling.
LRESULT Command(HWND window, WORD id) {
    switch (id) {
    case CmdExit: SendMessageA(window, WM_CLOSE, 0, 0); return 0;
    case CmdChangeDevice: ChangeDevice(window); return 0;
    case CmdToggleFullScreen: ToggleFullScreen(window); return 0;
    case CmdAbout: About(window); return 0;
    case CmdGoStop: framesMoving = !framesMoving; return -1;
    case CmdSingleStep: singleStep = 1; return -1;
    default: return -1;
    }
}

void ShowPopupMenu(HWND window, LPARAM lParam) {
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(PopupMenuResource));
    HMENU popup = GetSubMenu(menu, 0);
    // Without TPM_RETURNCMD the choice reaches the window as WM_COMMAND, and the call returns only
    // once the menu has closed, so the menu can be destroyed right after it.
    TrackPopupMenuEx(popup, TPM_VERTICAL, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), window, nullptr);
    DestroyMenu(menu);  // a menu is loaded for every right-click
}

}  // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        // The window handle is still valid during WM_DESTROY, so the environment goes first; the
        // quit message then ends the loop in WinMain.
        StopEnvironment();
        PostQuitMessage(0);
        return 0;
    case WM_MOVE:
        if (active && ready && windowed) {
            GetWindowRect(window, &savedWindowRect);
            frameworkObject->Move(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        }
        break;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED || wParam == SIZE_MAXHIDE) {
            active = 0;
        } else {
            active = 1;
            // ready drops for the rebuild, so the WM_SIZE that its own SetWindowPos sends does nothing.
            if (ready && windowed) {
                ready = 0;
                GetWindowRect(window, &savedWindowRect);
                RebuildEnvironment(window);
                ready = 1;
            }
        }
        break;
    case WM_PAINT:
        if (frameworkObject) {
            // In full screen while not ready, the GDI surface is brought to the front, since
            // dialogs and menus are drawn there and would otherwise stay hidden.
            if (ready || windowed)
                frameworkObject->ShowFrame();
            else
                frameworkObject->FlipToGDISurface(TRUE);
        }
        // DefWindowProcA still has to run: it validates the update region, without which WM_PAINT
        // would keep coming.
        break;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SETCURSOR:
        if (active && ready && !windowed) {
            SetCursor(nullptr);
            // TRUE ends the cursor handling here; the default handling would set the class's arrow
            // again.
            return TRUE;
        }
        break;
    case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {100, 100};
        break;
    case WM_CONTEXTMENU: ShowPopupMenu(window, lParam); break;
    case WM_COMMAND: {
        LRESULT result = Command(window, LOWORD(wParam));
        if (result >= 0) return result;
        break;
    }
    case WM_ENTERMENULOOP: Pause(true); break;
    case WM_EXITMENULOOP: Pause(false); break;
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) EndDialog(dialog, 1);
    return FALSE;
}

