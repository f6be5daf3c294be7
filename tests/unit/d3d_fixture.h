// The Direct3D tests' fixture: the headless backend with a DirectDraw object and its Direct3D
// object; a device on a fresh target with the program's scene state, the program's particle drawn
// through it, and the target's pixels read back. Every object is released and none is left alive.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "backend/headless/headless.h"
#include "d3d.h"
#include "d3d/objects.h"
#include "d3dframe.h"
#include "kitinternal.h"
#include "services/faults.h"
#include "services/objects.h"
#include "services/settings.h"
#include "tests/unit/kit_fixture.h"

namespace kit::testing {

// The program's particle square: a strip from (-1,-1) to (1,1) that winds clockwise on the screen.
inline const D3DVERTEX kQuad[4] = {
    {-1, -1, 0, 0, 0, 1, 0, 1},
    {-1, 1, 0, 0, 0, 1, 0, 0},
    {1, -1, 0, 0, 0, 1, 1, 1},
    {1, 1, 0, 0, 0, 1, 1, 0},
};

// Each pointer member owns one reference and is null while there is no object, so a test may
// create only what it needs and TearDown releases the rest. The usual order is makeScene,
// BeginScene, drawParticle, EndScene, with pixel and lit reading the target after a draw.
class Direct3DTest : public ::testing::Test {
protected:
    // The variable is cleared before the settings are read, so a value from the surrounding
    // environment cannot offer hardware. The baseline is counted before the DirectDraw object
    // exists, so that object must be gone again at the end.
    void SetUp() override {
        unsetenv("QUILLBROOK_HARDWARE");
        kit::readSettings();
        kit::testing::startHeadless();
        baseline = kit::liveObjects(nullptr);
        dd = kit::testing::createDirectDraw();
        ASSERT_NE(dd, nullptr);
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d)), S_OK);
    }
    // Runs even when SetUp fails an assertion, hence the null checks. The DirectDraw object goes
    // last and must reach 0, which fails if anything still holds the Direct3D object. Environment,
    // settings and faults outlive a test in the same process, so they are reset here.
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
    // Takes the pointer by reference so that the caller's copy becomes null; a second release,
    // such as TearDown's after the test's own, then does nothing.
    template <class T>
    static void release(T*& p) {
        if (p != nullptr) p->Release();
        p = nullptr;
    }

    // The caller owns the returned reference and normally stores it in target, which TearDown
    // releases. A failure is recorded without ending the test, and null is returned.
    IDirectDrawSurface4* makeTarget(int w, int h, bool rgb565) {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = DWORD(w);
        desc.dwHeight = DWORD(h);
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        // The masks place red, green and blue: 5, 6 and 5 bits in the 16-bit format, 8 bits each
        // in the 32-bit one, whose top byte is unused.
        desc.ddpfPixelFormat = rgb565 ? DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0}
                                      : DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
        IDirectDrawSurface4* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);
        return s;
    }

    // A device on a fresh target with the program's scene state: camera at (0,0,-20), the 1.57
    // perspective, white ambient light, a black material, ONE/ONE blending and dithering.
    void makeScene(int w, int h, bool rgb565 = false, REFGUID guid = IID_IDirect3DRGBDevice) {
        // The members are overwritten without being released, so a test that builds a second scene
        // must release the first one's objects beforehand. A failed assertion leaves only this
        // method, not the calling test.
        target = makeTarget(w, h, rgb565);
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(d3d->CreateDevice(guid, target, &device, nullptr), D3D_OK);
        ASSERT_EQ(d3d->CreateViewport(&viewport, nullptr), D3D_OK);
        // Direct3D accepts a viewport as the current one only after it has been added to the
        // device.
        ASSERT_EQ(device->AddViewport(viewport), D3D_OK);
        // The clip volume runs from -1 to 1 across and from 1 down to -1, with depths 0 to 1.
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
        // 1.57 is nearly a right angle, so at distance 20 about 20 units reach from the centre to
        // the edge: size 10 on a 64-pixel target gives half a side of about 16 pixels.
        Framework_SetProjectionMatrix(projection, 1.57f, 1.0f, 1.0f, 100.0f);
        device->SetLightState(D3DLIGHTSTATE_MATERIAL, handle);
        device->SetTransform(D3DTRANSFORMSTATE_VIEW, &viewMatrix);
        device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
        device->SetLightState(D3DLIGHTSTATE_AMBIENT, 0xFFFFFFFF);
        // With ONE/ONE, draws add up: a pixel covered twice by 0x010101 becomes 0x020202.
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    }

    // One particle: emissive colour, world matrix scaling by size and moving to (x, y, z).
    HRESULT drawParticle(float size, float r, float g, float b, float x = 0, float y = 0, float z = 0,
                         D3DPRIMITIVETYPE type = D3DPT_TRIANGLESTRIP, const D3DVERTEX* vertices = kQuad,
                         DWORD count = 4) {
        // Only the emissive colour is replaced. Other fields that a test has changed in
        // description, such as ambient, reach the material with the next draw.
        description.emissive = {r, g, b, 0};
        material->SetMaterial(&description);
        D3DMATRIX world = {};
        // Translation sits in the fourth row. With size 2 and x = 3, the corner (-1,-1) lands at
        // (1,-2); z is not scaled.
        world._11 = world._22 = size;
        world._33 = world._44 = 1;
        world._41 = x;
        world._42 = y;
        world._43 = z;
        device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
        return device->DrawPrimitive(type, D3DFVF_VERTEX, const_cast<D3DVERTEX*>(vertices), count, 0);
    }

    // Rows are pitch bytes apart, which may exceed the width. A 16-bit target returns its raw
    // value, so white is 0xFFFF there and 0xFFFFFF on a 32-bit one. Coordinates are not checked
    // against the size.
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
        // The starting values lie outside any target, so the first lit pixel sets all four edges.
        // Check count before using them. Right and bottom are inclusive: 307 to 331 is 25 pixels
        // wide.
        int count = 0, left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    };
    // Scans the whole target, so the box covers everything still visible from earlier draws, not
    // just the latest one.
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
    // Kept between draws; makeScene initialises it again.
    D3DMATERIAL description = {};
};

}  // namespace kit::testing
