// Direct3D through its interfaces: device enumeration, object lifetimes and references, device
// state, materials and their handles, scenes, injected failures, and drawing the program's
// particle square through the whole vertex pipeline (strip winding, culling, near-plane clipping).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "backend/headless/headless.h"
#include "tests/unit/kit_fixture.h"
#include "d3d.h"
#include "d3d/objects.h"
#include "d3dframe.h"
#include "kitinternal.h"
#include "services/faults.h"
#include "services/settings.h"
#include "services/objects.h"

namespace {

// The program's particle square: a strip from (-1,-1) to (1,1) that winds clockwise on the screen.
const D3DVERTEX kQuad[4] = {
    {-1, -1, 0, 0, 0, 1, 0, 1},
    {-1, 1, 0, 0, 0, 1, 0, 0},
    {1, -1, 0, 0, 0, 1, 1, 1},
    {1, 1, 0, 0, 0, 1, 1, 0},
};

struct Enumerated {
    std::string name;
    GUID guid;
    D3DDEVICEDESC hardware, software;
};

HRESULT CALLBACK Collect(GUID* guid, LPSTR, LPSTR name, D3DDEVICEDESC* hw, D3DDEVICEDESC* sw, LPVOID context) {
    static_cast<std::vector<Enumerated>*>(context)->push_back({name, *guid, *hw, *sw});
    return D3DENUMRET_OK;
}

class Direct3DTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("QUILLBROOK_HARDWARE");
        kit::readSettings();
        kit::testing::startHeadless();
        baseline = kit::liveObjects(nullptr);
        dd = kit::testing::createDirectDraw();
        ASSERT_NE(dd, nullptr);
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d)), S_OK);
    }
    void TearDown() override {
        release(material);
        release(viewport);
        release(device);
        release(target);
        release(d3d);
        if (dd != nullptr) {
            EXPECT_EQ(dd->Release(), 0u) << "the DirectDraw object is still referenced";
        }
        unsetenv("QUILLBROOK_HARDWARE");
        kit::readSettings();
        kit::clearFaults();
        EXPECT_EQ(kit::liveObjects(nullptr), baseline) << "objects left alive";
    }
    template <class T>
    static void release(T*& p) {
        if (p != nullptr) p->Release();
        p = nullptr;
    }

    IDirectDrawSurface4* makeTarget(int w, int h, bool rgb565) {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = DWORD(w);
        desc.dwHeight = DWORD(h);
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        desc.ddpfPixelFormat = rgb565 ? DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0}
                                      : DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
        IDirectDrawSurface4* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);
        return s;
    }

    // A device on a fresh target with the program's scene state: camera at (0,0,-20), the 1.57
    // perspective, white ambient light, a black material, ONE/ONE blending and dithering.
    void makeScene(int w, int h, bool rgb565 = false, REFGUID guid = IID_IDirect3DRGBDevice) {
        target = makeTarget(w, h, rgb565);
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(d3d->CreateDevice(guid, target, &device, nullptr), D3D_OK);
        ASSERT_EQ(d3d->CreateViewport(&viewport, nullptr), D3D_OK);
        ASSERT_EQ(device->AddViewport(viewport), D3D_OK);
        D3DVIEWPORT2 view = {sizeof view, 0, 0, DWORD(w), DWORD(h), -1, 1, 2, 2, 0, 1};
        ASSERT_EQ(viewport->SetViewport2(&view), D3D_OK);
        ASSERT_EQ(device->SetCurrentViewport(viewport), D3D_OK);
        ASSERT_EQ(d3d->CreateMaterial(&material, nullptr), D3D_OK);
        Framework_InitMaterial(description, 0, 0, 0);
        material->SetMaterial(&description);
        D3DMATERIALHANDLE handle = 0;
        ASSERT_EQ(material->GetHandle(device, &handle), D3D_OK);
        D3DMATRIX viewMatrix, projection;
        Framework_SetViewMatrix(viewMatrix, {0, 0, -20}, {0, 0, 0}, {0, 0, 1});
        Framework_SetProjectionMatrix(projection, 1.57f, 1.0f, 1.0f, 100.0f);
        device->SetLightState(D3DLIGHTSTATE_MATERIAL, handle);
        device->SetTransform(D3DTRANSFORMSTATE_VIEW, &viewMatrix);
        device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
        device->SetLightState(D3DLIGHTSTATE_AMBIENT, 0xFFFFFFFF);
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    }

    // One particle: emissive colour, world matrix scaling by size and moving to (x, y, z).
    HRESULT drawParticle(float size, float r, float g, float b, float x = 0, float y = 0, float z = 0,
                         D3DPRIMITIVETYPE type = D3DPT_TRIANGLESTRIP, const D3DVERTEX* vertices = kQuad,
                         DWORD count = 4) {
        description.emissive = {r, g, b, 0};
        material->SetMaterial(&description);
        D3DMATRIX world = {};
        world._11 = world._22 = size;
        world._33 = world._44 = 1;
        world._41 = x;
        world._42 = y;
        world._43 = z;
        device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
        return device->DrawPrimitive(type, D3DFVF_VERTEX, const_cast<D3DVERTEX*>(vertices), count, 0);
    }

    std::uint32_t pixel(int x, int y) const {
        kit::PixelBuffer b;
        EXPECT_TRUE(kit::drawableSurface(target, &b));
        if (b.format == kit::PixelFormat::RGB565) {
            std::uint16_t p;
            std::memcpy(&p, b.pixels + y * b.pitch + 2 * x, 2);
            return p;
        }
        std::uint32_t p;
        std::memcpy(&p, b.pixels + y * b.pitch + 4 * x, 4);
        return p & 0xFFFFFF;
    }
    // The bounding box and count of pixels that are not black.
    struct Lit {
        int count = 0, left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    };
    Lit lit() const {
        kit::PixelBuffer b;
        EXPECT_TRUE(kit::drawableSurface(target, &b));
        Lit l;
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x)
                if (pixel(x, y) != 0) {
                    ++l.count;
                    l.left = std::min(l.left, x);
                    l.right = std::max(l.right, x);
                    l.top = std::min(l.top, y);
                    l.bottom = std::max(l.bottom, y);
                }
        return l;
    }

    int baseline = 0;
    IDirectDraw4* dd = nullptr;
    IDirect3D3* d3d = nullptr;
    IDirectDrawSurface4* target = nullptr;
    IDirect3DDevice3* device = nullptr;
    IDirect3DViewport3* viewport = nullptr;
    IDirect3DMaterial3* material = nullptr;
    D3DMATERIAL description = {};
};

