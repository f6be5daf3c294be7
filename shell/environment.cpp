// The rendering environment's lifetime: built at start-up, rebuilt after a device change, a switch
// between window and full screen or a resize in a window, paused around menus and dialogs, and
// stopped when the window goes.
#include <new>

#include "music/music.h"
#include "scene/scene.h"
#include "shell/app.h"

BOOL active = 0;
BOOL ready = 0;
BOOL singleStep = 0;
BOOL windowed = 0;
INT pauseCount = 0;
BOOL framesMoving = 1;
BOOL deviceDialogShown = 0;
RECT savedWindowRect = {0, 0, 0, 0};
FrameworkObject* frameworkObject = nullptr;
IDirectDrawSurface4* CanvasSurface = nullptr;

HRESULT StartEnvironment(HWND window) {
    if (FAILED(SetupFireworks(window))) return E_FAIL;
    frameworkObject = new (std::nothrow) FrameworkObject;
    if (!frameworkObject) return E_OUTOFMEMORY;
    return StartScene(window);
}

HRESULT StartScene(HWND window) {
    CheckModuleFile();
    CheckTextFile();
    if (modulePresent) StartMusic();
    if (!deviceDialogShown) {
        // The first start is full screen whatever this dialog chooses.
        Framework_DeviceDialog(window, windowed);
        deviceDialogShown = 1;
    }
    DriverRecord* driver = nullptr;
    DeviceRecord* device = nullptr;
    HRESULT hr = Framework_GetSelectedDevice(&driver, &device);
    if (SUCCEEDED(hr)) {
        DWORD flags = FRAMEWORK_BACKBUFFER | (windowed ? 0 : FRAMEWORK_FULLSCREEN);
        hr = frameworkObject->Initialize(window, driver, device, device->currentMode, flags);
        if (SUCCEEDED(hr)) {
            hr = SetupSceneDevice(frameworkObject->device, frameworkObject->viewport);
            if (SUCCEEDED(hr)) {
                if (musicStarted) StartPlayback();
                return S_OK;
            }
            ReleaseSceneDevice(frameworkObject->device, frameworkObject->viewport);
            frameworkObject->DestroyObjects();
        }
    }
    // Software fallback: a hardware device that failed is replaced by the software rasterizer.
    if (device && device->hardware) {
        ReportError(hr, FallbackNotice);
        Framework_SelectSoftwareDevice(FRAMEWORK_NO_HARDWARE);
        return StartScene(window);
    }
    return hr;
}

HRESULT RebuildEnvironment(HWND window) {
    if (musicStarted) StopMusic();
    ReleaseSceneDevice(frameworkObject->device, frameworkObject->viewport);
    if (CanvasSurface) {
        CanvasSurface->Release();
        CanvasSurface = nullptr;
    }
    HRESULT hr = frameworkObject->DestroyObjects();
    if (FAILED(hr)) {
        ReportError(hr, ExitNotice);
        DestroyWindow(window);
        return hr;
    }
    if (windowed) {
        SetWindowPos(window, HWND_NOTOPMOST, savedWindowRect.left, savedWindowRect.top,
                     savedWindowRect.right - savedWindowRect.left, savedWindowRect.bottom - savedWindowRect.top,
                     SWP_SHOWWINDOW);
    }
    hr = StartScene(window);
    if (FAILED(hr)) {
        ReportError(hr, ExitNotice);
        DestroyWindow(window);
        return hr;
    }
    if (!BuildCanvas()) {
        ReportError(0, ExitNotice);
        DestroyWindow(window);
        return E_FAIL;
    }
    singleStep = 1;
    return S_OK;
}

void StopEnvironment() {
    if (frameworkObject) {
        if (musicStarted) StopMusic();
        ShutdownFireworks(frameworkObject->device, frameworkObject->viewport);
        // The canvas belongs to the DirectDraw object that goes now: release it first.
        if (CanvasSurface) {
            CanvasSurface->Release();
            CanvasSurface = nullptr;
        }
        delete frameworkObject;
        frameworkObject = nullptr;
    }
    active = 0;
    ready = 0;
}

void Pause(bool pause) {
    if (pause && pauseCount == 0 && frameworkObject) frameworkObject->FlipToGDISurface(TRUE);
    pauseCount += pause ? 1 : -1;
    ready = pauseCount == 0 ? 1 : 0;
}
