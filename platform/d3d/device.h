// The Direct3D device: a render target surface, the device state (render, light, transform and
// texture-stage states, the texture, the viewports) and the scene bracket around drawing.
#pragma once
#include <vector>

#include "d3d/geometry.h"
#include "d3d/objects.h"

namespace kit::d3d {

class Device final : public Counted<IDirect3DDevice3> {
public:
    // Takes references to owner and target (a kit surface that has memory).
    Device(Direct3D* owner, IDirectDrawSurface4* target, bool hardware);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    HRESULT GetCaps(D3DDEVICEDESC* hardware, D3DDEVICEDESC* software) override;
    HRESULT GetDirect3D(IDirect3D3** out) override;
    HRESULT AddViewport(IDirect3DViewport3* viewport) override;
    HRESULT DeleteViewport(IDirect3DViewport3* viewport) override;
    HRESULT SetCurrentViewport(IDirect3DViewport3* viewport) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT GetRenderTarget(IDirectDrawSurface4** out) override;
    HRESULT SetRenderTarget(IDirectDrawSurface4* target, DWORD flags) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetLightState(D3DLIGHTSTATETYPE state, DWORD value) override;
    HRESULT GetLightState(D3DLIGHTSTATETYPE state, DWORD* value) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetTexture(DWORD stage, IDirect3DTexture2* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DTexture2** out) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, LPVOID vertices, DWORD count,
                          DWORD flags) override;

    IDirectDrawSurface4* renderTarget() const { return target_; }

private:
    static constexpr int kRenderStates = 256;
    static constexpr int kStages = 8;
    static constexpr int kStageStates = 32;

    ~Device() override;
    // The rasterizer state for the next draw from the device state; false when nothing can show.
    bool rasterState(const PixelBuffer& target, RasterState* out) const;
    ViewMapping viewMapping(const PixelBuffer& target) const;

    Direct3D* owner_;
    IDirectDrawSurface4* target_;
    bool hardware_;
    bool inScene_ = false;
    std::vector<Viewport*> viewports_;  // each holds a reference
    Viewport* current_ = nullptr;
    DWORD renderStates_[kRenderStates];
    DWORD materialHandle_ = 0;
    D3DCOLOR ambient_ = 0;
    D3DMATRIX world_, view_, projection_;
    mutable D3DMATRIX combined_;
    mutable bool combinedStale_ = true;
    IDirect3DTexture2* textures_[kStages] = {};
    DWORD stageStates_[kStages][kStageStates];
};

}  // namespace kit::d3d
