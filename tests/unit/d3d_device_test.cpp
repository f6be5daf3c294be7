// Direct3D's objects through their interfaces: device enumeration, object lifetimes and
// references, device state and its defaults, scenes, and injected failures.
#include <string>
#include <vector>

#include "tests/unit/d3d_fixture.h"

namespace {

using kit::testing::Direct3DTest;
using kit::testing::kQuad;

// Holds copies rather than the pointers the callback receives, so the tests can examine the
// entries after EnumDevices has returned.
struct Enumerated {
    std::string name;
    GUID guid;
    D3DDEVICEDESC hardware, software;
};

// The context pointer is the vector that the test passed to EnumDevices. Entries are appended in
// the order of the calls, and returning D3DENUMRET_OK asks for the next device.
HRESULT CALLBACK Collect(GUID* guid, LPSTR, LPSTR name, D3DDEVICEDESC* hw, D3DDEVICEDESC* sw, LPVOID context) {
    static_cast<std::vector<Enumerated>*>(context)->push_back({name, *guid, *hw, *sw});
    return D3DENUMRET_OK;
}

TEST_F(Direct3DTest, EnumeratesSoftwareAndOfferedHardware) {
    // The round without hardware must come first: the variable is not unset inside the loop, and
    // it stays set until TearDown.
    for (bool offered : {false, true}) {
        if (offered) setenv("QUILLBROOK_HARDWARE", "1", 1);
        kit::readSettings();
        std::vector<Enumerated> found;
        ASSERT_EQ(d3d->EnumDevices(Collect, &found), D3D_OK);
        // Fatal on a wrong count, because the checks below index found[0] and, when hardware is
        // offered, found[1].
        ASSERT_EQ(found.size(), offered ? 2u : 1u);
        EXPECT_EQ(found[0].name, "Quillbrook Software Rasterizer");
        EXPECT_TRUE(found[0].guid == IID_IDirect3DRGBDevice);
        // Each entry fills only one of its two descriptions; zero flags mark the other as empty.
        // The software device fills the second, the hardware device the first.
        EXPECT_EQ(found[0].hardware.dwFlags, 0u);
        const D3DDEVICEDESC& sw = found[0].software;
        // Comparing with the whole mask requires both bits; testing the masked value for non-zero
        // would pass with just one of them.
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
    // The last round of the loop left hardware offered, so two devices could be listed here. A
    // count of 1 therefore shows that the cancel took effect.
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
    // The refusal must leave the pointer null, as TearDown would otherwise release it. The same
    // target serves for the second attempt.
    EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device, nullptr);
    setenv("QUILLBROOK_HARDWARE", "1", 1);
    // The Direct3D object from SetUp stays in use: rereading the settings is enough for it to
    // accept the hardware device.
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
    // Release returns the references that remain. GetDirect3D added a fourth, so dropping it
    // leaves 3; the viewport is not among the holders.
    EXPECT_EQ(fromDevice->Release(), 3u);  // ours, the device's, the material's
    IDirectDrawSurface4* got = nullptr;
    ASSERT_EQ(device->GetRenderTarget(&got), D3D_OK);
    EXPECT_EQ(got, target);
    EXPECT_EQ(got->Release(), 2u);  // ours and the device's
    // Released in the framework's order: the device still holds the Direct3D object.
    release(material);
    // Of the 3 references, the material's went with the material and ours goes here, which leaves
    // the device's alone to keep the object alive.
    release(d3d);
    EXPECT_EQ(kit::liveObjects("d3d"), 1);
    EXPECT_EQ(device->DeleteViewport(viewport), D3D_OK);
    // The first call detached the viewport, so the second no longer finds it on the device. Our
    // own reference is still valid until the release below.
    EXPECT_EQ(device->DeleteViewport(viewport), DDERR_INVALIDPARAMS);
    release(viewport);
    // Released directly instead of through the helper, in order to see the count reach 0. The
    // pointer must then be cleared by hand, or TearDown would release the device again.
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    EXPECT_EQ(kit::liveObjects("d3d"), 0);
    EXPECT_EQ(kit::liveObjects("device"), 0);
}

TEST_F(Direct3DTest, StateDefaultsAndTextureReferences) {
    target = makeTarget(8, 8, false);
    // The device is created directly because makeScene sets the blending and dithering states,
    // which would hide their defaults.
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, target, &device, nullptr), D3D_OK);
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } renderDefaults[] = {{D3DRENDERSTATE_CULLMODE, D3DCULL_CCW},    {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},
                          {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO}, {D3DRENDERSTATE_ALPHABLENDENABLE, FALSE},
                          {D3DRENDERSTATE_DITHERENABLE, FALSE}};
    for (const auto& d : renderDefaults) {
        // 99 is none of the expected values, so a getter that succeeds without writing its result
        // still fails the comparison.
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
    // An identity matrix has four ones on its diagonal, which add up to 4.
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
    // Three references exist here: ours, the device's and the one from GetTexture. Dropping the
    // last leaves 2, and dropping ours on the next line leaves 1, the device's.
    EXPECT_EQ(got->Release(), 2u);
    EXPECT_EQ(texture->Release(), 1u);
    EXPECT_EQ(kit::liveObjects("texture"), 1);
    // Clearing the stage drops the last reference and destroys the texture, so neither local
    // pointer may be used afterwards.
    device->SetTexture(0, nullptr);
    EXPECT_EQ(kit::liveObjects("texture"), 0);
}

