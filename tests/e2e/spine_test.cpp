// The shell end to end: start-up, the window's life (to the far corner of a screen and past what the
// software device can hold), the keys and the popup menu, rebuilds,
// the software fallback and the start-up failures, as the trace shows them.
#include "tests/e2e/harness.h"
#include "tests/e2e/image.h"

using e2e::Options;
using Trace = e2e::Run;

namespace {

// The start of a trace line; the tests add " open", " -> 1" or " -> 0" to tell the dialog opening
// from its answers.
const std::string Dialog = "dialog \"Select New Direct3D Driver\"";
const std::string Caption = "caption=\"Direct3D Quillbrook Intro by Tamsel (DirectX 6 Required)\"";

// Runs a script with optional environment variables and leaves the other options at their
// defaults. Each script passed here ends the program itself, by an input or by a fault.
Trace runScenario(const std::string& scenario, std::map<std::string, std::string> env = {}) {
    Options o;
    o.scenario = scenario;
    o.env = std::move(env);
    return e2e::run(o);
}

// Lines between the first line starting with `from` and the next one starting with `to`.
std::vector<std::string> between(const Trace& r, const std::string& from, const std::string& to) {
    // Both marker lines are left out of the result. A missing start gives an empty list and a
    // missing end takes the rest of the trace, so a count of zero can also mean that the start
    // never came.
    std::vector<std::string> out;
    int a = r.find(from);
    if (a < 0) return out;
    // Searching from the line after the start keeps that line from serving as its own end when
    // both prefixes match it.
    int b = r.find(to, a + 1);
    for (int i = a + 1; i < (b < 0 ? static_cast<int>(r.trace.size()) : b); ++i) out.push_back(r.trace[i]);
    return out;
}

int countIn(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    // With position 0, rfind can match at the first character alone, which makes it a prefix test.
    for (auto& l : lines)
        if (l.rfind(prefix, 0) == 0) ++n;
    return n;
}

}  // namespace

// The two switches, into a window at 3 and back at 6, must not ask for a driver again, hence one
// opening in the whole run.
TEST(Spine, DialogOnceAtStartThenFullScreenFirst) {
    Trace r = runScenario("dialog choose software 640x480x16 windowed\nat 3 key alt+return\nat 6 key alt+return\n"
                        "at 9 key escape\n");
    ASSERT_EQ(r.exitCode, 0) << r.dump();
    EXPECT_EQ(r.count(Dialog + " open"), 1) << r.dump();
    // The windowed choice of the first dialog is not taken: the intro starts in full screen.
    int full = r.find("fullscreen on 640 480");
    // find gives a negative index when nothing matches, which would pass the "before frame 1"
    // comparison below, so presence is checked first.
    ASSERT_GE(full, 0) << r.dump();
    EXPECT_LT(full, r.find("frame 1"));
    EXPECT_EQ(r.trace.back(), "exit 0");
}

// The window opens at 3, moves at 5, gives way to full screen at 7 and returns at 10. The nested
// finds walk the trace in that order, so the window line examined is the one after the second
// return to a window.
TEST(Spine, AltEnterGoesToAWindowAndComesBackToTheSameRectangle) {
    Trace r = runScenario("at 3 key alt+return\nat 5 move 100 50\nat 7 key alt+return\nat 10 key alt+return\n"
                        "at 13 key escape\n");
    ASSERT_EQ(r.exitCode, 0) << r.dump();
    auto windows = r.lines("window ");
    ASSERT_GE(windows.size(), 4u) << r.dump();
    // Moved with the client area at (100, 50): the outer rectangle starts at the frame's borders.
    int back = r.find("window", r.find("input key alt+return", r.find("fullscreen on", r.find("input move"))));
    ASSERT_GE(back, 0) << r.dump();
    // The frame takes 8 columns on the left and 31 rows on top: 100 - 8 = 92 and 50 - 31 = 19. The
    // 640 by 480 is the outer size.
    EXPECT_EQ(r.trace[back], "window 92 19 640 480 topmost=0 visible=1 minimized=0") << r.dump();
    // Once at the start and once for the switch at 7.
    EXPECT_EQ(r.count("fullscreen on"), 2);
}

TEST(Spine, EveryWayOfLeavingEndsWithExitCodeZero) {
    const struct {
        const char* name;
        const char* scenario;
    } cases[] = {
        {"escape", "at 4 key escape\n"},
        {"alt+x", "at 4 key alt+x\n"},
        {"menu exit", "menu 40001\nat 4 rclick 10 10\n"},
        {"close box", "at 4 close\n"},
    };
    // For the menu row, the script sets the popup's answer first and the right click at 4 then
    // opens the popup that returns it.
    for (auto& c : cases) {
        Trace r = runScenario(c.scenario);
        EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.dump();
        EXPECT_EQ(r.trace.back(), "exit 0") << c.name;
        // The search starts at the input line, so a close of the sound library before the input
        // does not count.
        EXPECT_GE(r.find("sound MIDASclose", r.find("input")), 0) << c.name << ": the music stops";
        // The input comes at 4, which leaves the program at most two more frames to finish.
        EXPECT_LE(r.frames(), 6) << c.name;
        EXPECT_EQ(r.count("live "), 0) << c.name << ": objects left alive\n" << r.dump();
    }
}

