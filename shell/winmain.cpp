// The entry point: the main window, a usable Direct3D device, the environment and the canvas, then
// the message loop that renders a frame whenever the queue is empty and the intro is active and ready.
#include "scene/scene.h"
#include "shell/app.h"

// Brings the intro up in a fixed order in which each stage needs the one before, and leaves with a
// message box and exit code 0 if a stage fails. After that, the window procedure changes the
// shared flags and the loop acts on them. The loop ends on WM_QUIT, whose wParam becomes the exit
// code.
const char* const WindowTitle = "Direct3D Quillbrook Intro by Tamsel (DirectX 6 Required)";

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSA wc;
    wc.style = CS_VREDRAW | CS_HREDRAW;
    wc.lpfnWndProc = MainWindowProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IconResource));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(static_cast<void*>(GetStockObject(BLACK_BRUSH)));
    wc.lpszMenuName = MAKEINTRESOURCEA(ClassMenuResource);
    wc.lpszClassName = "Render Window";
    RegisterClassA(&wc);

    HWND window = CreateWindowExA(0, "Render Window", WindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 640, 480, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    GetWindowRect(window, &savedWindowRect);
    HACCEL accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(AcceleratorResource));

    HRESULT hr = Framework_EnumerateDevices(AcceptDevice);
    if (FAILED(hr)) {
        ReportError(hr, ExitNotice);
        return 0;
    }
    DriverRecord* driver = nullptr;
    DeviceRecord* device = nullptr;
    Framework_GetSelectedDevice(&driver, &device);
    if (!device || !device->runWindowed) {
        StopEnvironment();
        ReportError(NeedHighColourDesktop, ExitNotice);
        return 0;
    }
    hr = StartEnvironment(window);
    if (FAILED(hr)) {
        StopEnvironment();
        ReportError(hr, ExitNotice);
        return 0;
    }
    if (!BuildCanvas()) {
        ReportError(0, ExitNotice);
        StopEnvironment();
        return 0;
    }

    MSG msg = {};
    // The loop tests msg before its first read. An empty queue leaves it zeroed, which is not
    // WM_QUIT, and PM_NOREMOVE keeps a waiting message for the loop.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    // Raised only once the environment and the canvas exist, because rendering, moving and
    // rebuilding all depend on it.
    ready = 1;
    while (msg.message != WM_QUIT) {
        // While minimised, GetMessageA sleeps until a message comes instead of polling. It returns
        // 0 for WM_QUIT, but active is 0 then, so no frame is drawn before the loop ends.
        BOOL got = active ? PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) : GetMessageA(&msg, nullptr, 0, 0);
        if (got) {
            // A translated key has already been sent to the window procedure as a command;
            // dispatching it too would handle it twice.
            if (!TranslateAcceleratorA(window, accelerators, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        } else if (active && ready && FAILED(RenderFrame())) {
            ShowRenderError();
            DestroyWindow(window);
        }
    }
    return static_cast<int>(msg.wParam);
}
