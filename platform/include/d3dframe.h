// The kit's 3D framework: device enumeration and selection, the device dialog, creation and
// destruction of the DirectDraw/Direct3D environment for a window or for full screen, presenting
// frames, textures kept by name, and material and matrix helpers.
#pragma once
#include "d3d.h"

// Failure codes of the framework (COM form: the top bit set).
enum FrameworkError : HRESULT {
    EnumerationFailed = (HRESULT)0x81000001,
    NoCompatibleDevice = (HRESULT)0x81000002,
    NoCompatibleDirect3DDevice = (HRESULT)0x81000003,
    NoDirectDrawLibrary = (HRESULT)0x81000004,
    NoDeviceOfRequestedKind = (HRESULT)0x81000005,
    GenericInitError = (HRESULT)0x82000000,
    NoDirectDraw = (HRESULT)0x82000001,
    NoCooperativeLevel = (HRESULT)0x82000002,
    NoDirect3D = (HRESULT)0x82000003,
    No3DDevice = (HRESULT)0x82000004,
    NoZBuffer = (HRESULT)0x82000005,
    NoViewport = (HRESULT)0x82000006,
    NoPrimary = (HRESULT)0x82000007,
    NoClipper = (HRESULT)0x82000008,
    BadDisplayMode = (HRESULT)0x82000009,
    NoBackBuffer = (HRESULT)0x8200000A,
    NonZeroRefCount = (HRESULT)0x8200000B,
    NoRenderTarget = (HRESULT)0x8200000C,
    NeedHighColourDesktop = (HRESULT)0x8200000D,
    NoFrontBuffer = (HRESULT)0x8200000E,
};

// Flags of FrameworkObject::Initialize.
#define FRAMEWORK_FULLSCREEN 0x00000001
#define FRAMEWORK_BACKBUFFER 0x00000002
#define FRAMEWORK_ZBUFFER 0x00000004

// Flag of Framework_SelectSoftwareDevice.
#define FRAMEWORK_NO_HARDWARE 0x00000001

struct DisplayModeRecord {
    DWORD width;
    DWORD height;
    DWORD bitsPerPixel;
    char name[40];  // "640x480x16"
};

struct DeviceRecord {
    GUID guid;
    char name[64];
    D3DDEVICEDESC desc;          // the description the confirm callback saw
    DWORD hardware;              // a hardware device
    DWORD canRenderWindowed;     // can render into a window at the desktop's depth
    DWORD runWindowed;           // to run in a window on the desktop
    DisplayModeRecord* currentMode;  // the full-screen mode
    DisplayModeRecord modes[16];
    DWORD modeCount;
};

struct DriverRecord {
    GUID guid;
    char name[64];
    char description[128];
    DDCAPS caps;
    DeviceRecord devices[4];
    DWORD deviceCount;
};

// The device-confirm callback: a negative result keeps the device out of the list.
typedef HRESULT (*FrameworkConfirmDevice)(DDCAPS* driverCaps, D3DDEVICEDESC* deviceDesc);

HRESULT Framework_EnumerateDevices(FrameworkConfirmDevice confirm);
HRESULT Framework_GetSelectedDevice(DriverRecord** driver, DeviceRecord** device);
HRESULT Framework_SelectSoftwareDevice(DWORD flags);
// Shows "Select New Direct3D Driver"; 1 when the user confirmed a changed choice.
INT_PTR Framework_DeviceDialog(HWND window, BOOL windowed);

// The framework object: the DirectDraw and Direct3D objects of one environment.
struct FrameworkObject {
    IDirectDraw4* directDraw = nullptr;
    IDirect3D3* direct3D = nullptr;
    IDirect3DDevice3* device = nullptr;
    IDirect3DViewport3* viewport = nullptr;
    IDirectDrawSurface4* frontBuffer = nullptr;
    IDirectDrawSurface4* backBuffer = nullptr;
    IDirectDrawSurface4* renderTarget = nullptr;
    IDirectDrawClipper* clipper = nullptr;
    RECT renderRect = {0, 0, 0, 0};  // (0, 0, width, height) of the render target
    RECT screenRect = {0, 0, 0, 0};  // where frames go on the screen
    HWND window = nullptr;
    DWORD flags = 0;
    BOOL fullScreen = FALSE;

    HRESULT Initialize(HWND window, DriverRecord* driver, DeviceRecord* device, DisplayModeRecord* mode,
                       DWORD flags);
    HRESULT DestroyObjects();
    HRESULT ShowFrame();
    HRESULT RestoreSurfaces();
    HRESULT FlipToGDISurface(BOOL redraw);
    void Move(int x, int y);
    ~FrameworkObject();
};

// Textures kept by name: the image is loaded at creation; device textures are made per device.
HRESULT Framework_CreateTexture(const char* name, DWORD stage, DWORD flags);
HRESULT Framework_RestoreAllTextures(IDirect3DDevice3* device);
HRESULT Framework_InvalidateAllTextures();
IDirect3DTexture2* Framework_GetTexture(const char* name);
HRESULT Framework_DestroyTexture(const char* name);

// Helpers.
void Framework_InitMaterial(D3DMATERIAL& material, float r, float g, float b);
HRESULT Framework_SetViewMatrix(D3DMATRIX& matrix, D3DVECTOR from, D3DVECTOR at, D3DVECTOR up);
HRESULT Framework_SetProjectionMatrix(D3DMATRIX& matrix, float fov, float aspect, float nearPlane,
                                      float farPlane);