TEST(Spine, EnterFreezesTheFireworkAndSpaceStepsItOnce) {
    // Frames ~100 are 0.6 s into the first burst: particles fill the left of the screen, away from
    // the text window (columns 340-582), so that half changes only when the firework moves.
    Trace r = runScenario(
        "at 100 key return\nat 102 capture a.png\nat 103 capture b.png\nat 104 key space\n"
        "at 104 capture c.png\nat 105 capture d.png\nat 106 capture e.png\nat 108 key return\n"
        "at 110 capture f.png\nat 111 capture g.png\nat 112 key escape\n");
    ASSERT_EQ(r.exitCode, 0) << r.dump();
    auto img = [&](const char* n) { return e2e::loadPng((r.dir / n).string()); };
    auto a = img("a.png"), b = img("b.png"), c = img("c.png"), d = img("d.png"), e = img("e.png"),
         f = img("f.png"), g = img("g.png");
    ASSERT_TRUE(a.ok() && g.ok()) << r.dump();
    // The area ends at column 330, short of the text window at 340, whose own movement would
    // otherwise count as a difference.
    auto left = [](const e2e::Image& x, const e2e::Image& y) { return e2e::differingPixels(x, y, 0, 0, 330, 480); };
    EXPECT_EQ(left(a, b), 0) << "stopped: the burst stands still";
    // The space key and capture c share number 104, and the step shows first in d. Comparing d
    // with e then proves that the firework stopped again.
    EXPECT_GT(left(c, d), 100) << "space: one step";
    EXPECT_EQ(left(d, e), 0) << "and only one";
    EXPECT_GT(left(f, g), 100) << "enter again: moving";
    // The text window keeps moving while the firework stands still.
    EXPECT_GT(e2e::differingPixels(a, b, 330, 0, 640, 480), 0);
}

// The click is given in client coordinates and the popup is traced in screen coordinates: 328 + 50
// = 378 and 303 + 60 = 363.
TEST(Spine, PopupOpensAtTheClickAndItsCommandArrives) {
    Trace r = runScenario("menu 40013\nat 2 key alt+return\nat 100 rclick 50 60\nat 102 capture a.png\n"
                        "at 103 capture b.png\nat 105 key escape\n");
    ASSERT_EQ(r.exitCode, 0) << r.dump();
    // Client area of the centred 640x480 window: (328, 303).
    EXPECT_TRUE(r.has("popup 378 363")) << r.dump();
    EXPECT_TRUE(r.has("popup -> 40013"));
    auto a = e2e::loadPng((r.dir / "a.png").string()), b = e2e::loadPng((r.dir / "b.png").string());
    ASSERT_TRUE(a.ok() && b.ok());
    // The height is taken from the picture because a window's frame leaves fewer rows than the
    // full 480.
    EXPECT_EQ(e2e::differingPixels(a, b, 0, 0, 320, a.height), 0) << "Go/stop from the menu stopped the burst";
}

// The answers are used in order: OK for the dialog at the start, OK for the first F2 and Cancel
// for the second.
TEST(Spine, F1AndUnchangedF2ChangeNothing) {
    Trace r = runScenario("dialog ok\ndialog ok\ndialog cancel\nat 3 key f2\nat 5 key f2\nat 7 key f1\n"
                        "at 10 key escape\n");
    ASSERT_EQ(r.exitCode, 0) << r.dump();
    EXPECT_EQ(r.count(Dialog + " open"), 3);
    EXPECT_EQ(r.count(Dialog + " -> 1"), 2) << "OK twice";
    EXPECT_EQ(r.count(Dialog + " -> 0"), 1) << "and Cancel once";
    EXPECT_TRUE(r.has("dialogbox 142 -> -1"));
    EXPECT_EQ(r.count("msgbox"), 0);
    // The range leaves out the start-up before frame 1 and the shutdown after escape, whose close
    // of the sound library would look like a rebuild.
    auto during = between(r, "frame 1", "input key escape");
    EXPECT_EQ(countIn(during, "sound MIDASclose"), 0) << "no rebuild";
    // F1 comes at 7 and escape at 10, so ten frames show that drawing went on after the last
    // dialog.
    EXPECT_GE(r.frames(), 10) << "rendering resumed";
}

