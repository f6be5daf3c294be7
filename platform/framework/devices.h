// The framework's list of drivers and devices, kept from enumeration on, and the current choice.
#pragma once
#include "d3dframe.h"

namespace kit::framework {

constexpr DWORD maxDrivers = 4;
constexpr DWORD maxDevices = sizeof(DriverRecord::devices) / sizeof(DeviceRecord);

struct DeviceTable {
    DriverRecord drivers[maxDrivers];
    DWORD driverCount;
    DriverRecord* selectedDriver;
    DeviceRecord* selectedDevice;
};
// Static storage: records stay where they are for the whole run, so pointers to them stay good.
DeviceTable& deviceTable();

// Lists the device's full-screen modes (those of its render depths), picks its default mode and
// decides whether it can render in a window on a desktop of `desktopDepth` bits.
void describeDevice(DeviceRecord* device, const DDCAPS& driverCaps, int desktopDepth);

// The default choice, first found in this order: hardware that can render in a window, software
// that can, hardware for full screen, software for full screen. Sets runWindowed to match.
// False (nothing selected) when no device fits.
bool selectDefaultDevice();
// The same among software devices only.
bool selectSoftwareDevice();

}  // namespace kit::framework