TEST_F(Direct3DTest, EnumeratesSoftwareAndOfferedHardware) {
    for (bool offered : {false, true}) {
        if (offered) setenv("QUILLBROOK_HARDWARE", "1", 1);
        kit::readSettings();
        std::vector<Enumerated> found;
        ASSERT_EQ(d3d->EnumDevices(Collect, &found), D3D_OK);
        ASSERT_EQ(found.size(), offered ? 2u : 1u);
        EXPECT_EQ(found[0].name, "Quillbrook Software Rasterizer");
        EXPECT_TRUE(found[0].guid == IID_IDirect3DRGBDevice);
        EXPECT_EQ(found[0].hardware.dwFlags, 0u);
        const D3DDEVICEDESC& sw = found[0].software;
        EXPECT_EQ(sw.dwFlags & (D3DDD_COLORMODEL | D3DDD_DEVICERENDERBITDEPTH), D3DDD_COLORMODEL | D3DDD_DEVICERENDERBITDEPTH);
        EXPECT_TRUE(sw.dpcTriCaps.dwSrcBlendCaps & D3DPBLENDCAPS_ONE);
        EXPECT_TRUE(sw.dpcTriCaps.dwDestBlendCaps & D3DPBLENDCAPS_ONE);
        EXPECT_EQ(sw.dwDeviceRenderBitDepth, DWORD(DDBD_16 | DDBD_32));
        if (!offered) continue;
        EXPECT_EQ(found[1].name, "Quillbrook Hardware (simulated)");
        EXPECT_TRUE(found[1].guid == IID_IDirect3DHALDevice);
        EXPECT_TRUE(found[1].hardware.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION);
        EXPECT_TRUE(found[1].hardware.dpcTriCaps.dwDestBlendCaps & D3DPBLENDCAPS_ONE);
        EXPECT_EQ(found[1].software.dwFlags, 0u);
    }
    // Returning D3DENUMRET_CANCEL stops the listing.
    int calls = 0;
    d3d->EnumDevices(
        [](GUID*, LPSTR, LPSTR, D3DDEVICEDESC*, D3DDEVICEDESC*, LPVOID c) -> HRESULT {
            ++*static_cast<int*>(c);
            return D3DENUMRET_CANCEL;
        },
        &calls);
    EXPECT_EQ(calls, 1);
}

