// The framework's devices: the default selection order, enumeration with the confirm callback and
// its error codes, the software selection and the device dialog's outcome.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/headless/headless.h"
#include "d3dframe.h"
#include "framework/devices.h"
#include "kitinternal.h"
#include "services/faults.h"
#include "services/objects.h"

namespace {

using kit::framework::deviceTable;

// The scenario decides how the device dialog is answered, and it has to be configured before
// init(). Faults left by an earlier test are dropped here, as these tests have no fixture to do
// it. It may be called repeatedly within one test.
void startHeadless(const std::string& scenario = "") {
    kit::selectBackend("headless");
    kit::headless::HeadlessConfig config;
    config.scenario = scenario;
    kit::headless::configure(config);
    kit::backend().init();
    kit::clearFaults();
}

struct Kind {
    bool hardware;
    bool canWindow;
    bool fullScreen;  // has a display mode
};

// One driver holding the given devices, in order.
void fillTable(const std::vector<Kind>& kinds) {
    auto& table = deviceTable();
    // Replacing the whole table also clears the selection left by the previous case.
    table = kit::framework::DeviceTable{};
    table.driverCount = 1;
    DriverRecord& driver = table.drivers[0];
    for (const Kind& k : kinds) {
        // Filled in place and not copied in, because currentMode below points into this same
        // record's mode list.
        DeviceRecord& d = driver.devices[driver.deviceCount++];
        d.hardware = k.hardware;
        d.canRenderWindowed = k.canWindow;
        d.modeCount = k.fullScreen ? 1 : 0;
        d.currentMode = k.fullScreen ? &d.modes[0] : nullptr;
    }
}

// Turns the selected pointer into an index by its distance from the first driver's device array,
// which works because fillTable makes just one driver. No selection gives -1.
int selectedIndex() {
    DeviceRecord* device = deviceTable().selectedDevice;
    return device == nullptr ? -1 : int(device - deviceTable().drivers[0].devices);
}

TEST(FrameworkSelection, DefaultOrderPrefersWindowedThenHardware) {
    constexpr Kind hwWin = {true, true, true}, swWin = {false, true, true}, hwFull = {true, false, true},
                   swFull = {false, false, true}, swNothing = {false, false, false};
    struct Case {
        const char* what;
        std::vector<Kind> devices;
        int expected;
        DWORD runWindowed;
    };
    // Windowed rendering is weighed before hardware, and list order decides only between equals.
    // In the first case index 2 wins although it comes last, because it alone has both; in the
    // second, windowed software beats hardware that is limited to full screen.
    const std::vector<Case> cases = {
        {"hardware that can window wins", {swWin, hwFull, hwWin}, 2, 1},
        {"software that can window beats full-screen hardware", {hwFull, swWin}, 1, 1},
        {"full-screen hardware beats full-screen software", {swFull, hwFull}, 1, 0},
        {"full-screen software last", {swNothing, swFull}, 1, 0},
        {"first of equals", {swWin, swWin}, 0, 1},
        {"nothing usable", {swNothing}, -1, 0},
    };
    for (const Case& c : cases) {
        fillTable(c.devices);
        EXPECT_EQ(kit::framework::selectDefaultDevice(), c.expected >= 0) << c.what;
        // Stops the test on a mismatch, so the next lines can use selectedDevice knowing it is not
        // null.
        ASSERT_EQ(selectedIndex(), c.expected) << c.what;
        if (c.expected >= 0) {
            EXPECT_EQ(deviceTable().selectedDevice->runWindowed, c.runWindowed) << c.what;
        }
    }
}

TEST(FrameworkSelection, SoftwareSelectionSkipsHardware) {
    // Both software devices qualify, and the later one wins because it can run in a window: the
    // same preference as in the default order.
    fillTable({{true, true, true}, {false, false, true}, {false, true, true}});
    ASSERT_EQ(Framework_SelectSoftwareDevice(FRAMEWORK_NO_HARDWARE), S_OK);
    EXPECT_EQ(selectedIndex(), 2);
    EXPECT_EQ(deviceTable().selectedDevice->runWindowed, 1u);

    fillTable({{true, true, true}, {false, false, true}});
    ASSERT_EQ(Framework_SelectSoftwareDevice(FRAMEWORK_NO_HARDWARE), S_OK);
    EXPECT_EQ(selectedIndex(), 1);
    EXPECT_EQ(deviceTable().selectedDevice->runWindowed, 0u);

    fillTable({{true, true, true}});
    // Makes a choice first, so that the failing call below has something to preserve.
    kit::framework::selectDefaultDevice();
    EXPECT_EQ(Framework_SelectSoftwareDevice(FRAMEWORK_NO_HARDWARE), NoDeviceOfRequestedKind);
    EXPECT_EQ(selectedIndex(), 0) << "the old choice stays";
}

TEST(FrameworkSelection, ModesFollowTheRenderDepths) {
    DeviceRecord device = {};
    DDCAPS caps = {};
    // Each render depth contributes three modes, so two depths give the six expected below and one
    // depth gives three.
    device.desc.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
    kit::framework::describeDevice(&device, caps, 32);
    ASSERT_EQ(device.modeCount, 6u);
    EXPECT_STREQ(device.modes[0].name, "640x480x16");
    EXPECT_STREQ(device.modes[5].name, "1024x768x32");
    ASSERT_NE(device.currentMode, nullptr);
    EXPECT_STREQ(device.currentMode->name, "640x480x16");
    EXPECT_EQ(device.canRenderWindowed, 1u);

    device.desc.dwDeviceRenderBitDepth = DDBD_32;
    // The last argument is the desktop's depth. The record is reused, and a count of 3 shows that
    // the mode list is rebuilt and not added to. A device that renders only in 32 bits cannot draw
    // in a window on a 16-bit desktop, since no mode switch takes place there.
    kit::framework::describeDevice(&device, caps, 16);
    ASSERT_EQ(device.modeCount, 3u);
    EXPECT_STREQ(device.currentMode->name, "640x480x32") << "without 640x480x16 the first mode";
    EXPECT_EQ(device.canRenderWindowed, 0u) << "a 16-bit desktop";
    kit::framework::describeDevice(&device, caps, 8);
    EXPECT_EQ(device.canRenderWindowed, 0u);

    // The same record counts as windowed again for a 32-bit desktop only if the driver says so:
    // hardware needs the DDCAPS2_CANRENDERWINDOWED flag, while the software device above did
    // without it.
    device.hardware = 1;
    kit::framework::describeDevice(&device, caps, 32);
    EXPECT_EQ(device.canRenderWindowed, 0u) << "the driver does not offer windowed rendering";
    caps.dwCaps2 = DDCAPS2_CANRENDERWINDOWED;
    kit::framework::describeDevice(&device, caps, 32);
    EXPECT_EQ(device.canRenderWindowed, 1u);
}

// The confirm callback has no context argument, so the count is kept here; a test must reset it
// before each enumeration it measures.
int confirmCalls = 0;
HRESULT acceptAll(DDCAPS*, D3DDEVICEDESC*) {
    ++confirmCalls;
    return S_OK;
}
// A failing result tells the enumeration to leave the device out.
HRESULT rejectAll(DDCAPS*, D3DDEVICEDESC*) {
    ++confirmCalls;
    return E_FAIL;
}

TEST(FrameworkEnumeration, ResultsAndTheSelectedDevice) {
    startHeadless();
    // Taken after the backend has started, so what the backend itself keeps is not counted as a
    // leak.
    const int live = kit::liveObjects(nullptr);
    DriverRecord* driver = nullptr;
    DeviceRecord* device = nullptr;

    confirmCalls = 0;
    ASSERT_EQ(Framework_EnumerateDevices(acceptAll), S_OK);
    EXPECT_GE(confirmCalls, 1);
    ASSERT_EQ(Framework_GetSelectedDevice(&driver, &device), S_OK);
    EXPECT_STREQ(driver->description, "Primary Display Driver");
    EXPECT_EQ(device->runWindowed, 1u) << "the headless desktop has 32 bits";
    EXPECT_STREQ(device->currentMode->name, "640x480x16");
    bool software = false;
    for (DWORD i = 0; i < driver->deviceCount; ++i)
        software |= !driver->devices[i].hardware && std::string(driver->devices[i].name).find("Software") != std::string::npos;
    EXPECT_TRUE(software) << "the software rasterizer is always listed";
    EXPECT_EQ(kit::liveObjects(nullptr), live) << "enumeration releases its objects";

    confirmCalls = 0;
    // Finding devices and having them all refused has its own error, apart from a failed
    // enumeration. Asking for the selection afterwards gives EnumerationFailed in both cases.
    EXPECT_EQ(Framework_EnumerateDevices(rejectAll), NoCompatibleDevice);
    EXPECT_GE(confirmCalls, 1);
    EXPECT_EQ(Framework_GetSelectedDevice(&driver, &device), EnumerationFailed);

    kit::addFault(kit::Fault::Enumeration, 0, 1);
    EXPECT_EQ(Framework_EnumerateDevices(acceptAll), EnumerationFailed);
    EXPECT_EQ(Framework_GetSelectedDevice(&driver, &device), EnumerationFailed);
    EXPECT_EQ(Framework_EnumerateDevices(acceptAll), S_OK) << "the fault was used up";
    // Covers the refused and the failed enumeration too, so the error paths have to release their
    // objects as well.
    EXPECT_EQ(kit::liveObjects(nullptr), live);
}

TEST(FrameworkDialog, ConfirmedChangesBecomeTheSelection) {
    struct Case {
        const char* scenario;
        BOOL windowedBefore;
        INT_PTR result;
        const char* mode;
        DWORD runWindowed;
    };
    // The result is 1 only when a confirmed choice differs from the state before. 640x480x16 is
    // already current, so choosing it in full screen after a full-screen start gives 0, while
    // choosing it windowed gives 1 for the window alone. Without a change runWindowed ends up as
    // the state that was passed in. An empty scenario behaves like cancel.
    const Case cases[] = {
        {"dialog cancel", FALSE, 0, "640x480x16", 0},
        {"dialog ok", TRUE, 0, "640x480x16", 1},
        {"", FALSE, 0, "640x480x16", 0},
        {"dialog choose software 800x600x32 fullscreen", FALSE, 1, "800x600x32", 0},
        {"dialog choose software 640x480x16 windowed", FALSE, 1, "640x480x16", 1},
        {"dialog choose software 640x480x16 fullscreen", FALSE, 0, "640x480x16", 0},
        {"dialog choose software 1024x768x16 fullscreen", TRUE, 1, "1024x768x16", 0},
    };
    for (const Case& c : cases) {
        // Starting and enumerating again for each case puts its scenario in force and keeps the
        // previous case's choice from becoming this one's starting point.
        startHeadless(c.scenario);
        ASSERT_EQ(Framework_EnumerateDevices(acceptAll), S_OK);
        ASSERT_EQ(Framework_SelectSoftwareDevice(FRAMEWORK_NO_HARDWARE), S_OK);
        DriverRecord* driver = nullptr;
        DeviceRecord* device = nullptr;
        Framework_GetSelectedDevice(&driver, &device);
        EXPECT_EQ(Framework_DeviceDialog(nullptr, c.windowedBefore), c.result) << c.scenario;
        // Asked for again because the dialog may have moved the selection to another record.
        Framework_GetSelectedDevice(&driver, &device);
        EXPECT_STREQ(device->currentMode->name, c.mode) << c.scenario;
        EXPECT_EQ(device->runWindowed, c.runWindowed) << c.scenario;
    }
}

}  // namespace
