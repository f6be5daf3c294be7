// The kit's Direct3D objects behind the interfaces: the Direct3D object of a DirectDraw object,
// devices, viewports, materials and textures. Every one is reference counted and counted as a
// live object of its kind.
#pragma once
#include <cstdint>
#include <vector>

#include "d3d.h"
#include "raster/raster.h"
#include "raster/fused.h"
#include "kitinternal.h"
#include "services/objects.h"

namespace kit::d3d {

// COM reference counting plus live-object accounting under one kind name.
template <class Interface>
class Counted : public Interface {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    explicit Counted(const char* kind) : kind_(kind) { countObject(kind_, +1); }
    ~Counted() override { countObject(kind_, -1); }

private:
    ULONG refs_ = 1;
    const char* kind_;
};

class Material;

class Direct3D final : public Counted<IDirect3D3> {
public:
    explicit Direct3D(IDirectDraw4* owner);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, LPVOID context) override;
    HRESULT CreateDevice(REFGUID deviceGuid, IDirectDrawSurface4* target, IDirect3DDevice3** out,
                         IUnknown* outer) override;
    HRESULT CreateViewport(IDirect3DViewport3** out, IUnknown* outer) override;
    HRESULT CreateMaterial(IDirect3DMaterial3** out, IUnknown* outer) override;

    // Material handles: given out by the materials of this object, looked up by its devices.
    D3DMATERIALHANDLE registerMaterial(Material* material);
    void unregisterMaterial(D3DMATERIALHANDLE handle);
    const Material* findMaterial(D3DMATERIALHANDLE handle) const;

    void deviceCreated(bool hardware) { hardwareDevices_ += hardware ? 1 : 0; }
    void deviceDestroyed(bool hardware) { hardwareDevices_ -= hardware ? 1 : 0; }

private:
    ~Direct3D() override;
    IDirectDraw4* owner_;
    std::vector<Material*> materials_;  // index + 1 is the handle; null once released
    int hardwareDevices_ = 0;
};

// What a device reports about itself (both kinds draw with the same rasterizer); None is the empty
// description a device gives for the kind it is not.
enum class DeviceKind { None, Software, Hardware };
D3DDEVICEDESC describeDevice(DeviceKind kind);

class Material final : public Counted<IDirect3DMaterial3> {
public:
    explicit Material(Direct3D* owner);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    HRESULT SetMaterial(D3DMATERIAL* material) override;
    HRESULT GetMaterial(D3DMATERIAL* material) override;
    HRESULT GetHandle(IDirect3DDevice3* device, D3DMATERIALHANDLE* handle) override;

    const D3DMATERIAL& description() const { return material_; }

private:
    ~Material() override;
    Direct3D* owner_;
    D3DMATERIAL material_{};
    D3DMATERIALHANDLE handle_ = 0;
};

class Texture final : public Counted<IDirect3DTexture2> {
public:
    // texels: width * height XRGB values; the sizes must be powers of two up to kMaxTextureSize.
    Texture(const std::uint32_t* texels, int width, int height);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    HRESULT GetHandle(IDirect3DDevice3* device, D3DTEXTUREHANDLE* handle) override;

    const RasterTexture& raster() const { return raster_; }
    // The kit's texture behind an interface pointer, or null for a foreign one.
    static Texture* from(IDirect3DTexture2* texture);

private:
    ~Texture() override = default;
    std::vector<std::uint32_t> texels_;
    std::vector<std::uint32_t> blocks_;  // 2x2 blocks for bilinear sampling
    std::vector<fused::PlaneRow> planes_;  // the rows as the fused stage reads them, if it can
    RasterTexture raster_;
    D3DTEXTUREHANDLE handle_;
};

class Device;

class Viewport final : public Counted<IDirect3DViewport3> {
public:
    Viewport();

    HRESULT QueryInterface(REFIID iid, void** out) override;
    HRESULT SetViewport2(D3DVIEWPORT2* viewport) override;
    HRESULT GetViewport2(D3DVIEWPORT2* viewport) override;
    HRESULT Clear2(DWORD count, RECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil) override;

    const D3DVIEWPORT2& description() const { return viewport_; }
    bool described() const { return described_; }
    // The device it was added to (at most one), kept by that device.
    Device* device = nullptr;

private:
    ~Viewport() override;
    D3DVIEWPORT2 viewport_{};
    bool described_ = false;
};

}  // namespace kit::d3d