TEST_F(Direct3DTest, HardwareDeviceExistsOnlyWhenOffered) {
    target = makeTarget(8, 8, false);
    EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device, nullptr);
    setenv("QUILLBROOK_HARDWARE", "1", 1);
    kit::readSettings();
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device, nullptr), D3D_OK);
    D3DDEVICEDESC hw = {}, sw = {};
    ASSERT_EQ(device->GetCaps(&hw, &sw), D3D_OK);
    EXPECT_TRUE(hw.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION);
    EXPECT_EQ(sw.dwFlags, 0u);
}

// The device holds its Direct3D object (and so the DirectDraw object) and its render target;
// getters hand out references of their own.
TEST_F(Direct3DTest, ReferencesAndLiveObjects) {
    makeScene(16, 16);
    EXPECT_EQ(kit::liveObjects("d3d"), 1);
    EXPECT_EQ(kit::liveObjects("device"), 1);
    EXPECT_EQ(kit::liveObjects("viewport"), 1);
    EXPECT_EQ(kit::liveObjects("material"), 1);
    IDirect3D3* fromDevice = nullptr;
    ASSERT_EQ(device->GetDirect3D(&fromDevice), D3D_OK);
    EXPECT_EQ(fromDevice, d3d);
    EXPECT_EQ(fromDevice->Release(), 3u);  // ours, the device's, the material's
    IDirectDrawSurface4* got = nullptr;
    ASSERT_EQ(device->GetRenderTarget(&got), D3D_OK);
    EXPECT_EQ(got, target);
    EXPECT_EQ(got->Release(), 2u);  // ours and the device's
    // Released in the framework's order: the device still holds the Direct3D object.
    release(material);
    release(d3d);
    EXPECT_EQ(kit::liveObjects("d3d"), 1);
    EXPECT_EQ(device->DeleteViewport(viewport), D3D_OK);
    EXPECT_EQ(device->DeleteViewport(viewport), DDERR_INVALIDPARAMS);
    release(viewport);
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    EXPECT_EQ(kit::liveObjects("d3d"), 0);
    EXPECT_EQ(kit::liveObjects("device"), 0);
}

