// The device dialog "Select New Direct3D Driver": the backend shows the drivers, devices and modes;
// a confirmed choice that differs from the current one becomes the selection.
#include <vector>

#include "framework/devices.h"
#include "kitinternal.h"

namespace {

// Lets the user pick another driver, device, mode or window setting, and returns 1 only when the
// selection changed. The device table is copied into plain lists for the backend, which answers
// with indices into them. These are checked against the table before they become the selected
// pointers, so a refused answer leaves the selection as it was.
bool sameChoice(const kit::DialogChoice& a, const kit::DialogChoice& b) {
    return a.driver == b.driver && a.device == b.device && a.mode == b.mode && a.windowed == b.windowed;
}

}  // namespace

INT_PTR Framework_DeviceDialog(HWND, BOOL windowed) {
    kit::framework::DeviceTable& table = kit::framework::deviceTable();
    DeviceRecord* selected = table.selectedDevice;
    if (selected == nullptr || table.selectedDriver == nullptr) return 0;
    // Written before the dialog opens, so it stays in the record even when the dialog is
    // cancelled.
    selected->runWindowed = windowed ? 1 : 0;

    std::vector<kit::DialogDriver> drivers;
    kit::DialogChoice current;
    for (DWORD d = 0; d < table.driverCount; ++d) {
        const DriverRecord& driver = table.drivers[d];
        kit::DialogDriver entry;
        entry.name = driver.description;
        for (DWORD v = 0; v < driver.deviceCount; ++v) {
            const DeviceRecord& device = driver.devices[v];
            kit::DialogDevice item;
            item.name = device.name;
            item.key = device.hardware ? "hardware" : "software";
            for (DWORD m = 0; m < device.modeCount; ++m) item.modes.emplace_back(device.modes[m].name);
            item.canWindow = device.canRenderWindowed != 0;
            entry.devices.push_back(std::move(item));
            // Compares addresses, which works because device is a reference into the table; a copy
            // would not match.
            if (&device == selected) {
                current.driver = static_cast<int>(d);
                current.device = static_cast<int>(v);
            }
        }
        drivers.push_back(std::move(entry));
    }
    // currentMode points into the device's own modes array, so the difference is its index:
    // &modes[2] gives 2.
    current.mode = selected->currentMode != nullptr ? static_cast<int>(selected->currentMode - selected->modes) : 0;
    current.windowed = selected->runWindowed && selected->canRenderWindowed;

    kit::DialogChoice choice = current;
    if (!kit::backend().deviceDialog("Select New Direct3D Driver", drivers, &choice)) return 0;

    if (choice.driver < 0 || DWORD(choice.driver) >= table.driverCount) return 0;
    DriverRecord& driver = table.drivers[choice.driver];
    if (choice.device < 0 || DWORD(choice.device) >= driver.deviceCount) return 0;
    DeviceRecord& device = driver.devices[choice.device];
    // A device that cannot draw into a window runs full screen.
    choice.windowed = choice.windowed && device.canRenderWindowed;
    const bool modeListed = choice.mode >= 0 && DWORD(choice.mode) < device.modeCount;
    // Full screen needs a listed mode. A window does without one only if the device lists none:
    // with six modes, index 6 is refused even for a window.
    if (!modeListed && !(device.modeCount == 0 && choice.windowed)) return 0;
    // Compared after the window setting is corrected, so asking for a window on the current
    // full-screen device that cannot have one counts as no change.
    if (sameChoice(choice, current)) return 0;

    table.selectedDriver = &driver;
    table.selectedDevice = &device;
    if (modeListed) device.currentMode = &device.modes[choice.mode];
    device.runWindowed = choice.windowed ? 1 : 0;
    return 1;
}