// The first answer accepts the dialog as it stands and the second, used by F2 at 3, picks
// 800x600x32. The captured picture must have the new size too, not just the traced mode.
TEST(Spine, F2WithAChangeRebuildsOnTheNewChoice) {
    Trace r = runScenario("dialog ok\ndialog choose software 800x600x32 fullscreen\nat 3 key f2\n"
                        "at 5 capture a.png\nat 6 key escape\n");
    ASSERT_EQ(r.exitCode, 0) << r.dump();
    EXPECT_TRUE(r.has("fullscreen on 800 600")) << r.dump();
    auto a = e2e::loadPng((r.dir / "a.png").string());
    EXPECT_EQ(a.width, 800);
    EXPECT_EQ(a.height, 600);
}

TEST(Spine, ResizingAWindowRebuildsAtTheNewSizeButNotBelowTheMinimum) {
    Trace r = runScenario("at 2 key alt+return\nat 4 resize 400 300\nat 6 capture a.png\nat 7 resize 50 20\n"
                        "at 9 capture b.png\nat 10 key escape\n");
    ASSERT_EQ(r.exitCode, 0) << r.dump();
    // Ending at the second resize keeps its rebuild out of the counts, and starting at the first
    // leaves out the switch into the window.
    auto afterResize = between(r, "input resize 400 300", "input resize 50 20");
    EXPECT_EQ(countIn(afterResize, "sound MIDASclose"), 1) << "the environment was rebuilt";
    EXPECT_EQ(countIn(afterResize, "sound MIDASplayModule"), 1) << "and the music restarted";
    auto a = e2e::loadPng((r.dir / "a.png").string()), b = e2e::loadPng((r.dir / "b.png").string());
    EXPECT_EQ(a.width, 400);
    EXPECT_EQ(a.height, 300);
    // 100 by 100 outer at the least: the client area is what the frame leaves.
    EXPECT_EQ(b.width, 100 - 16);
    EXPECT_EQ(b.height, 100 - 39);
}

TEST(Spine, MinimisedDrawsNothingAndRestoringAWindowRebuilds) {
    Trace r = runScenario("at 2 key alt+return\nat 5 minimise\nat 6 restore\nat 9 key escape\n");
    ASSERT_EQ(r.exitCode, 0) << r.dump();
    auto hidden = between(r, "input minimise", "input restore");
    EXPECT_EQ(countIn(hidden, "frame "), 0) << r.dump();
    // Stopping before escape keeps the shutdown's close of the sound library out, so the one
    // counted belongs to the restore.
    auto restored = between(r, "input restore", "input key escape");
    EXPECT_EQ(countIn(restored, "sound MIDASclose"), 1) << "restoring a window rebuilds";
    EXPECT_GE(countIn(restored, "frame "), 1);
}

// The counterpart of the test above: without the switch into a window, the same minimise and
// restore must keep the environment.
TEST(Spine, RestoringInFullScreenDoesNotRebuild) {
    Trace r = runScenario("at 5 minimise\nat 6 restore\nat 8 key escape\n");
    ASSERT_EQ(r.exitCode, 0) << r.dump();
    auto restored = between(r, "input restore", "input key escape");
    EXPECT_EQ(countIn(restored, "sound MIDASclose"), 0);
    EXPECT_GE(countIn(restored, "frame "), 1);
}

TEST(Spine, HardwareThatFailsFallsBackToSoftwareWithOneWarning) {
    Trace r = runScenario("fail hardware-init 0x82000004\nat 5 key escape\n", {{"QUILLBROOK_HARDWARE", "1"}});
    ASSERT_EQ(r.exitCode, 0) << r.dump();
    auto boxes = r.lines("msgbox");
    ASSERT_EQ(boxes.size(), 1u) << r.dump();
    // The trace writes a line break as a backslash and an n, hence the doubled backslashes. The
    // flags differ from the 0x10 of the boxes that end the program.
    EXPECT_EQ(boxes[0], "msgbox flags=0x30 " + Caption + " text=\"No 3D Device\\n\\nSwitching to software rasterizer.\"");
    // An input at 5 acts after five frames are drawn, so the count is exact.
    EXPECT_EQ(r.frames(), 5);
    // The retry starts the sound library again without closing it first.
    auto first = between(r, "sound MIDASinit", "frame 1");
    EXPECT_EQ(countIn(first, "sound MIDASclose"), 0);
    EXPECT_EQ(countIn(first, "sound MIDASstartup"), 1);
}