TEST_F(Direct3DTest, StateDefaultsAndTextureReferences) {
    target = makeTarget(8, 8, false);
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, target, &device, nullptr), D3D_OK);
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } renderDefaults[] = {{D3DRENDERSTATE_CULLMODE, D3DCULL_CCW},    {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},
                          {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO}, {D3DRENDERSTATE_ALPHABLENDENABLE, FALSE},
                          {D3DRENDERSTATE_DITHERENABLE, FALSE}};
    for (const auto& d : renderDefaults) {
        DWORD v = 99;
        ASSERT_EQ(device->GetRenderState(d.state, &v), D3D_OK);
        EXPECT_EQ(v, d.value) << d.state;
    }
    const struct {
        D3DTEXTURESTAGESTATETYPE state;
        DWORD value;
    } stageDefaults[] = {{D3DTSS_COLOROP, D3DTOP_MODULATE}, {D3DTSS_COLORARG1, D3DTA_TEXTURE}, {D3DTSS_MAGFILTER, D3DTFG_POINT}};
    for (const auto& d : stageDefaults) {
        DWORD v = 99;
        ASSERT_EQ(device->GetTextureStageState(0, d.state, &v), D3D_OK);
        EXPECT_EQ(v, d.value) << d.state;
    }
    D3DMATRIX m = {};
    ASSERT_EQ(device->GetTransform(D3DTRANSFORMSTATE_WORLD, &m), D3D_OK);
    EXPECT_EQ(m._11 + m._22 + m._33 + m._44, 4.0f);
    // Textures: the device keeps a reference while one is set.
    const std::uint32_t texels[4] = {1, 2, 3, 4};
    IDirect3DTexture2* texture = kit::createTexture(texels, 2, 2);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(kit::createTexture(texels, 3, 1), nullptr);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    IDirect3DTexture2* got = nullptr;
    device->GetTexture(0, &got);
    EXPECT_EQ(got, texture);
    EXPECT_EQ(got->Release(), 2u);
    EXPECT_EQ(texture->Release(), 1u);
    EXPECT_EQ(kit::liveObjects("texture"), 1);
    device->SetTexture(0, nullptr);
    EXPECT_EQ(kit::liveObjects("texture"), 0);
}

// The material handle leads the device to the material, whose description is read at each draw.
TEST_F(Direct3DTest, MaterialHandleRoundTrip) {
    makeScene(64, 64);
    D3DMATERIALHANDLE handle = 0;
    ASSERT_EQ(material->GetHandle(device, &handle), D3D_OK);
    EXPECT_NE(handle, 0u);
    DWORD stored = 0;
    device->GetLightState(D3DLIGHTSTATE_MATERIAL, &stored);
    EXPECT_EQ(stored, handle);
    D3DMATERIAL back = {};
    description.emissive = {0.25f, 0.5f, 1.0f, 0};
    material->SetMaterial(&description);
    material->GetMaterial(&back);
    EXPECT_EQ(std::memcmp(&back, &description, sizeof back), 0);

    device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    drawParticle(2, 1.0f, 0.5f, 0.0f);
    EXPECT_EQ(pixel(32, 32), 0xFF8000u);
    drawParticle(2, 0.2f, 0.0f, 1.0f);  // only the material changed
    EXPECT_EQ(pixel(32, 32), 0x3300FFu);
    // A second material has its own handle; an unknown handle lights as black.
    IDirect3DMaterial3* other = nullptr;
    ASSERT_EQ(d3d->CreateMaterial(&other, nullptr), D3D_OK);
    D3DMATERIALHANDLE otherHandle = 0;
    other->GetHandle(device, &otherHandle);
    EXPECT_NE(otherHandle, handle);
    other->Release();
    device->SetLightState(D3DLIGHTSTATE_MATERIAL, otherHandle);
    drawParticle(2, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(pixel(32, 32), 0u);
    device->EndScene();
}

// What is set is what is drawn with: the ambient light adds through the material's ambient colour,
// and the projection set last sizes the particle (a narrower view draws the same one larger).
TEST_F(Direct3DTest, AmbientLightAndProjectionChangeWhatIsDrawn) {
    makeScene(64, 64);
    device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    description.ambient = {1.0f, 0.5f, 0.0f, 0};
    device->SetLightState(D3DLIGHTSTATE_AMBIENT, 0xFF2060A0);
    drawParticle(2, 0.0f, 0.0f, 0.5f);
    EXPECT_EQ(pixel(32, 32), 0x203080u);  // 0x20 x 1, 0x60 x 0.5, emissive 0.5
    device->SetLightState(D3DLIGHTSTATE_AMBIENT, 0);
    drawParticle(2, 0.0f, 0.0f, 0.5f);
    EXPECT_EQ(pixel(32, 32), 0x000080u);

    const Lit program = lit();
    D3DMATRIX narrow;
    Framework_SetProjectionMatrix(narrow, 0.5f, 1.0f, 1.0f, 100.0f);
    device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &narrow);
    drawParticle(2, 0.0f, 0.0f, 0.5f);
    const Lit narrowed = lit();
    EXPECT_GT(narrowed.right - narrowed.left, 3 * (program.right - program.left));
    EXPECT_EQ(narrowed.left + narrowed.right, program.left + program.right);  // about the same centre
    EXPECT_EQ(narrowed.top + narrowed.bottom, program.top + program.bottom);
    device->EndScene();
}

