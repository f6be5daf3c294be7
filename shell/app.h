// The application state and the shell's operations: the main window, the environment's lifetime
// and the error notices.
#pragma once
#include "crt.h"
#include "d3dframe.h"
#include "windows.h"

// The window title; also the caption of every message box.
extern const char* const WindowTitle;

// Application state: one instance each, for the whole process.
extern BOOL active;            // the window is shown and not minimised
extern BOOL ready;             // the environment is complete and not paused
extern BOOL singleStep;        // advance the firework once at the next frame
extern BOOL windowed;          // render into the window (1) or full screen (0)
extern INT pauseCount;         // nesting depth of pauses
extern BOOL framesMoving;      // the firework advances every frame
extern BOOL deviceDialogShown; // the device dialog has been shown once
extern RECT savedWindowRect;   // the window's outer rectangle, restored after a rebuild in a window
extern FrameworkObject* frameworkObject;
extern IDirectDrawSurface4* CanvasSurface;

// Command identifiers.
enum : WORD {
    CmdExit = 40001,
    CmdChangeDevice = 40010,
    CmdToggleFullScreen = 40011,
    CmdAbout = 40012,
    CmdGoStop = 40013,
    CmdSingleStep = 40014,
};

// Resource numbers.
enum : int {
    IconResource = 101,
    AcceleratorResource = 113,
    AboutDialogResource = 142,
    ClassMenuResource = 143,
    PopupMenuResource = 145,
};

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

HRESULT StartEnvironment(HWND window);
HRESULT StartScene(HWND window);
HRESULT RebuildEnvironment(HWND window);
void StopEnvironment();
void Pause(bool pause);

// Error notices.
enum : INT { ExitNotice = 1, FallbackNotice = 2 };
void ReportError(HRESULT code, INT mode);
void ShowRenderError();
