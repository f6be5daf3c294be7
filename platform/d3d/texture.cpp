// Textures: a copy of the texels in the layout the rasterizer samples (XRGB, top byte clear), and
// what the rasterizer derives from them, made once here.
#include <new>

#include "d3d/objects.h"

namespace kit {

IDirect3DTexture2* createTexture(const std::uint32_t* xrgb, int width, int height) {
    const auto fits = [](int n) { return n > 0 && n <= d3d::kMaxTextureSize && (n & (n - 1)) == 0; };
    if (xrgb == nullptr || !fits(width) || !fits(height)) return nullptr;
    return new (std::nothrow) d3d::Texture(xrgb, width, height);
}

}  // namespace kit

namespace kit::d3d {

Texture::Texture(const std::uint32_t* texels, int width, int height)
    : Counted("texture"), texels_(texels, texels + static_cast<std::size_t>(width) * height) {
    for (std::uint32_t& t : texels_) t &= 0x00FFFFFF;
    blocks_.resize(4 * texels_.size());
    makeTexelBlocks(texels_.data(), width, height, blocks_.data());
    planes_ = fused::makePlanes(texels_.data(), width, height);
    raster_ = {texels_.data(), width, height, blocks_.data(), planes_.empty() ? nullptr : planes_.data()};
    static D3DTEXTUREHANDLE next = 0;
    handle_ = ++next != 0 ? next : ++next;  // never 0, which stands for no texture
}

Texture* Texture::from(IDirect3DTexture2* texture) { return dynamic_cast<Texture*>(texture); }

HRESULT Texture::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    if (!(iid == IID_IDirect3DTexture2)) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IDirect3DTexture2*>(this);
    return S_OK;
}

HRESULT Texture::GetHandle(IDirect3DDevice3* device, D3DTEXTUREHANDLE* handle) {
    if (device == nullptr || handle == nullptr) return DDERR_INVALIDPARAMS;
    *handle = handle_;
    return D3D_OK;
}

}  // namespace kit::d3d