TEST_F(Direct3DTest, ScenesBracketDrawing) {
    makeScene(16, 16);
    EXPECT_EQ(drawParticle(1, 1, 1, 1), D3DERR_SCENE_NOT_IN_SCENE);
    EXPECT_EQ(device->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_IN_SCENE);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ, const_cast<D3DVERTEX*>(kQuad), 4, 0),
              D3DERR_INVALIDVERTEXTYPE);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, D3DFVF_VERTEX, const_cast<D3DVERTEX*>(kQuad), 4, 0),
              D3DERR_INVALIDPRIMITIVETYPE);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    // A lost render target refuses the scene until it is restored.
    kit::loseAllSurfaces();
    EXPECT_EQ(device->BeginScene(), DDERR_SURFACELOST);
    ASSERT_EQ(target->Restore(), DD_OK);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
}

TEST_F(Direct3DTest, InjectedMaterialFailures) {
    target = makeTarget(8, 8, false);
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, target, &device, nullptr), D3D_OK);
    kit::addFault(kit::Fault::SceneMaterial, E_OUTOFMEMORY, 1);
    EXPECT_EQ(d3d->CreateMaterial(&material, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(material, nullptr);
    // "hardware-scene" waits for a hardware device.
    kit::addFault(kit::Fault::HardwareScene, E_FAIL, 1);
    ASSERT_EQ(d3d->CreateMaterial(&material, nullptr), D3D_OK);
    release(material);
    EXPECT_TRUE(kit::faultPending(kit::Fault::HardwareScene));
    release(device);
    setenv("QUILLBROOK_HARDWARE", "1", 1);
    kit::readSettings();
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device, nullptr), D3D_OK);
    EXPECT_EQ(d3d->CreateMaterial(&material, nullptr), E_FAIL);
    EXPECT_EQ(d3d->CreateMaterial(&material, nullptr), D3D_OK);
}

// The program's particle at the burst centre with size 0.7788 on a 640 by 480 target: 2 x 12.47
// pixels wide and 2 x 9.35 high around the centre. The left edge at 307.53 snaps to 307.5, a
// pixel centre that a left edge owns, so 25 by 18 pixels, each added once; size 0 draws nothing.
TEST_F(Direct3DTest, ParticleSquareThroughThePipeline) {
    makeScene(640, 480);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(drawParticle(0.0f, 1, 1, 1), D3D_OK);
    EXPECT_EQ(lit().count, 0);
    EXPECT_EQ(drawParticle(0.7788f, 1.0f / 255, 1.0f / 255, 1.0f / 255), D3D_OK);
    const Lit l = lit();
    EXPECT_EQ(l.left, 307);
    EXPECT_EQ(l.right, 331);
    EXPECT_EQ(l.top, 231);
    EXPECT_EQ(l.bottom, 248);
    EXPECT_EQ(l.count, 25 * 18);  // both strip triangles drawn: the whole rectangle
    for (int y = l.top; y <= l.bottom; ++y)
        for (int x = l.left; x <= l.right; ++x) ASSERT_EQ(pixel(x, y), 0x010101u) << x << "," << y;
    EXPECT_EQ(device->EndScene(), D3D_OK);
}

