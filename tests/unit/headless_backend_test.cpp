// The headless backend driven as the kit drives it: the virtual clock, input from the scenario,
// the rules that make every run end, the answers to prompts and what the trace says about them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "backend/headless/headless.h"
#include "services/faults.h"
#include "services/settings.h"
#include "services/trace.h"
#include "tests/unit/temp_dir.h"

namespace {

using kit::Event;
using kit::EventType;
namespace headless = kit::headless;

// The backend is reached through one reference shared by all the tests, so whatever a test
// configures stays in force until the fixture's TearDown undoes it.
const kit::Backend& B() { return kit::headlessBackend(); }

// Gives each test its own directory and trace file. The order that matters is configure, then
// init, then present and poll: init takes in the configuration, present moves the frame count and
// the clock, and polling hands out what has become due by that frame.
class HeadlessBackend : public ::testing::Test {
protected:
    // Set before Start, so that the trace is already going to the file when init runs. The path is
    // a member and so outlives the null that TearDown passes.
    void SetUp() override { kit::setTraceOutput(tracePath_.c_str()); }
    void TearDown() override {
        // Configuration, frame sink and faults are held outside the fixture, so they are put back
        // by hand. One test gives the sink the address of a local variable, which is gone by now;
        // a present with that sink still set would write through a dangling pointer.
        B().shutdown();
        kit::setTraceOutput(nullptr);
        headless::configure({});
        headless::setFrameSink(nullptr, nullptr);
        kit::clearFaults();
    }

    // Without maxFrames the limit is left to the settings, which is what the environment tests
    // rely on. ASSERT_TRUE returns from this helper alone: if init fails, the test is marked as
    // failed but its body still runs on.
    void Start(const std::string& scenario, std::optional<int> maxFrames = {}) {
        headless::HeadlessConfig config;
        config.scenario = scenario;
        config.maxFrames = maxFrames;
        headless::configure(config);
        ASSERT_TRUE(B().init());
    }

    void Present(int count = 1) {
        for (int i = 0; i < count; ++i) B().present(frame_);
    }

