// The kit's Direct3D Immediate Mode: the Direct3D object, a device drawing into a DirectDraw
// surface, viewports, materials and textures, with a software rasterizer behind them.
#pragma once
#include "ddraw.h"

typedef float D3DVALUE;
typedef DWORD D3DCOLOR;
typedef DWORD D3DMATERIALHANDLE;
typedef DWORD D3DTEXTUREHANDLE;

struct D3DVECTOR {
    D3DVALUE x, y, z;
};

// Eight floats without padding, 32 bytes: position, normal, one pair of texture coordinates. This
// is the layout that D3DFVF_VERTEX stands for, and DrawPrimitive gets its vertices as an untyped
// pointer, so field order and format flags have to change together.
struct D3DVERTEX {
    D3DVALUE x, y, z;
    D3DVALUE nx, ny, nz;
    D3DVALUE tu, tv;
};

// The first digit is the row and the second the column. Members lie in memory row by row, so _21
// is the fifth float. By Direct3D's row-vector convention a translation sits in _41, _42 and _43.
struct D3DMATRIX {
    D3DVALUE _11, _12, _13, _14;
    D3DVALUE _21, _22, _23, _24;
    D3DVALUE _31, _32, _33, _34;
    D3DVALUE _41, _42, _43, _44;
};

struct D3DCOLORVALUE {
    D3DVALUE r, g, b, a;
};

struct D3DMATERIAL {
    DWORD dwSize;
    D3DCOLORVALUE diffuse;
    D3DCOLORVALUE ambient;
    D3DCOLORVALUE specular;
    D3DCOLORVALUE emissive;
    D3DVALUE power;
    D3DTEXTUREHANDLE hTexture;
    DWORD dwRampSize;
};

// Maps a clip-space window onto a pixel rectangle of the target. dvClipY is the top edge and the
// height runs downwards from it, so the range -1 to 1 on both axes is written as X -1, Y 1, width
// 2, height 2.
struct D3DVIEWPORT2 {
    DWORD dwSize;
    DWORD dwX, dwY, dwWidth, dwHeight;
    D3DVALUE dvClipX, dvClipY, dvClipWidth, dvClipHeight;
    D3DVALUE dvMinZ, dvMaxZ;
};

// Each bit is 1 shifted left by the D3DBLEND value less one: SRCALPHA is 5 there, so its bit here
// is 1 << 4 = 0x10. The two sets are not interchangeable.
#define D3DPBLENDCAPS_ZERO 0x00000001
#define D3DPBLENDCAPS_ONE 0x00000002
#define D3DPBLENDCAPS_SRCALPHA 0x00000010

struct D3DPRIMCAPS {
    DWORD dwSize;
    DWORD dwMiscCaps;
    DWORD dwRasterCaps;
    DWORD dwZCmpCaps;
    DWORD dwSrcBlendCaps;
    DWORD dwDestBlendCaps;
    DWORD dwAlphaCmpCaps;
    DWORD dwShadeCaps;
    DWORD dwTextureCaps;
    DWORD dwTextureFilterCaps;
    DWORD dwTextureBlendCaps;
    DWORD dwTextureAddressCaps;
};

#define D3DDD_COLORMODEL 0x00000001
#define D3DDD_DEVICERENDERBITDEPTH 0x00000080
// Bit depths are flags, not numbers, and 16 bits has the larger value. Test them with &, since
// ordering them gives the wrong answer and a device may report both as 0x500.
#define DDBD_16 0x00000400
#define DDBD_32 0x00000100

struct D3DDEVICEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwDevCaps;
    D3DPRIMCAPS dpcLineCaps;
    D3DPRIMCAPS dpcTriCaps;
    DWORD dwDeviceRenderBitDepth;
    DWORD dwDeviceZBufferBitDepth;
    DWORD dwMaxTextureWidth, dwMaxTextureHeight;
};
#define D3DDEVCAPS_HWRASTERIZATION 0x00080000