// A strip swaps the first two vertices of every odd triangle; the same vertices as a list
// (without the swap) make the second triangle counter-clockwise, and the default culling drops it.
TEST_F(Direct3DTest, StripWindingAndCulling) {
    const D3DVERTEX list[6] = {kQuad[0], kQuad[1], kQuad[2], kQuad[1], kQuad[2], kQuad[3]};
    const struct {
        D3DPRIMITIVETYPE type;
        const D3DVERTEX* vertices;
        DWORD count;
        DWORD cull;
        int expected;  // pixels of a 20 by 20 square
    } cases[] = {
        {D3DPT_TRIANGLESTRIP, kQuad, 4, D3DCULL_CCW, 400},
        {D3DPT_TRIANGLELIST, list, 6, D3DCULL_CCW, 190},  // the lower-left half, without the diagonal
        {D3DPT_TRIANGLELIST, list, 6, D3DCULL_NONE, 400},
        {D3DPT_TRIANGLESTRIP, kQuad, 4, D3DCULL_CW, 0},
    };
    // Half a side of 10.2 pixels on a 64 by 64 target: edges at 21.8 and 42.2, 20 pixel centres.
    const float size = 10.2f * 20.0f / (32.0f * 1.0007966f);
    for (const auto& c : cases) {
        release(material);
        release(viewport);
        release(device);
        release(target);
        makeScene(64, 64);
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, c.cull);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(drawParticle(size, 1.0f / 255, 0, 0, 0, 0, 0, c.type, c.vertices, c.count), D3D_OK);
        device->EndScene();
        const Lit l = lit();
        EXPECT_EQ(l.count, c.expected) << c.type << " cull " << c.cull;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const std::uint32_t p = pixel(x, y);
                ASSERT_TRUE(p == 0 || p == 0x010000u) << x << "," << y;
                const bool inSquare = x >= 22 && x < 42 && y >= 22 && y < 42;
                ASSERT_TRUE(p == 0 || inSquare) << x << "," << y;
            }
    }
}

// Triangles reaching behind the eye are cut at the near plane: a floor one unit below the eye,
// from behind it to far ahead, fills the lower half of the screen up to its horizon and nothing
// above; a triangle wholly behind the eye draws nothing.
TEST_F(Direct3DTest, NearPlaneClipping) {
    makeScene(64, 64);
    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    device->SetTransform(D3DTRANSFORMSTATE_VIEW, &identity);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    const D3DVERTEX floor[3] = {{-50, -1, -10, 0, 1, 0, 0, 0}, {50, -1, -10, 0, 1, 0, 0, 0}, {0, -1, 90, 0, 1, 0, 0, 0}};
    const D3DVERTEX behind[3] = {{-5, -5, -3, 0, 0, 1, 0, 0}, {5, -5, -3, 0, 0, 1, 0, 0}, {0, 5, -0.5f, 0, 0, 1, 0, 0}};
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(drawParticle(1, 1.0f / 255, 0, 0, 0, 0, 0, D3DPT_TRIANGLELIST, behind, 3), D3D_OK);
    EXPECT_EQ(lit().count, 0);
    EXPECT_EQ(drawParticle(1, 1.0f / 255, 0, 0, 0, 0, 0, D3DPT_TRIANGLELIST, floor, 3), D3D_OK);
    device->EndScene();
    const Lit l = lit();
    EXPECT_GE(l.top, 32);                     // at or below the horizon
    EXPECT_EQ(l.bottom, 63);                  // down to the bottom edge
    EXPECT_EQ(pixel(32, 63), 0x010000u);      // right below the eye
    EXPECT_EQ(pixel(0, 63), 0x010000u);       // the floor is wider than the view there
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_LE(pixel(x, y), 0x010000u) << x << "," << y;
}

}  // namespace
