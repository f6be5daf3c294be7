// The device: state kept as Direct3D keeps it, and each draw call turned into one rasterizer
// state (lit colour, texture stage 0, blend, culling, dithering, viewport) and a triangle stream.
#include "d3d/device.h"
#include "services/faults.h"

#include <algorithm>
#include <cmath>

namespace kit::d3d {
namespace {

// A colour with 1.0 as full intensity; sums may pass 1 until they are clamped.
struct Rgb {
    float r, g, b;
};

// Clamps before scaling, so an out-of-range channel saturates instead of wrapping. 0.5 gives
// 127.5, which rounds to 128.
std::uint8_t toByte(float c) { return static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }

// Drops the top byte, alpha: 0x00FF8000 gives red 1.0, green about 0.502 and blue 0.
Rgb fromColour(D3DCOLOR c) {
    return {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f};
}

}  // namespace

// Takes the references that the destructor gives back and sets the state a program sees before it
// changes anything. No viewport is current yet, so drawing covers the whole target until one is
// set.
Device::Device(Direct3D* owner, IDirectDrawSurface4* target, bool hardware)
    : Counted("device"), owner_(owner), target_(target), hardware_(hardware) {
    owner_->AddRef();
    owner_->deviceCreated(hardware_);
    target_->AddRef();
    // The array has no initializer in the class, so states not named below would otherwise hold
    // indeterminate values that GetRenderState could return.
    std::fill(std::begin(renderStates_), std::end(renderStates_), 0);
    renderStates_[D3DRENDERSTATE_ZENABLE] = FALSE;
    renderStates_[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    renderStates_[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    renderStates_[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    renderStates_[D3DRENDERSTATE_DITHERENABLE] = FALSE;
    renderStates_[D3DRENDERSTATE_ALPHABLENDENABLE] = FALSE;
    renderStates_[D3DRENDERSTATE_SPECULARENABLE] = TRUE;
    renderStates_[D3DRENDERSTATE_LIGHTING] = TRUE;
    for (int s = 0; s < kStages; ++s) {
        std::fill(std::begin(stageStates_[s]), std::end(stageStates_[s]), 0);
        // Stage 0 multiplies texture by diffuse and the later stages are off. rasterState reads
        // stage 0 only; the other stages are stored just so they can be read back.
        stageStates_[s][D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        stageStates_[s][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        // Stage 0's current colour is the diffuse one.
        stageStates_[s][D3DTSS_COLORARG2] = s == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT;
        stageStates_[s][D3DTSS_MAGFILTER] = D3DTFG_POINT;
        stageStates_[s][D3DTSS_MINFILTER] = D3DTFN_POINT;
    }
    world_ = view_ = projection_ = combined_ = identityMatrix();
}

// Undoes the constructor and the attachments. The owner is released last because deviceDestroyed
// is still called on it.
Device::~Device() {
    for (IDirect3DTexture2*& t : textures_)
        if (t != nullptr) t->Release();
    for (Viewport* v : viewports_) {
        // The program may hold its own reference to the viewport, so the back pointer must be
        // cleared or it would point at a destroyed device.
        v->device = nullptr;
        v->Release();
    }
    target_->Release();
    owner_->deviceDestroyed(hardware_);
    owner_->Release();
}

HRESULT Device::QueryInterface(REFIID, void** out) {
    if (out != nullptr) *out = nullptr;
    return E_NOINTERFACE;
}

// Either pointer may be null, but not both. The descriptor for the kind this device is not is
// filled in as DeviceKind::None.
HRESULT Device::GetCaps(D3DDEVICEDESC* hardware, D3DDEVICEDESC* software) {
    if (hardware == nullptr && software == nullptr) return DDERR_INVALIDPARAMS;
    if (hardware != nullptr) *hardware = describeDevice(hardware_ ? DeviceKind::Hardware : DeviceKind::None);
    if (software != nullptr) *software = describeDevice(hardware_ ? DeviceKind::None : DeviceKind::Software);
    return D3D_OK;
}

HRESULT Device::GetDirect3D(IDirect3D3** out) {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    owner_->AddRef();
    *out = owner_;
    return D3D_OK;
}

// The cast yields null for a null pointer or a foreign implementation, and both are refused. A
// viewport belongs to one device at a time, so adding it twice fails, even to the same device.
// Adding does not make it current.
HRESULT Device::AddViewport(IDirect3DViewport3* viewport) {
    auto* v = dynamic_cast<Viewport*>(viewport);
    if (v == nullptr || v->device != nullptr) return DDERR_INVALIDPARAMS;
    v->AddRef();
    v->device = this;
    viewports_.push_back(v);
    return D3D_OK;
}

HRESULT Device::DeleteViewport(IDirect3DViewport3* viewport) {
    auto it = std::find(viewports_.begin(), viewports_.end(), dynamic_cast<Viewport*>(viewport));
    if (viewport == nullptr || it == viewports_.end()) return DDERR_INVALIDPARAMS;
    Viewport* v = *it;
    viewports_.erase(it);
    // current_ holds no reference of its own, so it must be cleared before the list's reference is
    // released.
    if (current_ == v) current_ = nullptr;
    v->device = nullptr;
    v->Release();
    return D3D_OK;
}

// Only a viewport already added to this device can become current. That is why current_ can go
// without a reference: the one in viewports_ keeps it alive.
HRESULT Device::SetCurrentViewport(IDirect3DViewport3* viewport) {
    auto* v = dynamic_cast<Viewport*>(viewport);
    if (v == nullptr || v->device != this) return DDERR_INVALIDPARAMS;
    current_ = v;
    return D3D_OK;
}

// A nested call is refused before a fault is asked for. On any failure inScene_ stays false, so
// DrawPrimitive and EndScene then report that no scene is open.
HRESULT Device::BeginScene() {
    if (inScene_) return D3DERR_SCENE_IN_SCENE;
    std::int32_t code = 0;  // scenarios can make a scene fail to open
    if (takeFault(Fault::BeginScene, &code)) return code;
    if (!drawableSurface(target_)) return DDERR_SURFACELOST;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
    inScene_ = false;
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(IDirectDrawSurface4** out) {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    std::int32_t code = 0;  // scenarios can take the render target away for a frame
    if (takeFault(Fault::RenderTarget, &code)) return code;
    // The caller receives a reference of its own and must release it.
    target_->AddRef();
    *out = target_;
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(IDirectDrawSurface4* target, DWORD) {
    if (target == nullptr) return DDERR_INVALIDPARAMS;
    // Tells a surface that has lost its memory from one that cannot be drawn into at all. In both
    // cases the old target stays in place.
    if (!drawableSurface(target)) return target->IsLost() != DD_OK ? DDERR_SURFACELOST : DDERR_INVALIDPARAMS;
    // The new reference is taken before the old one is dropped, so setting the target that is
    // already set cannot destroy it in between.
    target->AddRef();
    target_->Release();
    target_ = target;
    return D3D_OK;
}

// Valid indices are 1 to 255. The value itself is not checked: it is stored as given and
// interpreted by rasterState at the next draw.
HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state <= 0 || state >= kRenderStates) return DDERR_INVALIDPARAMS;
    renderStates_[state] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (state <= 0 || state >= kRenderStates || value == nullptr) return DDERR_INVALIDPARAMS;
    *value = renderStates_[state];
    return D3D_OK;
}

HRESULT Device::SetLightState(D3DLIGHTSTATETYPE state, DWORD value) {
    switch (state) {
        // The handle is stored without a lookup. rasterState resolves it at each draw, so an
        // unknown handle shows up there and not as an error here.
        case D3DLIGHTSTATE_MATERIAL: materialHandle_ = value; return D3D_OK;
        case D3DLIGHTSTATE_AMBIENT: ambient_ = value; return D3D_OK;
    }
    return DDERR_INVALIDPARAMS;
}

HRESULT Device::GetLightState(D3DLIGHTSTATETYPE state, DWORD* value) {
    if (value == nullptr) return DDERR_INVALIDPARAMS;
    switch (state) {
        case D3DLIGHTSTATE_MATERIAL: *value = materialHandle_; return D3D_OK;
        case D3DLIGHTSTATE_AMBIENT: *value = ambient_; return D3D_OK;
    }
    return DDERR_INVALIDPARAMS;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (matrix == nullptr) return DDERR_INVALIDPARAMS;
    switch (state) {
        case D3DTRANSFORMSTATE_WORLD: world_ = *matrix; break;
        case D3DTRANSFORMSTATE_VIEW: view_ = *matrix; break;
        case D3DTRANSFORMSTATE_PROJECTION: projection_ = *matrix; break;
        default: return DDERR_INVALIDPARAMS;
    }
    // The product is only marked stale and is worked out at the next draw, so setting all three
    // matrices costs one recomputation. A refused state returns before this and leaves the product
    // valid.
    combinedStale_ = true;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (matrix == nullptr) return DDERR_INVALIDPARAMS;
    switch (state) {
        case D3DTRANSFORMSTATE_WORLD: *matrix = world_; return D3D_OK;
        case D3DTRANSFORMSTATE_VIEW: *matrix = view_; return D3D_OK;
        case D3DTRANSFORMSTATE_PROJECTION: *matrix = projection_; return D3D_OK;
    }
    return DDERR_INVALIDPARAMS;
}

// Null unbinds the stage. A texture that is not the kit's own is refused, because rasterState
// needs the Texture behind the interface.
HRESULT Device::SetTexture(DWORD stage, IDirect3DTexture2* texture) {
    if (stage >= kStages) return DDERR_INVALIDPARAMS;
    if (texture != nullptr && Texture::from(texture) == nullptr) return DDERR_INVALIDPARAMS;
    // Referenced before the old one is released, so binding the same texture again cannot free it.
    if (texture != nullptr) texture->AddRef();
    if (textures_[stage] != nullptr) textures_[stage]->Release();
    textures_[stage] = texture;
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DTexture2** out) {
    if (stage >= kStages || out == nullptr) return DDERR_INVALIDPARAMS;
    *out = textures_[stage];
    // An empty stage is not an error: the caller gets null and D3D_OK.
    if (*out != nullptr) (*out)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    if (stage >= kStages || state <= 0 || state >= kStageStates) return DDERR_INVALIDPARAMS;
    stageStates_[stage][state] = value;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) {
    if (stage >= kStages || state <= 0 || state >= kStageStates || value == nullptr) return DDERR_INVALIDPARAMS;
    *value = stageStates_[stage][state];
    return D3D_OK;
}

// The rectangle that rasterState clips to and DrawPrimitive maps vertices into; both must use the
// same one. A current viewport counts only once it has been described, otherwise the whole target
// is used.
ViewMapping Device::viewMapping(const PixelBuffer& target) const {
    if (current_ != nullptr && current_->described()) {
        const D3DVIEWPORT2& v = current_->description();
        return {static_cast<float>(v.dwX), static_cast<float>(v.dwY), static_cast<float>(v.dwWidth),
                static_cast<float>(v.dwHeight)};
    }
    return {0.0f, 0.0f, static_cast<float>(target.width), static_cast<float>(target.height)};
}

// Fills `out` from the device state without changing the device. It returns false only when
// blending would leave the target as it is, and `out` is then partly filled and must not be used.
bool Device::rasterState(const PixelBuffer& target, RasterState* out) const {
    RasterState& s = *out;
    s.target = target;
    const ViewMapping view = viewMapping(target);
    s.clipLeft = static_cast<int>(view.x);
    s.clipTop = static_cast<int>(view.y);
    // The edges are sums, not sizes: x 10 and width 100 give left 10 and right 110.
    s.clipRight = static_cast<int>(view.x + view.width);
    s.clipBottom = static_cast<int>(view.y + view.height);

    // Lighting without lights: the emissive colour plus the ambient light times the ambient
    // colour. The result is the same at every vertex, so it is worked out once per draw.
    static const D3DMATERIAL black{};
    // A handle with no material falls back to an all-zero one. With lighting on, that draws black
    // with alpha 0.
    const Material* material = owner_->findMaterial(materialHandle_);
    const D3DMATERIAL& m = material != nullptr ? material->description() : black;
    // With lighting off the surface colour is plain white and opaque, so a texture shows
    // unchanged.
    Rgb lit{1.0f, 1.0f, 1.0f};
    float alpha = 1.0f;
    if (renderStates_[D3DRENDERSTATE_LIGHTING]) {
        const Rgb light = fromColour(ambient_);
        // For one channel, emissive 0.2, ambient light 0.5 and material ambient 0.6 give 0.2 + 0.5
        // * 0.6 = 0.5.
        lit = {m.emissive.r + light.r * m.ambient.r, m.emissive.g + light.g * m.ambient.g,
               m.emissive.b + light.b * m.ambient.b};
        alpha = std::clamp(m.diffuse.a, 0.0f, 1.0f);
    }
    lit = {std::clamp(lit.r, 0.0f, 1.0f), std::clamp(lit.g, 0.0f, 1.0f), std::clamp(lit.b, 0.0f, 1.0f)};

    // Texture stage 0; an argument naming the texture counts as white while none is set.
    const DWORD* stage = stageStates_[0];
    const Texture* texture = textures_[0] != nullptr ? Texture::from(textures_[0]) : nullptr;
    bool textured = false;
    Rgb colour{1.0f, 1.0f, 1.0f};
    // Multiplies one stage argument into the result. A texture argument only switches texturing
    // on, since the rasterizer gets the texture separately; any other argument multiplies by the
    // lit colour. Two such arguments therefore multiply it twice: 0.5 gives 0.25. The mask drops
    // the modifier bits above the argument's selector.
    const auto take = [&](DWORD argument) {
        if ((argument & 0xF) == D3DTA_TEXTURE) {
            textured = textured || texture != nullptr;
        } else {
            colour = {colour.r * lit.r, colour.g * lit.g, colour.b * lit.b};
        }
    };
    switch (stage[D3DTSS_COLOROP]) {
        case D3DTOP_DISABLE: colour = lit; break;
        case D3DTOP_SELECTARG1: take(stage[D3DTSS_COLORARG1]); break;
        case D3DTOP_SELECTARG2: take(stage[D3DTSS_COLORARG2]); break;
        // Every other operation is drawn as a modulate of both arguments.
        default:
            take(stage[D3DTSS_COLORARG1]);
            take(stage[D3DTSS_COLORARG2]);
            break;
    }
    // Borrowed from the bound texture, which the reference in textures_ keeps alive during the
    // draw.
    s.texture = textured ? &texture->raster() : nullptr;
    s.magFilter = stage[D3DTSS_MAGFILTER] == D3DTFG_POINT ? Filter::Point : Filter::Bilinear;
    s.minFilter = stage[D3DTSS_MINFILTER] == D3DTFN_POINT ? Filter::Point : Filter::Bilinear;
    s.red = toByte(colour.r);
    s.green = toByte(colour.g);
    s.blue = toByte(colour.b);

    // Blend factors are 0 or 1 here (the vertices carry no alpha of their own but the material's).
    s.blend = Blend::Replace;
    if (renderStates_[D3DRENDERSTATE_ALPHABLENDENABLE]) {
        // Reduces a blend factor to 0 or 1, with material alpha rounded at one half: alpha 0.5
        // gives 1 for SRCALPHA and 0 for INVSRCALPHA. Factors not listed take `otherwise`, which
        // is 1 for the source and 0 for the destination, so they amount to plain replacement.
        const auto factor = [alpha](DWORD blend, int otherwise) {
            switch (blend) {
                case D3DBLEND_ZERO: return 0;
                case D3DBLEND_ONE: return 1;
                case D3DBLEND_SRCALPHA: return alpha >= 0.5f ? 1 : 0;
                case D3DBLEND_INVSRCALPHA: return alpha >= 0.5f ? 0 : 1;
                default: return otherwise;
            }
        };
        const int source = factor(renderStates_[D3DRENDERSTATE_SRCBLEND], 1);
        const int dest = factor(renderStates_[D3DRENDERSTATE_DESTBLEND], 0);
        // Nothing of the source and all of the destination: no pixel would change, so the draw is
        // skipped.
        if (source == 0 && dest == 1) return false;
        // Here dest is 0 as well, so the result is black whatever the texture holds. The triangles
        // are still drawn, untextured.
        if (source == 0) {
            s.texture = nullptr;
            s.red = s.green = s.blue = 0;
        }
        // The source factor is 1 at this point, so this is a plain sum of source and destination.
        if (dest == 1) s.blend = Blend::Add;
    }
    s.dither = renderStates_[D3DRENDERSTATE_DITHERENABLE] != FALSE;
    switch (renderStates_[D3DRENDERSTATE_CULLMODE]) {
        case D3DCULL_NONE: s.cull = Cull::None; break;
        case D3DCULL_CW: s.cull = Cull::Clockwise; break;
        default: s.cull = Cull::CounterClockwise; break;
    }
    return true;
}

// Checks the call, then builds rasterizer state from the current device state, so state changes
// between two draws affect only the second. A draw that cannot show anything still succeeds.
HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, LPVOID vertices, DWORD count, DWORD) {
    if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
    if (vertexFormat != D3DFVF_VERTEX) return D3DERR_INVALIDVERTEXTYPE;
    if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN)
        return D3DERR_INVALIDPRIMITIVETYPE;
    // A null pointer is accepted for an empty draw.
    if (vertices == nullptr && count > 0) return DDERR_INVALIDPARAMS;
    PixelBuffer target;
    // The pixel buffer is asked for anew at each draw, since the target may have been replaced or
    // lost since the last one.
    if (!drawIntoSurface(target_, &target)) return DDERR_SURFACELOST;
    RasterState state;
    if (!rasterState(target, &state)) return D3D_OK;
    if (combinedStale_) {
        // Direct3D multiplies row vectors from the left, so the world matrix comes first and
        // projection last; another order would give a different transform.
        combined_ = multiply(multiply(world_, view_), projection_);
        combinedStale_ = false;
    }
    TriangleRasterizer raster(state);
    drawTriangles(raster, combined_, viewMapping(target), type, static_cast<const D3DVERTEX*>(vertices), count);
    return D3D_OK;
}

}  // namespace kit::d3d
