// Device enumeration: every DirectDraw driver's Direct3D devices that the program's confirm
// callback accepts, their display modes, and the default and software selections.
#include <cstdio>
#include <cstring>

#include "ddraw/display.h"
#include "framework/devices.h"
#include "kitinternal.h"
#include "services/faults.h"

namespace kit::framework {
namespace {

// Enumeration callbacks go on when they return this.
constexpr HRESULT keepEnumerating = 1;

// Travels as the context pointer through both callbacks. driverFound sets driver before it
// enumerates that driver's devices, and deviceFound adds its records there.
struct Enumeration {
    FrameworkConfirmDevice confirm = nullptr;
    DriverRecord* driver = nullptr;
    // Counts devices before the confirm callback judges them, which separates "none exist" from
    // "none fit" at the end.
    int devicesSeen = 0;
    int desktopDepth = 0;
};

// Text that is too long is cut and still terminated: a buffer of 8 keeps 7 characters. Null
// becomes an empty string.
void copyText(char* to, std::size_t size, const char* from) {
    std::snprintf(to, size, "%s", from != nullptr ? from : "");
}

// A hardware device describes itself in the hardware description; a software one leaves that empty.
HRESULT CALLBACK deviceFound(GUID* guid, LPSTR description, LPSTR name, D3DDEVICEDESC* hardwareDesc,
                             D3DDEVICEDESC* softwareDesc, LPVOID context) {
    auto* e = static_cast<Enumeration*>(context);
    ++e->devicesSeen;
    const bool hardware = hardwareDesc != nullptr && hardwareDesc->dwFlags != 0;
    D3DDEVICEDESC desc = {};
    if (hardware) desc = *hardwareDesc;
    else if (softwareDesc != nullptr) desc = *softwareDesc;
    // The callback sees a copy, and the device keeps what the callback saw.
    if (e->confirm != nullptr && FAILED(e->confirm(&e->driver->caps, &desc))) return keepEnumerating;
    // Devices beyond the array's room are dropped, though the confirm callback has already been
    // asked about them.
    if (e->driver->deviceCount >= maxDevices) return keepEnumerating;

    DeviceRecord& device = e->driver->devices[e->driver->deviceCount++];
    device = DeviceRecord{};
    if (guid != nullptr) device.guid = *guid;
    // The name stands in when the description is null or empty.
    copyText(device.name, sizeof device.name, description != nullptr && *description ? description : name);
    device.desc = desc;
    device.hardware = hardware ? 1 : 0;
    // Must come after desc and hardware are set, because the modes and the window decision are
    // worked out from them.
    describeDevice(&device, e->driver->caps, e->desktopDepth);
    return keepEnumerating;
}

// Fills the next free slot in place and raises driverCount only if a device was kept, so the next
// driver reuses the slot of a rejected one. Returning TRUE after a failure skips just this driver;
// FALSE ends the enumeration once the table is full.
BOOL CALLBACK driverFound(GUID* guid, LPSTR description, LPSTR name, LPVOID context) {
    auto* e = static_cast<Enumeration*>(context);
    DeviceTable& table = deviceTable();
    if (table.driverCount >= maxDrivers) return FALSE;
    DriverRecord& driver = table.drivers[table.driverCount];
    driver = DriverRecord{};
    if (guid != nullptr) driver.guid = *guid;
    copyText(driver.name, sizeof driver.name, name);
    copyText(driver.description, sizeof driver.description, description);

    IDirectDraw* first = nullptr;
    if (FAILED(DirectDrawCreate(guid, &first, nullptr))) return TRUE;
    IDirectDraw4* directDraw = nullptr;
    const HRESULT hr = first->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&directDraw));
    // The queried interface holds its own reference, so this one is dropped whether or not the
    // query succeeded.
    first->Release();
    if (FAILED(hr)) return TRUE;
    driver.caps.dwSize = sizeof driver.caps;
    // The capabilities must be in place before the devices are enumerated: the confirm callback
    // and describeDevice both read them.
    directDraw->GetCaps(&driver.caps, nullptr);
    IDirect3D3* direct3D = nullptr;
    if (SUCCEEDED(directDraw->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&direct3D)))) {
        e->driver = &driver;
        direct3D->EnumDevices(deviceFound, e);
        direct3D->Release();
    }
    directDraw->Release();
    // Only drivers with a device the program can use are kept.
    if (driver.deviceCount > 0) ++table.driverCount;
    return TRUE;
}

// The first device of the wanted kind, walking drivers and devices in their order.
bool pick(bool hardware, bool windowed) {
    DeviceTable& table = deviceTable();
    for (DWORD d = 0; d < table.driverCount; ++d) {
        DriverRecord& driver = table.drivers[d];
        for (DWORD v = 0; v < driver.deviceCount; ++v) {
            DeviceRecord& device = driver.devices[v];
            if ((device.hardware != 0) != hardware) continue;
            // A window needs a device that can render in one; full screen needs a default mode,
            // which is null when no modes are listed.
            if (windowed ? !device.canRenderWindowed : device.currentMode == nullptr) continue;
            table.selectedDriver = &driver;
            table.selectedDevice = &device;
            device.runWindowed = windowed ? 1 : 0;
            return true;
        }
    }
    return false;
}

}  // namespace

