// The shell's operations: the main window, the environment's lifetime and the error notices.
#pragma once
#include "crt.h"
#include "d3dframe.h"
#include "resource.h"
#include "state.h"
#include "windows.h"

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