    // Tests call this while the trace output is still set, so it relies on lines reaching the file
    // as they are written, not at shutdown.
    std::vector<std::string> TraceLines() {
        std::ifstream file(tracePath_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

    // Polls until nothing is due; the events' types in order.
    std::vector<EventType> Drain() {
        // The loop ends because the close at the frame limit comes once per presented frame;
        // repeated on each poll, it would never finish. An event of type None still counts as an
        // event here.
        std::vector<EventType> types;
        Event e;
        while (B().pollEvent(&e)) types.push_back(e.type);
        return types;
    }

    // Members are initialised in the order they are declared, so temp_ must stay above dir_, and
    // dir_ above tracePath_.
    kit::testing::TempDir temp_{"quill-headless"};
    const std::string dir_ = temp_.path().string();
    const std::string tracePath_ = dir_ + "/trace.txt";
    std::uint16_t pixels_[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    // Two pixels of two bytes make a row of 4 bytes, so this frame has no padding; the copy test
    // below uses a padded one.
    kit::Frame frame_{pixels_, 2, 2, 4, kit::PixelFormat::RGB565};
};

// The default clock starts at 60000 and steps 16, so three presents give 60000 + 3 * 16 = 60048.
// With "clock 1000 20" two presents give 1000 + 2 * 20 = 1040.
TEST_F(HeadlessBackend, ClockAdvancesOneStepPerPresent) {
    Start("");
    EXPECT_EQ(B().ticks(), 60000u);
    Present(3);
    EXPECT_EQ(B().ticks(), 60048u);
    EXPECT_EQ(headless::presentedFrames(), 3);
    B().shutdown();

    Start("clock 1000 20");  // init starts a fresh run
    EXPECT_EQ(B().ticks(), 1000u);
    Present(2);
    EXPECT_EQ(B().ticks(), 1040u);
    B().shutdown();

    headless::HeadlessConfig config;
    config.scenario = "clock 1000 20";
    // The step alone is configured, so the start still comes from the scenario: one present gives
    // 1000 + 40 = 1040, where the scenario's own step would give 1020.
    config.clockStep = 40;  // configured clock wins over the scenario's
    headless::configure(config);
    ASSERT_TRUE(B().init());
    Present();
    EXPECT_EQ(B().ticks(), 1040u);
}

TEST_F(HeadlessBackend, ActionsArriveWhenTheirFrameIsPresented) {
    // Written out of frame order: actions are delivered by frame, and those of one frame in the
    // order written, so rclick comes before close at frame 2. Frame 0 is due before anything has
    // been presented.
    Start("at 2 rclick 5 6\n"
          "at 0 key escape\n"
          "at 2 close\n"
          "at 1 resize 320 200\n"
          "at 1 move 30 40\n"
          "at 3 minimise\n"
          "at 3 restore\n"
          "at 3 lose-surfaces\n");
    Event e;
    ASSERT_TRUE(B().pollEvent(&e));
    // One key action makes two events, the press and then the release, both due at the same frame.
    EXPECT_EQ(e.type, EventType::KeyDown);
    EXPECT_EQ(e.vk, 0x1B);
    EXPECT_FALSE(e.alt);
    ASSERT_TRUE(B().pollEvent(&e));
    EXPECT_EQ(e.type, EventType::KeyUp);
    EXPECT_EQ(e.vk, 0x1B);
    EXPECT_FALSE(B().pollEvent(&e));

    Present();
    ASSERT_TRUE(B().pollEvent(&e));
    EXPECT_EQ(e.type, EventType::Resized);
    EXPECT_EQ(e.w, 320);
    EXPECT_EQ(e.h, 200);
    ASSERT_TRUE(B().pollEvent(&e));
    EXPECT_EQ(e.type, EventType::Moved);
    EXPECT_EQ(e.x, 30);
    EXPECT_EQ(e.y, 40);
    EXPECT_FALSE(B().pollEvent(&e));

    Present();
    ASSERT_TRUE(B().pollEvent(&e));
    EXPECT_EQ(e.type, EventType::RightClick);
    EXPECT_EQ(e.x, 5);
    EXPECT_EQ(e.y, 6);
    ASSERT_TRUE(B().pollEvent(&e));
    EXPECT_EQ(e.type, EventType::CloseRequest);

    Present(5);  // late polls still get every action, in order
    // Seven frames have been presented and the action belongs to frame 3, yet the fault is not
    // pending: it is raised when polling reaches the action, not by present.
    EXPECT_FALSE(kit::faultPending(kit::Fault::LoseSurfaces));
    // Losing the surfaces is a fault for the kit to take, delivered at its moment as an empty event.
    EXPECT_EQ(Drain(), (std::vector<EventType>{EventType::Minimized, EventType::Restored, EventType::None}));
    EXPECT_TRUE(kit::takeFault(kit::Fault::LoseSurfaces));
    EXPECT_EQ(Drain(), std::vector<EventType>{});
}

TEST_F(HeadlessBackend, AltKeysCarryAltOnDownAndUp) {
    Start("at 0 key alt+return\nat 0 key alt+x");
    Event e;
    // Both lines belong to frame 0, so the four events come in a row without a present. The codes
    // are Windows virtual keys: 0x0D is Return, and a letter has the code of its capital, 0x58 for
    // X.
    for (int vk : {0x0D, 0x58}) {
        ASSERT_TRUE(B().pollEvent(&e));
        EXPECT_EQ(e.type, EventType::KeyDown);
        EXPECT_EQ(e.vk, vk);
        EXPECT_TRUE(e.alt);
        ASSERT_TRUE(B().pollEvent(&e));
        EXPECT_EQ(e.type, EventType::KeyUp);
        EXPECT_EQ(e.vk, vk);
        EXPECT_TRUE(e.alt);
    }
}

TEST_F(HeadlessBackend, WaitingTakesTheNextActionAtOnceThenCloses) {
    Start("at 100 restore\nat 50 minimise");
    Event e;
    // A wait does not let frames pass: it takes the earliest action left, whatever its frame.
    // Minimise at 50 therefore comes before restore at 100, and the count of presented frames
    // stays at 0.
    ASSERT_TRUE(B().waitEvent(&e));
    EXPECT_EQ(e.type, EventType::Minimized);
    ASSERT_TRUE(B().waitEvent(&e));
    EXPECT_EQ(e.type, EventType::Restored);
    EXPECT_EQ(headless::presentedFrames(), 0);
    // With the scenario used up, three waits in a row get a close request; a program that waits a
    // fourth time has ignored them all, and the run ends with code 3.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(B().waitEvent(&e));
        EXPECT_EQ(e.type, EventType::CloseRequest);
    }
    EXPECT_FALSE(B().pollEvent(&e));  // polling alone never closes before the frame limit
    EXPECT_EXIT(B().waitEvent(&e), ::testing::ExitedWithCode(3), "still waits for input");
}

TEST_F(HeadlessBackend, FrameLimitClosesAndEndsAStubbornRun) {
    Start("at 5 key space", 2);
    Event e;
    // Frame 2 is the limit, so the close is due now, well before the key at frame 5.
    Present(2);
    ASSERT_TRUE(B().pollEvent(&e));
    EXPECT_EQ(e.type, EventType::CloseRequest);
    EXPECT_FALSE(B().pollEvent(&e));  // once per presented frame, so a draining loop ends
    Present();
    EXPECT_EQ(Drain(), std::vector<EventType>{EventType::CloseRequest});
    // Past the limit a wait gives the close again rather than jumping ahead to the key still
    // queued for frame 5.
    ASSERT_TRUE(B().waitEvent(&e));
    EXPECT_EQ(e.type, EventType::CloseRequest);
    // Three frames have been presented so far, so the run must end by frame 603 at the latest. The
    // exit happens in the child process of the death test; this process keeps its backend as it
    // was.
    EXPECT_EXIT(Present(600), ::testing::ExitedWithCode(3), "still runs 600 frames");
}

// A program whose frames never get out (a failure injected for ever) never reaches the frame limit:
// 1000 turns of its loop without a frame end the run, whatever the frame limit; a frame starts the
// count again.
TEST_F(HeadlessBackend, TurnsWithoutAFrameEndTheRun) {
    // The last value is the largest limit accepted; 1000000001 is refused in BadSetupStopsAtInit.
    for (const int limit : {50, 300, 1000000000}) {
        const int turns = 1000;
        Start("", limit);
        Event e;
        // 999 empty polls are one short of the end. The present then restarts the count; without
        // that, the first poll of the second loop would be the thousandth and end the run.
        for (int i = 0; i < turns - 1; ++i) ASSERT_FALSE(B().pollEvent(&e));
        Present();
        for (int i = 0; i < turns - 1; ++i) ASSERT_FALSE(B().pollEvent(&e));
        EXPECT_EXIT(B().pollEvent(&e), ::testing::ExitedWithCode(3),
                    std::to_string(turns) + " turns of the message loop without a frame after frame 1");
        // The fatal poll ran in a child process, so the count here still stands at 999 and one
        // more turn would end the run. The wait returns, which shows that it is not counted.
        EXPECT_TRUE(B().waitEvent(&e));  // waiting is no turn: it always hands out something
        B().shutdown();
    }
}

TEST_F(HeadlessBackend, FrameLimitComesFromTheEnvironment) {
    setenv("QUILLBROOK_MAX_FRAMES", "1", 1);
    kit::readSettings();
    Start("");
    // Removed before the first poll: the limit was taken at init and holds for the run, whatever
    // the settings say later.
    unsetenv("QUILLBROOK_MAX_FRAMES");
    kit::readSettings();
    Event e;
    EXPECT_FALSE(B().pollEvent(&e));
    Present();
    ASSERT_TRUE(B().pollEvent(&e));
    EXPECT_EQ(e.type, EventType::CloseRequest);
}

TEST_F(HeadlessBackend, BadSetupStopsAtInit) {
    headless::HeadlessConfig config;
    config.scenario = "at 1 close\nat 2 explode\n";
    // The name labels the error and is not opened, since the text is given directly. Code 2 stands
    // for a setup that cannot be used, code 3 for a run that does not end.
    config.scenarioName = "boom.txt";
    headless::configure(config);
    EXPECT_EXIT(B().init(), ::testing::ExitedWithCode(2), "scenario boom.txt:2: unknown action 'explode'");

    // Drops the scenario text, so that init turns to the file named in the environment.
    headless::configure({});
    setenv("QUILLBROOK_SCENARIO", (dir_ + "/missing.txt").c_str(), 1);
    kit::readSettings();
    EXPECT_EXIT(B().init(), ::testing::ExitedWithCode(2), "missing.txt: cannot read");
    unsetenv("QUILLBROOK_SCENARIO");
    kit::readSettings();

    // The frame limit is read as the scenario reads a number: the whole word, nothing around it.
    for (const char* value : {"ten", " 5", "5 ", "+5", "-1", "1000000001"}) {
        // Each init runs in a child process, so this process has not initialised the backend when
        // the loop ends. The last value is one above the largest limit.
        setenv("QUILLBROOK_MAX_FRAMES", value, 1);
        kit::readSettings();
        EXPECT_EXIT(B().init(), ::testing::ExitedWithCode(2), "QUILLBROOK_MAX_FRAMES: not a frame count") << value;
    }
    // Hexadecimal is accepted: 0x10 is 16, so the close is due after 16 presents.
    setenv("QUILLBROOK_MAX_FRAMES", "0x10", 1);
    kit::readSettings();
    ASSERT_TRUE(B().init());
    Present(16);
    Event e;
    ASSERT_TRUE(B().pollEvent(&e));
    EXPECT_EQ(e.type, EventType::CloseRequest);
    unsetenv("QUILLBROOK_MAX_FRAMES");
    kit::readSettings();
}

TEST_F(HeadlessBackend, ScenarioFileAndFaultsAreReadAtInit) {
    const std::string path = dir_ + "/run.txt";
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // init reads it.
    std::ofstream(path) << "fail init-ddraw 0x82000003\nfail sound-load 7 0\nat 0 close\n";
    setenv("QUILLBROOK_SCENARIO", path.c_str(), 1);
    kit::readSettings();
    ASSERT_TRUE(B().init());
    unsetenv("QUILLBROOK_SCENARIO");
    kit::readSettings();
    std::int32_t code = 0;
    EXPECT_TRUE(kit::takeFault(kit::Fault::InitDDraw, &code));
    // The code is written as an unsigned 32-bit number above the signed range, so it comes back as
    // the negative value with the same bits.
    EXPECT_EQ(code, static_cast<std::int32_t>(0x82000003u));
    EXPECT_FALSE(kit::takeFault(kit::Fault::InitDDraw, &code));
    // A count of 0 means the fault never runs out, while init-ddraw, given no count, could be
    // taken once.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(kit::takeFault(kit::Fault::SoundLoad, &code));
    EXPECT_EQ(Drain(), std::vector<EventType>{EventType::CloseRequest});
}

TEST_F(HeadlessBackend, CaptureWritesTheLastFrameWithoutAnEvent) {
    const std::string shot = dir_ + "/shot.png";
    Start("at 0 capture " + dir_ + "/early.png\nat 1 capture " + shot + "\nat 1 close\n");
    EXPECT_EQ(Drain(), std::vector<EventType>{});  // nothing presented yet: nothing to capture
    Present();
    // The capture is carried out inside the poll, which then goes on to the close instead of
    // returning an event for the picture.
    EXPECT_EQ(Drain(), std::vector<EventType>{EventType::CloseRequest});
    EXPECT_EQ(access(shot.c_str(), F_OK), 0);
    EXPECT_NE(access((dir_ + "/early.png").c_str(), F_OK), 0);
    const std::vector<std::string> lines = TraceLines();
    EXPECT_EQ(lines, (std::vector<std::string>{"capture " + dir_ + "/early.png failed: no frame yet", "frame 1",
                                               "capture " + shot, "input close"}));
}

TEST_F(HeadlessBackend, PresentCopiesTheFrameOnlyForACaptureToComeAndFeedsTheSink) {
    // The capture at frame 2 lies ahead, so the presents leading up to it keep a copy.
    Start("at 2 capture " + dir_ + "/shot.png\nat 3 close\n");
    EXPECT_EQ(headless::lastFrame(), nullptr);
    int seen = 0;
    headless::setFrameSink([](const kit::Frame& f, void* user) { *static_cast<int*>(user) += f.width; }, &seen);
    // Rows are 8 bytes apart but hold 4 bytes of picture; 0xDEAD marks the padding. The kept copy
    // is packed to a pitch of 4, so no 0xDEAD may turn up in it.
    std::uint16_t padded[2][4] = {{1, 2, 0xDEAD, 0xDEAD}, {3, 4, 0xDEAD, 0xDEAD}};
    Present();
    B().present(kit::Frame{padded, 2, 2, 8, kit::PixelFormat::RGB565});
    // The sink adds the width of each frame, 2 + 2. It sees frames whether or not they are copied.
    EXPECT_EQ(seen, 4);
    const kit::Frame* last = headless::lastFrame();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->pitch, 4);
    const auto* kept = static_cast<const std::uint16_t*>(last->pixels);
    EXPECT_EQ(std::vector<std::uint16_t>(kept, kept + 4), (std::vector<std::uint16_t>{1, 2, 3, 4}));
    padded[0][0] = 9;  // a copy, not the caller's memory
    EXPECT_EQ(kept[0], 1);

    EXPECT_EQ(Drain(), std::vector<EventType>{});  // the capture, and no capture after it
    B().present(kit::Frame{padded, 2, 2, 8, kit::PixelFormat::RGB565});
    EXPECT_EQ(kept[0], 1) << "no copy once every capture is done";

    // Init is called again without a shutdown. The new scenario is empty, so keepFrames is the one
    // reason left to copy.
    headless::HeadlessConfig config;
    config.keepFrames = true;  // as a test that reads frames back asks
    headless::configure(config);
    ASSERT_TRUE(B().init());
    B().present(kit::Frame{padded, 2, 2, 8, kit::PixelFormat::RGB565});
    ASSERT_NE(headless::lastFrame(), nullptr);
    EXPECT_EQ(static_cast<const std::uint16_t*>(headless::lastFrame()->pixels)[0], 9);
}

TEST_F(HeadlessBackend, WindowStateIsStoredAndCursorChangesTraced) {
    Start("");
    int l, t, r, b, w, h;
    B().frameBorders(&l, &t, &r, &b);
    // The side borders take 16 in all and the top and bottom 39, so a 640 by 480 window leaves 624
    // by 441 inside.
    EXPECT_EQ(640 - l - r, 624);
    EXPECT_EQ(480 - t - b, 441);
    B().desktopSize(&w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 1024);
    EXPECT_EQ(B().desktopBitsPerPixel(), 32);

    ASSERT_TRUE(B().createWindow("Quill", 10, 20, 624, 441));
    B().setWindowGeometry(5, 6, 300, 200);
    B().setFullScreen(true, 640, 480);
    // The cursor starts visible, and a line is traced when its state changes: the second hide
    // leaves none.
    B().setCursorVisible(false);
    B().setCursorVisible(false);
    B().setCursorVisible(true);
    // Geometry and full-screen size are stored apart: going to 640 by 480 leaves the window's own
    // 300 by 200 in place.
    const headless::WindowState s = headless::windowState();
    EXPECT_TRUE(s.exists);
    EXPECT_EQ(s.title, "Quill");
    EXPECT_EQ(s.x, 5);
    EXPECT_EQ(s.w, 300);
    EXPECT_TRUE(s.fullScreen);
    EXPECT_EQ(s.fullW, 640);
    EXPECT_TRUE(s.cursorVisible);
    EXPECT_EQ(TraceLines(), (std::vector<std::string>{"fullscreen on 640 480", "cursor hidden", "cursor shown"}));
}

TEST_F(HeadlessBackend, MessageBoxAndMenuAnswersAreTraced) {
    Start("menu 40001\nmenu none\nmenu 999\n");
    // Each popup uses up one queued answer, and 0 means that nothing was chosen. The unknown id
    // 999 is used up as well, so the fourth popup finds the queue empty.
    const std::vector<kit::MenuItem> items = {{"&Go", 40001, false}, {"", 0, true}, {"E&xit", 40002, false}};
    EXPECT_EQ(B().popupMenu(items, 120, 80), 40001u);
    EXPECT_EQ(B().popupMenu(items, 1, 2), 0u);
    EXPECT_EQ(B().popupMenu(items, 3, 4), 0u);  // an id the menu does not have
    EXPECT_EQ(B().popupMenu(items, 5, 6), 0u);  // nothing queued
    B().messageBox("No DirectDraw\n\nThis \"sample\" will now exit.", "Quill", 0x10);
    // Line breaks and quotes in the message are escaped, so a box takes one trace line whatever
    // its text.
    EXPECT_EQ(TraceLines(), (std::vector<std::string>{
                                "popup 120 80", "popup -> 40001", "popup 1 2", "popup -> 0", "popup 3 4",
                                "popup error: no item 999", "popup -> 0", "popup 5 6", "popup -> 0",
                                "msgbox flags=0x10 caption=\"Quill\" "
                                "text=\"No DirectDraw\\n\\nThis \\\"sample\\\" will now exit.\""}));
}

TEST_F(HeadlessBackend, DeviceDialogFollowsTheQueuedAnswers) {
    Start("dialog ok\n"
          "dialog cancel\n"
          "dialog choose SOFT 640x480x16 windowed\n"
          "dialog choose hardware 800x600x16 fullscreen\n"
          "dialog choose hardware 640x480x16 windowed\n"
          "dialog choose ramp 640x480x16 fullscreen\n");
    std::vector<kit::DialogDriver> drivers(2);
    drivers[0].name = "Primary Display Driver";
    // The second string is the key a scenario names, and the flag says whether the device can run
    // in a window.
    drivers[0].devices = {{"Direct3D HAL", "hardware", {"640x480x16", "800x600x16"}, false}};
    drivers[1].name = "Second";
    drivers[1].devices = {{"RGB Emulation", "software", {"320x240x16", "640x480x16"}, true}};
    const kit::DialogChoice start{0, 0, 0, false};

    const struct {
        bool result;
        kit::DialogChoice choice;
    } expected[] = {
        {true, start},           // ok: unchanged
        {false, start},          // cancel
        {true, {1, 0, 1, true}}, // by key, any case
        {true, {0, 0, 1, false}},
        {false, start},          // the hardware device cannot run in a window
        {false, start},          // no such device
        {false, start},          // nothing queued
    };
    // Each answer starts from the same choice, so a refusal that had changed a field would show.
    // SOFT finds the key "software", so part of a key is enough; 640x480x16 is the second mode
    // there, giving driver 1, device 0, mode 1.
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        kit::DialogChoice choice = start;
        EXPECT_EQ(B().deviceDialog("Select New Direct3D Driver", drivers, &choice), expected[i].result) << i;
        EXPECT_EQ(choice.driver, expected[i].choice.driver) << i;
        EXPECT_EQ(choice.device, expected[i].choice.device) << i;
        EXPECT_EQ(choice.mode, expected[i].choice.mode) << i;
        EXPECT_EQ(choice.windowed, expected[i].choice.windowed) << i;
    }
    const std::vector<std::string> lines = TraceLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "dialog \"Select New Direct3D Driver\" open");
    EXPECT_EQ(lines[1], "dialog \"Select New Direct3D Driver\" -> 1");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "dialog error: no device \"ramp\""), lines.end());
}

}  // namespace
