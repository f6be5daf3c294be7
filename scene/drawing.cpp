// Drawing the burst: each particle a small textured square facing the camera, lit only by its
// emissive colour, added onto the picture beneath so that overlaps glow brighter.
#include "resource.h"
#include "scene/scene.h"

IDirect3DMaterial3* sceneMaterial = nullptr;

// The viewport and rectangle go unused: the frame hands every scene step the same three.
HRESULT DrawFireworks(IDirect3DDevice3* device, IDirect3DViewport3*, RECT*) {
    if (FAILED(device->BeginScene())) return S_OK;
    DrawParticles(device);
    device->EndScene();
    return S_OK;
}

HRESULT DrawParticles(IDirect3DDevice3* device) {
    D3DMATERIAL material;
    Framework_InitMaterial(material, 0.0f, 0.0f, 0.0f);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetTexture(0, Framework_GetTexture(ParticleTexture));
    for (const Particle& p : FireworkBurst) {
        if (p.age > 1.0f) continue;
        material.emissive.r = p.colour.red;
        material.emissive.g = p.colour.green;
        material.emissive.b = p.colour.blue;
        sceneMaterial->SetMaterial(&material);
        D3DMATRIX world = {};
        world._11 = p.size;
        world._22 = p.size;
        world._33 = 1.0f;
        world._44 = 1.0f;
        world._41 = p.position.x;
        world._42 = p.position.y;
        world._43 = p.position.z;
        device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_VERTEX, ParticleQuad, 4, 0);
    }
    material.emissive.r = 1.0f;
    material.emissive.g = 1.0f;
    material.emissive.b = 1.0f;
    sceneMaterial->SetMaterial(&material);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    return S_OK;
}

HRESULT SetupSceneDevice(IDirect3DDevice3* device, IDirect3DViewport3* viewport) {
    if (!device || !viewport) return E_INVALIDARG;
    Framework_RestoreAllTextures(device);
    IDirect3D3* direct3D = nullptr;
    if (FAILED(device->GetDirect3D(&direct3D))) return E_FAIL;
    // The framework keeps its own reference for as long as the device lives.
    direct3D->Release();
    if (FAILED(direct3D->CreateMaterial(&sceneMaterial, nullptr))) return E_FAIL;

    D3DMATERIAL material;
    Framework_InitMaterial(material, 0.0f, 0.0f, 0.0f);
    sceneMaterial->SetMaterial(&material);
    D3DMATERIALHANDLE handle = 0;
    sceneMaterial->GetHandle(device, &handle);

    D3DMATRIX view, projection;
    Framework_SetViewMatrix(view, D3DVECTOR{0.0f, 0.0f, -20.0f}, D3DVECTOR{0.0f, 0.0f, 0.0f},
                            D3DVECTOR{0.0f, 0.0f, 1.0f});
    Framework_SetProjectionMatrix(projection, 1.57f, 1.0f, 1.0f, 100.0f);

    device->SetLightState(D3DLIGHTSTATE_MATERIAL, handle);
    device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
    device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
    device->SetLightState(D3DLIGHTSTATE_AMBIENT, 0xFFFFFFFF);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    return S_OK;
}

void ReleaseSceneDevice(IDirect3DDevice3*, IDirect3DViewport3*) {
    Framework_InvalidateAllTextures();
    if (sceneMaterial) {
        sceneMaterial->Release();
        sceneMaterial = nullptr;
    }
}

HRESULT ShutdownFireworks(IDirect3DDevice3* device, IDirect3DViewport3* viewport) {
    ReleaseSceneDevice(device, viewport);
    Framework_DestroyTexture(ParticleTexture);
    return S_OK;
}

// Empty on purpose: the particle texture is the framework's to restore; the frame's recovery still
// calls it at its place, between the buffers and the canvas.
HRESULT RestoreSceneSurfaces() { return S_OK; }

HRESULT AcceptDevice(DDCAPS*, D3DDEVICEDESC* deviceDesc) {
    const D3DPRIMCAPS& caps = deviceDesc->dpcTriCaps;
    if ((caps.dwSrcBlendCaps & D3DPBLENDCAPS_ONE) && (caps.dwDestBlendCaps & D3DPBLENDCAPS_ONE)) return S_OK;
    return E_FAIL;
}