TEST(Spine, StartUpFailuresShowOneExitBoxAndEndWithoutAFrame) {
    const struct {
        const char* fault;
        const char* text;
    } cases[] = {
        {"enumeration", "Enumeration failed. Your system may be in an\\nunstable state and need to be rebooted"},
        {"init-ddraw", "No DirectDraw"},
        {"init-cooperative", "Could not set Cooperative Level"},
        {"init-displaymode", "Bad display mode"},
        {"init-primary", "No primary"},
        {"init-device", "No 3D Device"},
        {"init-viewport", "No Viewport"},
        {"init-backbuffer 0x8876017C", "There was insufficient video memory to use the\\nhardware device."},
        {"init-ddraw 0x80004005", "Generic initialization error.\\n\\nEnable debug output for detailed information."},
    };
    // The text depends on the error code as well as the failing step: init-ddraw alone gives "No
    // DirectDraw", with 0x80004005 the generic message.
    for (auto& c : cases) {
        Trace r = runScenario(std::string("fail ") + c.fault + "\n");
        // A failed start still exits with 0, so the box is what tells it from a normal run.
        EXPECT_EQ(r.exitCode, 0) << c.fault;
        auto boxes = r.lines("msgbox");
        // Guards the index below; a failure here leaves the whole test, and the remaining rows are
        // not run.
        ASSERT_EQ(boxes.size(), 1u) << c.fault << "\n" << r.dump();
        EXPECT_EQ(boxes[0], "msgbox flags=0x10 " + Caption + " text=\"" + c.text + "\\n\\nThis sample will now exit.\"")
            << c.fault;
        EXPECT_EQ(r.frames(), 0) << c.fault;
        EXPECT_EQ(r.count("live "), 0) << c.fault << "\n" << r.dump();
    }
}

// The switch at 3 needs a rebuild, which fails while releasing the old objects. The program ends
// there with three frames drawn and does not reach the escape at 20.
TEST(Spine, ARebuildThatCannotReleaseTheOldEnvironmentEndsTheProgram) {
    Trace r = runScenario("fail destroy-refcount\nat 3 key alt+return\nat 20 key escape\n");
    ASSERT_EQ(r.exitCode, 0) << r.dump();
    auto boxes = r.lines("msgbox");
    ASSERT_EQ(boxes.size(), 1u) << r.dump();
    EXPECT_EQ(boxes[0], "msgbox flags=0x10 " + Caption + " text=\"Nonzerorefcount\\n\\nThis sample will now exit.\"");
    EXPECT_EQ(r.frames(), 3);
}

TEST(Spine, MalformedScenarioStopsTheRunWithItsLineNumber) {
    Trace r = runScenario("dialog ok\n# fine so far\nat 3 jump\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.stderrText.find("scenario.txt:3:"), std::string::npos) << r.stderrText;
    EXPECT_EQ(r.frames(), 0);
}

// A window moved to the far corner of what a screen can hold and then resized keeps drawing.
TEST(Spine, AWindowAtTheFarCornerKeepsDrawing) {
    Options o;
    o.scenario = "at 0 key alt+return\nat 3 move 32767 32767\nat 5 resize 800 600\nat 8 move -32768 -32768\nat 12 close\n";
    const Trace r = e2e::run(o);
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    // The frame is subtracted from the position, 32767 - 8 = 32759 and 32767 - 31 = 32736, and
    // added to the size, 800 + 16 = 816 and 600 + 39 = 639.
    EXPECT_TRUE(r.has("window 32759 32736 816 639 topmost=0 visible=1 minimized=0")) << r.dump();
    // Here the frame is not subtracted: the position stays at -32768, the least 16-bit value,
    // instead of going to -32776.
    EXPECT_TRUE(r.has("window -32768 -32768 816 639 topmost=0 visible=1 minimized=0")) << r.dump();
    EXPECT_EQ(r.count("msgbox"), 0) << r.dump();
    EXPECT_GE(r.frames(), 12);
    EXPECT_EQ(r.trace.back(), "exit 0");
}

// A window too large for the software device's back buffer says that the back buffer could not be
// made: not video memory for a hardware device that is not in use, nor the program's own lack of memory.
TEST(Spine, AWindowTooLargeForTheSoftwareDeviceHasNoBackBuffer) {
    // The first size is very wide but has 9,600,000 pixels; the second has a shorter longest side
    // but 100,010,000 pixels.
    for (const char* size : {"20000 480", "10000 10001"}) {
        Options o;
        o.scenario = std::string("at 0 key alt+return\nat 3 resize ") + size + "\n";
        const Trace r = e2e::run(o);
        EXPECT_EQ(r.exitCode, 0) << r.dump();
        // Comparing whole lists also demands that there is exactly one box.
        EXPECT_EQ(r.lines("msgbox"),
                  std::vector<std::string>{"msgbox flags=0x10 " + Caption +
                                           " text=\"No backbuffer\\n\\nThis sample will now exit.\""})
            << size << "\n"
            << r.dump();
    }
}
