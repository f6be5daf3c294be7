// Materials: a D3DMATERIAL record behind a handle that devices of the same Direct3D object look up
// at every draw, so a SetMaterial between draws shows in the next one.
#include "d3d/objects.h"

namespace kit::d3d {

Material::Material(Direct3D* owner) : Counted("material"), owner_(owner) {
    owner_->AddRef();
    handle_ = owner_->registerMaterial(this);
}

Material::~Material() {
    owner_->unregisterMaterial(handle_);
    owner_->Release();
}

HRESULT Material::QueryInterface(REFIID, void** out) {
    if (out != nullptr) *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT Material::SetMaterial(D3DMATERIAL* material) {
    if (material == nullptr) return DDERR_INVALIDPARAMS;
    material_ = *material;
    return D3D_OK;
}

HRESULT Material::GetMaterial(D3DMATERIAL* material) {
    if (material == nullptr) return DDERR_INVALIDPARAMS;
    *material = material_;
    return D3D_OK;
}

HRESULT Material::GetHandle(IDirect3DDevice3* device, D3DMATERIALHANDLE* handle) {
    if (device == nullptr || handle == nullptr) return DDERR_INVALIDPARAMS;
    *handle = handle_;
    return D3D_OK;
}

}  // namespace kit::d3d
