// The Direct3D object of a DirectDraw object: the devices it lists and creates (the software
// rasterizer, and a simulated hardware device that draws with the same rasterizer so that the
// program's fall-back from hardware to software can be exercised), viewports and materials.
#include <cstring>
#include <new>

#include "d3d/device.h"
#include "d3d/objects.h"
#include "services/faults.h"
#include "services/settings.h"

// The kit's own interface and device identifiers.
const GUID IID_IDirect3D3 = {0x5142a101, 0x3c7e, 0x4f0b, {0x9a, 0x11, 0x51, 0x75, 0x69, 0x6c, 0x6c, 0x11}};
const GUID IID_IDirect3DTexture2 = {0x5142a102, 0x3c7e, 0x4f0b, {0x9a, 0x11, 0x51, 0x75, 0x69, 0x6c, 0x6c, 0x12}};
const GUID IID_IDirect3DRGBDevice = {0x5142a103, 0x3c7e, 0x4f0b, {0x9a, 0x11, 0x51, 0x75, 0x69, 0x6c, 0x6c, 0x13}};
const GUID IID_IDirect3DHALDevice = {0x5142a104, 0x3c7e, 0x4f0b, {0x9a, 0x11, 0x51, 0x75, 0x69, 0x6c, 0x6c, 0x14}};

namespace kit {

// EnumDevices and CreateDevice both ask here, so the hardware device can be created exactly when
// the settings allow it to be listed.
bool simulatedHardwareOffered() { return settings().hardware; }

// The caller receives the one reference the new object starts with. Null comes back both for a
// missing owner and for a failed allocation.
IDirect3D3* createDirect3D(IDirectDraw4* owner) {
    if (owner == nullptr) return nullptr;
    return new (std::nothrow) d3d::Direct3D(owner);
}

}  // namespace kit

namespace kit::d3d {
namespace {

constexpr char kSoftwareName[] = "Quillbrook Software Rasterizer";
constexpr char kHardwareName[] = "Quillbrook Hardware (simulated)";

}  // namespace

// EnumDevices passes two of these to each callback. For None everything but dwSize stays zero,
// flags included, which marks the half of the pair that does not apply.
D3DDEVICEDESC describeDevice(DeviceKind kind) {
    D3DDEVICEDESC d{};
    d.dwSize = sizeof d;
    if (kind == DeviceKind::None) return d;
    d.dwFlags = D3DDD_COLORMODEL | D3DDD_DEVICERENDERBITDEPTH;
    d.dwDevCaps = kind == DeviceKind::Hardware ? D3DDEVCAPS_HWRASTERIZATION : 0;
    D3DPRIMCAPS caps{};
    caps.dwSize = sizeof caps;
    caps.dwSrcBlendCaps = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCALPHA;
    caps.dwDestBlendCaps = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCALPHA;
    d.dpcLineCaps = caps;
    d.dpcTriCaps = caps;
    d.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
    // Zero says that no depth buffer format is offered.
    d.dwDeviceZBufferBitDepth = 0;
    d.dwMaxTextureWidth = d.dwMaxTextureHeight = kMaxTextureSize;
    return d;
}

// The reference taken here keeps the DirectDraw object alive for as long as this one, because
// QueryInterface forwards to it; the destructor gives it back.
Direct3D::Direct3D(IDirectDraw4* owner) : Counted("d3d"), owner_(owner) { owner_->AddRef(); }

Direct3D::~Direct3D() { owner_->Release(); }

HRESULT Direct3D::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    if (iid == IID_IDirect3D3) {
        AddRef();
        *out = static_cast<IDirect3D3*>(this);
        return S_OK;
    }
    // The Direct3D object is an interface of its DirectDraw object.
    if (iid == IID_IDirectDraw4) return owner_->QueryInterface(iid, out);
    return E_NOINTERFACE;
}