TEST_F(Direct3DTest, ScenesBracketDrawing) {
    makeScene(16, 16);
    EXPECT_EQ(drawParticle(1, 1, 1, 1), D3DERR_SCENE_NOT_IN_SCENE);
    EXPECT_EQ(device->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The refused second call leaves the scene open, so the two draws below are refused for their
    // arguments and not for a missing scene.
    EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_IN_SCENE);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ, const_cast<D3DVERTEX*>(kQuad), 4, 0),
              D3DERR_INVALIDVERTEXTYPE);
    // The vertex format is the accepted one here, which leaves the primitive type as the only
    // reason to refuse.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, D3DFVF_VERTEX, const_cast<D3DVERTEX*>(kQuad), 4, 0),
              D3DERR_INVALIDPRIMITIVETYPE);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    // A lost render target refuses the scene until it is restored.
    kit::loseAllSurfaces();
    // A refused BeginScene opens nothing: after Restore the next call returns D3D_OK and not
    // D3DERR_SCENE_IN_SCENE.
    EXPECT_EQ(device->BeginScene(), DDERR_SURFACELOST);
    ASSERT_EQ(target->Restore(), DD_OK);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
}

TEST_F(Direct3DTest, InjectedMaterialFailures) {
    target = makeTarget(8, 8, false);
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, target, &device, nullptr), D3D_OK);
    // The fault strikes one call only: the first CreateMaterial fails and leaves the pointer null,
    // and the next one succeeds.
    kit::addFault(kit::Fault::SceneMaterial, E_OUTOFMEMORY, 1);
    EXPECT_EQ(d3d->CreateMaterial(&material, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(material, nullptr);
    // "hardware-scene" waits for a hardware device.
    kit::addFault(kit::Fault::HardwareScene, E_FAIL, 1);
    ASSERT_EQ(d3d->CreateMaterial(&material, nullptr), D3D_OK);
    release(material);
    // Creating a material with only a software device present has not used up the fault.
    EXPECT_TRUE(kit::faultPending(kit::Fault::HardwareScene));
    // The software device goes first, since the same pointer and the same target are used for the
    // hardware device.
    release(device);
    setenv("QUILLBROOK_HARDWARE", "1", 1);
    kit::readSettings();
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device, nullptr), D3D_OK);
    // CreateMaterial is not told of a device, yet the existence of the hardware one lets the
    // waiting fault strike. It is then spent, so the following call succeeds.
    EXPECT_EQ(d3d->CreateMaterial(&material, nullptr), E_FAIL);
    EXPECT_EQ(d3d->CreateMaterial(&material, nullptr), D3D_OK);
}

}  // namespace