// ---- states ----------------------------------------------------------------------------------------
// The state types are 32-bit values on the interface: a caller may pass one that no name here has,
// and the device refuses it.
enum D3DRENDERSTATETYPE : int {
    D3DRENDERSTATE_ZENABLE = 7,
    D3DRENDERSTATE_SRCBLEND = 19,
    D3DRENDERSTATE_DESTBLEND = 20,
    D3DRENDERSTATE_CULLMODE = 22,
    D3DRENDERSTATE_DITHERENABLE = 26,
    D3DRENDERSTATE_ALPHABLENDENABLE = 27,
    D3DRENDERSTATE_SPECULARENABLE = 29,
    D3DRENDERSTATE_LIGHTING = 137,
};
// Factors for the source and destination colours, whose products are added. With SRCALPHA and
// INVSRCALPHA at alpha 0.25, a source of 200 over 100 gives 50 + 75 = 125.
enum D3DBLEND { D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCALPHA = 5, D3DBLEND_INVSRCALPHA = 6 };
// Names the winding that is dropped, not the one that is kept. No culling is 1, so a zeroed value
// is none of these modes.
enum D3DCULL { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };

// Without a fixed underlying type this enum can hold only 0 to 3, the bits its values need.
// Casting a larger number to it is undefined, unlike the state enums declared with ": int".
enum D3DLIGHTSTATETYPE {
    D3DLIGHTSTATE_MATERIAL = 1,
    D3DLIGHTSTATE_AMBIENT = 2,
};

enum D3DTRANSFORMSTATETYPE {
    D3DTRANSFORMSTATE_WORLD = 1,
    D3DTRANSFORMSTATE_VIEW = 2,
    D3DTRANSFORMSTATE_PROJECTION = 3,
};

enum D3DTEXTURESTAGESTATETYPE : int {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
};
// DIFFUSE is zero, so it cannot be tested as a bit; compare the whole argument value instead.
#define D3DTA_DIFFUSE 0x00000000
#define D3DTA_CURRENT 0x00000001
#define D3DTA_TEXTURE 0x00000002
enum D3DTEXTUREOP { D3DTOP_DISABLE = 1, D3DTOP_SELECTARG1 = 2, D3DTOP_SELECTARG2 = 3, D3DTOP_MODULATE = 4 };
enum D3DTEXTUREMAGFILTER { D3DTFG_POINT = 1, D3DTFG_LINEAR = 2 };
enum D3DTEXTUREMINFILTER { D3DTFN_POINT = 1, D3DTFN_LINEAR = 2 };

// The type decides how vertices are shared: six vertices make two triangles as a list, but four as
// a strip or a fan.
enum D3DPRIMITIVETYPE {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};
#define D3DFVF_XYZ 0x002
#define D3DFVF_NORMAL 0x010
#define D3DFVF_TEX1 0x100
// Comes to 0x112. The texture part is a count held from bit 8 upwards, so 0x100 means one
// coordinate pair, matching tu and tv in D3DVERTEX.
#define D3DFVF_VERTEX (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1)

#define D3DCLEAR_TARGET 0x00000001

#define D3D_OK DD_OK
// What an enumeration callback returns: go on, or stop.
#define D3DENUMRET_OK 1
// Zero stops the enumeration. D3D_OK is also zero, so a callback that returns it out of habit ends
// the list after the first device.
#define D3DENUMRET_CANCEL 0

// Built on the same base as the DirectDraw codes. The numbers here, 689 to 772, lie above the
// DDERR ones, so one value never names two errors.
#define D3DERR_SCENE_IN_SCENE MAKE_DDHRESULT(770)
#define D3DERR_SCENE_NOT_IN_SCENE MAKE_DDHRESULT(771)
#define D3DERR_SCENE_BEGIN_FAILED MAKE_DDHRESULT(772)
#define D3DERR_INVALIDPRIMITIVETYPE MAKE_DDHRESULT(689)
#define D3DERR_INVALIDVERTEXTYPE MAKE_DDHRESULT(690)
#define D3DERR_MATERIAL_CREATE_FAILED MAKE_DDHRESULT(732)