// The software device comes first, and a callback that cancels there never sees the hardware one.
// The second callback's answer is ignored, as nothing is left to stop. A cancelled listing still
// counts as success.
HRESULT Direct3D::EnumDevices(LPD3DENUMDEVICESCALLBACK callback, LPVOID context) {
    if (callback == nullptr) return DDERR_INVALIDPARAMS;
    // The callback may write into what it is given, so it gets copies.
    char softwareName[sizeof kSoftwareName], softwareDescription[sizeof kSoftwareName];
    // sizeof counts the terminating zero, so the copies are complete C strings.
    std::memcpy(softwareName, kSoftwareName, sizeof kSoftwareName);
    std::memcpy(softwareDescription, kSoftwareName, sizeof kSoftwareName);
    GUID software = IID_IDirect3DRGBDevice;
    D3DDEVICEDESC hardwareDesc = describeDevice(DeviceKind::None), softwareDesc = describeDevice(DeviceKind::Software);
    if (callback(&software, softwareDescription, softwareName, &hardwareDesc, &softwareDesc, context) ==
        D3DENUMRET_CANCEL)
        return D3D_OK;
    if (!simulatedHardwareOffered()) return D3D_OK;
    char hardwareName[sizeof kHardwareName], hardwareDescription[sizeof kHardwareName];
    std::memcpy(hardwareName, kHardwareName, sizeof kHardwareName);
    std::memcpy(hardwareDescription, kHardwareName, sizeof kHardwareName);
    GUID hardware = IID_IDirect3DHALDevice;
    // Both descriptions are filled again with their roles swapped, which also discards anything
    // the first callback wrote into them.
    hardwareDesc = describeDevice(DeviceKind::Hardware);
    softwareDesc = describeDevice(DeviceKind::None);
    callback(&hardware, hardwareDescription, hardwareName, &hardwareDesc, &softwareDesc, context);
    return D3D_OK;
}

// *out is cleared before the other checks, so a failed call leaves null behind. Aggregation
// through outer is refused. The hardware identifier gets the same DDERR_INVALIDPARAMS as an
// unknown one while the simulated device is not offered.
HRESULT Direct3D::CreateDevice(REFGUID deviceGuid, IDirectDrawSurface4* target, IDirect3DDevice3** out,
                               IUnknown* outer) {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (outer != nullptr || target == nullptr) return DDERR_INVALIDPARAMS;
    bool hardware;
    if (deviceGuid == IID_IDirect3DRGBDevice)
        hardware = false;
    else if (deviceGuid == IID_IDirect3DHALDevice && simulatedHardwareOffered())
        hardware = true;
    else
        return DDERR_INVALIDPARAMS;
    // The device draws into the surface's memory: a kit surface that has some, and not lost.
    if (!drawableSurface(target)) return target->IsLost() != DD_OK ? DDERR_SURFACELOST : DDERR_INVALIDPARAMS;
    Device* device = new (std::nothrow) Device(this, target, hardware);
    if (device == nullptr) return DDERR_OUTOFMEMORY;
    *out = device;
    return D3D_OK;
}

// A viewport is given no link to this object; it starts with no viewport record and no device.
HRESULT Direct3D::CreateViewport(IDirect3DViewport3** out, IUnknown* outer) {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (outer != nullptr) return DDERR_INVALIDPARAMS;
    Viewport* viewport = new (std::nothrow) Viewport();
    if (viewport == nullptr) return DDERR_OUTOFMEMORY;
    *out = viewport;
    return D3D_OK;
}

HRESULT Direct3D::CreateMaterial(IDirect3DMaterial3** out, IUnknown* outer) {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (outer != nullptr) return DDERR_INVALIDPARAMS;
    // Injected failures let the program's scene set-up fail, on any device or on hardware only.
    std::int32_t code = 0;
    if (takeFault(Fault::SceneMaterial, &code)) return code;
    // The hardware fault is asked for only while a hardware device is counted, and only after the
    // general fault has not fired. With software devices alone, it is therefore left untouched.
    if (hardwareDevices_ > 0 && takeFault(Fault::HardwareScene, &code)) return code;
    // The constructor registers the material with this object, so its handle exists before the
    // caller sees the pointer.
    Material* material = new (std::nothrow) Material(this);
    if (material == nullptr) return DDERR_OUTOFMEMORY;
    *out = material;
    return D3D_OK;
}

// Takes the first empty slot, else appends. With slots {A, null, C} the new material gets handle
// 2; with none empty among three it gets 4. Zero is never given out. The table holds no
// references: each material removes itself in its destructor, and its own reference to this object
// keeps the table alive until then.
D3DMATERIALHANDLE Direct3D::registerMaterial(Material* material) {
    for (std::size_t i = 0; i < materials_.size(); ++i)
        if (materials_[i] == nullptr) {
            materials_[i] = material;
            return static_cast<D3DMATERIALHANDLE>(i + 1);
        }
    materials_.push_back(material);
    return static_cast<D3DMATERIALHANDLE>(materials_.size());
}

// The slot is emptied rather than erased, since erasing would shift the later materials and change
// their handles. A handle is good only while its material lives, because its number may be given
// out again. Zero and numbers past the table are ignored.
void Direct3D::unregisterMaterial(D3DMATERIALHANDLE handle) {
    if (handle >= 1 && handle <= materials_.size()) materials_[handle - 1] = nullptr;
}

// Null for zero, for a number past the table and for a released material. The pointer is borrowed,
// with no reference added.
const Material* Direct3D::findMaterial(D3DMATERIALHANDLE handle) const {
    return handle >= 1 && handle <= materials_.size() ? materials_[handle - 1] : nullptr;
}

}  // namespace kit::d3d