DeviceTable& deviceTable() {
    static DeviceTable table{};
    return table;
}

// Reads desc and hardware from the record and rebuilds its modes, currentMode and
// canRenderWindowed. currentMode points into the record itself, so a copied record would still
// point at the original's modes.
void describeDevice(DeviceRecord* device, const DDCAPS& driverCaps, int desktopDepth) {
    static const DWORD sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}};
    const DWORD depths = device->desc.dwDeviceRenderBitDepth;
    device->modeCount = 0;
    device->currentMode = nullptr;
    // Sizes run outside and depths inside, giving 640x480x16, 640x480x32, 800x600x16 and so on.
    // Three sizes by two depths make at most six modes; a longer list needs room in the modes
    // array.
    for (const auto& size : sizes)
        for (DWORD bits : {16u, 32u}) {
            if ((depths & (bits == 16 ? DDBD_16 : DDBD_32)) == 0) continue;
            DisplayModeRecord& mode = device->modes[device->modeCount++];
            mode.width = size[0];
            mode.height = size[1];
            mode.bitsPerPixel = bits;
            std::snprintf(mode.name, sizeof mode.name, "%ux%ux%u", unsigned(size[0]), unsigned(size[1]), unsigned(bits));
        }
    // 640x480x16 is preferred wherever it is listed. A device with only 32-bit modes falls through
    // to the first entry, 640x480x32.
    for (DWORD i = 0; i < device->modeCount && device->currentMode == nullptr; ++i)
        if (device->modes[i].width == 640 && device->modes[i].height == 480 && device->modes[i].bitsPerPixel == 16)
            device->currentMode = &device->modes[i];
    if (device->currentMode == nullptr && device->modeCount > 0) device->currentMode = &device->modes[0];

    // A desktop depth other than 16 or 32, such as 24, matches neither case and rules out a
    // window.
    const bool depthFits = (desktopDepth == 16 && (depths & DDBD_16)) || (desktopDepth == 32 && (depths & DDBD_32));
    // A hardware device draws into a window only where its driver says it can.
    const bool driverAllows = !device->hardware || (driverCaps.dwCaps2 & DDCAPS2_CANRENDERWINDOWED);
    device->canRenderWindowed = depthFits && driverAllows ? 1 : 0;
}

bool selectDefaultDevice() {
    DeviceTable& table = deviceTable();
    // Cleared first, so that a failed search leaves no earlier choice standing.
    table.selectedDriver = nullptr;
    table.selectedDevice = nullptr;
    return pick(true, true) || pick(false, true) || pick(true, false) || pick(false, false);
}

bool selectSoftwareDevice() {
    DeviceTable& table = deviceTable();
    DriverRecord* driver = table.selectedDriver;
    DeviceRecord* device = table.selectedDevice;
    // A software device that fits a window wins over an earlier one that can only run full screen.
    if (pick(false, true) || pick(false, false)) return true;
    table.selectedDriver = driver;  // nothing fits: the old choice stays
    table.selectedDevice = device;
    return false;
}

}  // namespace kit::framework

using kit::framework::deviceTable;

HRESULT Framework_EnumerateDevices(FrameworkConfirmDevice confirm) {
    kit::framework::DeviceTable& table = deviceTable();
    // Empties the table in place, so record pointers from an earlier enumeration now refer to
    // cleared or refilled records. An injected failure below therefore leaves no devices and no
    // selection.
    table = kit::framework::DeviceTable{};
    std::int32_t code = 0;
    if (kit::takeFault(kit::Fault::Enumeration, &code)) return code;

    kit::framework::Enumeration e;
    e.confirm = confirm;
    e.desktopDepth = kit::dd::desktopDepth();
    DirectDrawEnumerateA(kit::framework::driverFound, &e);
    // The enumeration's own result is not looked at; a failure that reported no devices ends up
    // here.
    if (e.devicesSeen == 0) return EnumerationFailed;
    if (!kit::framework::selectDefaultDevice()) return NoCompatibleDevice;
    return S_OK;
}

// Either output may be null. With nothing selected, the outputs receive null along with the error.
HRESULT Framework_GetSelectedDevice(DriverRecord** driver, DeviceRecord** device) {
    const kit::framework::DeviceTable& table = deviceTable();
    if (driver != nullptr) *driver = table.selectedDriver;
    if (device != nullptr) *device = table.selectedDevice;
    return table.selectedDevice != nullptr ? S_OK : EnumerationFailed;
}

// Without the flag this repeats the default selection and may pick hardware. The two paths fail
// differently: the software search keeps the old choice, the default one leaves nothing selected.
HRESULT Framework_SelectSoftwareDevice(DWORD flags) {
    const bool found = (flags & FRAMEWORK_NO_HARDWARE) ? kit::framework::selectSoftwareDevice()
                                                       : kit::framework::selectDefaultDevice();
    return found ? S_OK : NoDeviceOfRequestedKind;
}
