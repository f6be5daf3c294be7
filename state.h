// The application state: one instance each, for the whole process, shared by the shell, the scene
// and the music.
#pragma once
#include "d3dframe.h"
#include "windows.h"

// The window title; also the caption of every message box.
extern const char* const WindowTitle;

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