// ---- interfaces ------------------------------------------------------------------------------------
struct IDirect3DDevice3;

struct IDirect3DTexture2 : IUnknown {
    virtual HRESULT GetHandle(IDirect3DDevice3* device, D3DTEXTUREHANDLE* handle) = 0;
};

// The material reaches the device by number: GetHandle yields a handle for one device, and
// SetLightState with D3DLIGHTSTATE_MATERIAL takes it as its value.
struct IDirect3DMaterial3 : IUnknown {
    virtual HRESULT SetMaterial(D3DMATERIAL* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL* material) = 0;
    virtual HRESULT GetHandle(IDirect3DDevice3* device, D3DMATERIALHANDLE* handle) = 0;
};

struct IDirect3DViewport3 : IUnknown {
    virtual HRESULT SetViewport2(D3DVIEWPORT2* viewport) = 0;
    virtual HRESULT GetViewport2(D3DVIEWPORT2* viewport) = 0;
    virtual HRESULT Clear2(DWORD count, RECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil) = 0;
};

struct IDirect3D3;

// Direct3D expects a viewport to be added before it is made current, and drawing to happen between
// BeginScene and EndScene. By COM rules, an interface handed out through an out parameter carries
// a reference that the caller releases.
struct IDirect3DDevice3 : IUnknown {
    virtual HRESULT GetCaps(D3DDEVICEDESC* hardware, D3DDEVICEDESC* software) = 0;
    virtual HRESULT GetDirect3D(IDirect3D3** out) = 0;
    virtual HRESULT AddViewport(IDirect3DViewport3* viewport) = 0;
    virtual HRESULT DeleteViewport(IDirect3DViewport3* viewport) = 0;
    virtual HRESULT SetCurrentViewport(IDirect3DViewport3* viewport) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT GetRenderTarget(IDirectDrawSurface4** out) = 0;
    virtual HRESULT SetRenderTarget(IDirectDrawSurface4* target, DWORD flags) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetLightState(D3DLIGHTSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetLightState(D3DLIGHTSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DTexture2* texture) = 0;
    virtual HRESULT GetTexture(DWORD stage, IDirect3DTexture2** out) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) = 0;
    // The count is in vertices, not primitives: two separate triangles as a list need 6. The
    // vertex format must describe the memory behind the pointer, because nothing else tells the
    // device its layout.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, LPVOID vertices, DWORD count,
                                  DWORD flags) = 0;
};

typedef HRESULT(CALLBACK* LPD3DENUMDEVICESCALLBACK)(GUID* guid, LPSTR description, LPSTR name,
                                                    D3DDEVICEDESC* hardware, D3DDEVICEDESC* software,
                                                    LPVOID context);

struct IDirect3D3 : IUnknown {
    virtual HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, LPVOID context) = 0;
    // Direct3D wants a target surface created with DDSCAPS_3DDEVICE. The GUID selects which kind
    // of device is made.
    virtual HRESULT CreateDevice(REFGUID deviceGuid, IDirectDrawSurface4* target, IDirect3DDevice3** out,
                                 IUnknown* outer) = 0;
    virtual HRESULT CreateViewport(IDirect3DViewport3** out, IUnknown* outer) = 0;
    virtual HRESULT CreateMaterial(IDirect3DMaterial3** out, IUnknown* outer) = 0;
};

// The kit's devices: a software rasterizer, and a simulated hardware device that draws with the
// same rasterizer (it exists so that the program's fallback from hardware to software can be run).
extern const GUID IID_IDirect3DRGBDevice;
extern const GUID IID_IDirect3DHALDevice;
