// Injected platform failures end to end: what the framework's initialisation can return, on the
// simulated hardware device (one warning, then software) and on the software device (one exit box);
// a frame whose render target or scene fails; lost surfaces and restores that fail; the cooperative
// level lost for a while; the sound library failing at a rebuild; data files that go, change and
// come back between rebuilds; failures for ever that no frame gets past, which end the run by themselves.
// After every run nothing that the kit counts is left alive.
#include "tests/e2e/harness.h"
#include "tests/e2e/image.h"

using Trace = e2e::Run;

namespace {

const std::string Caption = "caption=\"Direct3D Quillbrook Intro by Tamsel (DirectX 6 Required)\"";
const std::string StillReferenced =
    "debug \"DestroyObjects: the device or DirectDraw object is still referenced\\n\"";
const std::string TextNotice = "msgbox flags=0x10 " + Caption +
                               " text=\"The file Pelmora.dat not found !\\nSo you can't have Text !\"";
const std::string ModuleNotice = "msgbox flags=0x10 " + Caption +
                                 " text=\"The music file Brimvale2.mod was not found.\\nThe intro will play without "
                                 "music.\"";

std::string warningBox(const std::string& text) {
    return "msgbox flags=0x30 " + Caption + " text=\"" + text + "\\n\\nSwitching to software rasterizer.\"";
}
std::string exitBox(const std::string& text) {
    return "msgbox flags=0x10 " + Caption + " text=\"" + text + "\\n\\nThis sample will now exit.\"";
}

Trace runScenario(const std::string& scenario, bool hardware = false) {
    e2e::Options o;
    o.scenario = scenario;
    if (hardware) o.env["QUILLBROOK_HARDWARE"] = "1";
    return e2e::run(o);
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Trace lines from the n-th line starting with `marker` (0: the first) up to the next such line.
std::vector<std::string> segment(const Trace& r, const std::string& marker, int n) {
    int at = -1;
    for (int i = 0; i <= n; ++i) {
        at = r.find(marker, at + 1);
        if (at < 0) return {};
    }
    int end = r.find(marker, at + 1);
    return std::vector<std::string>(r.trace.begin() + at, end < 0 ? r.trace.end() : r.trace.begin() + end);
}

int countIn(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (auto& l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// Every run ends the same way: exit code 0, and nothing the kit counts still alive.
void expectCleanEnd(const Trace& r, const std::string& what) {
    EXPECT_EQ(r.exitCode, 0) << what << "\n" << r.dump();
    ASSERT_FALSE(r.trace.empty()) << what;
    EXPECT_EQ(r.trace.back(), "exit 0") << what << "\n" << r.dump();
    EXPECT_EQ(r.count("live "), 0) << what << ": objects left alive\n" << r.dump();
}

e2e::Image png(const Trace& r, const char* name) { return e2e::loadPng((r.dir / name).string()); }

}  // namespace

// Every failure is taken once, at the first initialisation on the hardware device, except the
// clipper's, which exists only in a window and so fails at the rebuild into one.
TEST(Faults, InitialiseFailuresOnTheHardwareDeviceFallBackToSoftware) {
    const struct {
        const char* fault;
        std::string text;
    } cases[] = {
        {"init-ddraw", "No DirectDraw"},
        {"init-cooperative", "Could not set Cooperative Level"},
        {"init-displaymode", "Bad display mode"},
        {"init-primary", "No primary"},
        {"init-backbuffer", "No backbuffer"},
        {"init-backbuffer 0x8876017C", "There was insufficient video memory to use the\\nhardware device."},
        {"init-d3d", "No Direct3D"},
        {"init-device", "No 3D Device"},
        {"init-viewport", "No Viewport"},
        {"init-device 0x80004005", "Generic initialization error.\\n\\nEnable debug output for detailed information."},
        {"init-clipper", "No Clipper"},
        {"hardware-scene", "Generic application error.\\n\\nEnable debug output for detailed information."},
    };
    for (auto& c : cases) {
        Trace r = runScenario(std::string("fail ") + c.fault + "\nat 3 key alt+return\nat 6 key escape\n", true);
        expectCleanEnd(r, c.fault);
        auto boxes = r.lines("msgbox");
        ASSERT_EQ(boxes.size(), 1u) << c.fault << "\n" << r.dump();
        EXPECT_EQ(boxes[0], warningBox(c.text)) << c.fault;
        EXPECT_EQ(r.frames(), 6) << c.fault << ": the intro goes on in software";
        EXPECT_EQ(r.count(StillReferenced), 0) << c.fault;
        // The retry plays the music as every start does.
        EXPECT_GT(r.find("sound MIDASplayModule", r.find("msgbox")), 0) << c.fault;
    }
}

TEST(Faults, InitialiseFailuresOnTheSoftwareDeviceEndTheProgram) {
    const struct {
        const char* scenario;
        bool hardware;
        std::string text;
        int frames;
        int boxes;
    } cases[] = {
        {"fail init-d3d\n", false, "No Direct3D", 0, 1},
        {"fail init-backbuffer\n", false, "No backbuffer", 0, 1},
        // A back buffer without memory is still a missing back buffer, not the program's own lack of it.
        {"fail init-backbuffer 0x8007000E\n", false, "No backbuffer", 0, 1},
        {"fail scene-material\n", false, "Generic application error.\\n\\nEnable debug output for detailed information.", 0, 1},
        // In a rebuild: the window is destroyed after the box.
        {"fail init-clipper\nat 3 key alt+return\n", false, "No Clipper", 3, 1},
        // Hardware fails, and then software fails too: a warning, then the exit.
        {"fail init-device 0 2\n", true, "No 3D Device", 0, 2},
        {"fail init-clipper 0 2\nat 3 key alt+return\n", true, "No Clipper", 3, 2},
    };
    for (auto& c : cases) {
        Trace r = runScenario(std::string(c.scenario) + "at 20 key escape\n", c.hardware);
        expectCleanEnd(r, c.scenario);
        auto boxes = r.lines("msgbox");
        ASSERT_EQ(static_cast<int>(boxes.size()), c.boxes) << c.scenario << "\n" << r.dump();
        if (c.boxes == 2) {
            EXPECT_EQ(boxes[0], warningBox(c.text)) << c.scenario;
        }
        EXPECT_EQ(boxes.back(), exitBox(c.text)) << c.scenario;
        EXPECT_EQ(r.frames(), c.frames) << c.scenario;
        // The music that the failed start began is stopped.
        auto sound = r.lines("sound ");
        ASSERT_FALSE(sound.empty()) << c.scenario;
        EXPECT_EQ(sound.back(), "sound MIDASclose -> 1") << c.scenario;
    }
}

TEST(Faults, ARebuildThatLeavesReferencesEndsWithNothingAliveAndAFinalStopThatSeesNone) {
    Trace r = runScenario("fail destroy-refcount\nat 3 key alt+return\nat 20 key escape\n");
    expectCleanEnd(r, "destroy-refcount");
    EXPECT_EQ(r.lines("msgbox"), std::vector<std::string>{exitBox("Nonzerorefcount")});
    // Reported once, by the rebuild; the final stop releases everything.
    EXPECT_EQ(r.count(StillReferenced), 1) << r.dump();
    EXPECT_LT(r.find(StillReferenced), r.find("msgbox"));
}

TEST(Faults, ARenderTargetThatCannotBeHadEndsTheProgramWithTheRenderError) {
    Trace r = runScenario("fail render-target\nat 20 key escape\n");
    expectCleanEnd(r, "render-target");
    auto boxes = r.lines("msgbox");
    ASSERT_EQ(boxes.size(), 1u) << r.dump();
    EXPECT_EQ(boxes[0], "msgbox flags=0x10 " + Caption +
                            " text=\"An error occurred during rendering.\\n\\nThis sample will now exit\"");
    EXPECT_EQ(r.frames(), 0) << "the failed frame is not presented";
    EXPECT_GT(r.find("sound MIDASclose", r.find("msgbox")), 0) << "the window went, and the environment with it";
}

// The first burst opens at frame 100 (10 ms a frame from 60 s): frames 120 and 150 show it flying.
TEST(Faults, ASceneThatCannotOpenLeavesOnlyTheFireworkOut) {
    const std::string shots = "clock 60000 10\nat 120 capture a.png\nat 150 capture b.png\nat 151 key escape\n";
    Trace normal = runScenario(shots);
    Trace never = runScenario("fail begin-scene 0 0\n" + shots);
    Trace early = runScenario("fail begin-scene 0 100\n" + shots);
    for (const Trace* r : {&normal, &never, &early}) {
        expectCleanEnd(*r, "begin-scene");
        EXPECT_EQ(r->count("msgbox"), 0) << r->dump();
        EXPECT_EQ(r->frames(), 151);
    }
    auto na = png(normal, "a.png"), nb = png(normal, "b.png"), va = png(never, "a.png"), vb = png(never, "b.png"),
         ea = png(early, "a.png");
    ASSERT_TRUE(na.ok() && nb.ok() && va.ok() && vb.ok() && ea.ok());
    auto left = [](const e2e::Image& x, const e2e::Image& y) { return e2e::differingPixels(x, y, 0, 0, 330, 480); };
    EXPECT_GT(left(na, nb), 100) << "the burst moves";
    EXPECT_EQ(left(va, vb), 0) << "no scene opens: no burst is drawn";
    EXPECT_GT(left(na, va), 100);
    EXPECT_GT(e2e::differingPixels(va, vb, 330, 0, 640, 480), 0) << "the text window still moves";
    // The burst went on moving while it was not drawn: once scenes open again it is where it would be.
    EXPECT_EQ(e2e::differingPixels(na, ea, 0, 0, na.width, na.height), 0);
}

TEST(Faults, SurfacesLostAtEveryPresentAreRestoredEachTime) {
    const std::string shots = "at 10 capture a.png\nat 11 key escape\n";
    Trace normal = runScenario(shots);
    Trace lost = runScenario("fail present-lost 0 5\n" + shots);
    expectCleanEnd(normal, "normal");
    expectCleanEnd(lost, "present-lost");
    EXPECT_EQ(lost.count("msgbox"), 0);
    EXPECT_EQ(lost.frames(), 11) << "the lost frames are not presented, the next ones are";
    EXPECT_EQ(lost.count("sound MIDASclose"), 1) << "no rebuild";
    auto a = png(normal, "a.png"), b = png(lost, "a.png");
    ASSERT_TRUE(a.ok() && b.ok());
    // The picture is back; the text window has moved on by the five frames that were lost.
    EXPECT_EQ(e2e::differingPixels(a, b, 0, 0, 330, a.height), 0);
}

TEST(Faults, ACanvasThatCannotBeRestoredStaysMissingUntilALaterRecovery) {
    const std::string shots =
        "at 3 lose-surfaces\nat 6 capture a.png\nat 10 lose-surfaces\nat 13 capture b.png\nat 14 key escape\n";
    Trace normal = runScenario(shots);
    Trace failing = runScenario("fail restore-offscreen\n" + shots);
    expectCleanEnd(normal, "normal");
    expectCleanEnd(failing, "restore-offscreen");
    EXPECT_EQ(failing.count("msgbox"), 0);
    EXPECT_EQ(failing.frames(), 14);
    auto na = png(normal, "a.png"), nb = png(normal, "b.png"), fa = png(failing, "a.png"), fb = png(failing, "b.png");
    ASSERT_TRUE(na.ok() && nb.ok() && fa.ok() && fb.ok());
    const long all = static_cast<long>(na.width) * na.height;
    EXPECT_GT(e2e::differingPixels(na, fa, 0, 0, na.width, na.height), all / 2) << "no background, no text";
    EXPECT_EQ(e2e::differingPixels(nb, fb, 0, 0, nb.width, nb.height), 0) << "the next loss restored it all";
}

TEST(Faults, RestoresThatFailAtFirstAreTriedAgainAtTheNextFrame) {
    // Three failures: the front buffer, its back buffer and the canvas all stay lost once.
    const std::string shots = "at 3 lose-surfaces\nat 6 capture a.png\nat 7 key escape\n";
    Trace normal = runScenario(shots);
    Trace failing = runScenario("fail restore 0 3\n" + shots);
    expectCleanEnd(failing, "restore");
    EXPECT_EQ(failing.count("msgbox"), 0);
    auto a = png(normal, "a.png"), b = png(failing, "a.png");
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(e2e::differingPixels(a, b, 0, 0, 330, a.height), 0);
}

TEST(Faults, ACooperativeLevelLostForAWhileSkipsFramesWithoutChangingAnything) {
    const std::string shots = "at 20 capture a.png\nat 21 key escape\n";
    Trace normal = runScenario(shots);
    Trace lost = runScenario("fail cooperative-level 0 300\n" + shots);
    expectCleanEnd(lost, "cooperative-level");
    EXPECT_EQ(lost.count("msgbox"), 0);
    EXPECT_EQ(lost.count("sound MIDASclose"), 1) << "no rebuild";
    auto a = png(normal, "a.png"), b = png(lost, "a.png");
    ASSERT_TRUE(a.ok() && b.ok());
    // Skipped frames move neither the burst nor the text window.
    EXPECT_EQ(e2e::differingPixels(a, b, 0, 0, a.width, a.height), 0);
}

TEST(Faults, TheSoundLibraryFailingInitAtARebuildEndsTheProgram) {
    e2e::Options o;
    o.withModule = false;
    o.files["later.mod"] = bytesOf(QUILL_DATA_DIR "/Brimvale2.mod");
    o.scenario = "fail sound-init\nat 3 rename later.mod Brimvale2.mod\nat 3 key alt+return\nat 50 key escape\n";
    Trace r = e2e::run(o);
    expectCleanEnd(r, "sound-init");
    auto boxes = r.lines("msgbox");
    ASSERT_EQ(boxes.size(), 2u) << r.dump();
    EXPECT_EQ(boxes[0], ModuleNotice);
    EXPECT_EQ(boxes[1], "msgbox flags=0x10 " + Caption + " text=\"Sound device could not be initialised\"");
    EXPECT_EQ(r.count("sound MIDASplayModule"), 0);
    EXPECT_LE(r.frames(), 4) << "the quit request ends the loop at its next turn";
}

TEST(Faults, AModuleThatFailsToLoadIsPlayedFromTheNextRebuild) {
    Trace r = runScenario("fail sound-load\nat 3 key alt+return\nat 6 key escape\n");
    expectCleanEnd(r, "sound-load");
    EXPECT_EQ(r.count("msgbox"), 0) << "a module that does not load costs only the music";
    auto first = segment(r, "sound MIDASstartup", 0), second = segment(r, "sound MIDASstartup", 1);
    EXPECT_EQ(countIn(first, "sound MIDASloadModule \"Brimvale2.mod\" -> 0"), 1) << r.dump();
    EXPECT_EQ(countIn(first, "sound MIDASplayModule"), 0);
    EXPECT_EQ(countIn(second, "sound MIDASplayModule 1 1 -> 1"), 1) << r.dump();
    EXPECT_EQ(r.frames(), 6);
}

// Four rebuilds (into a window and back, twice): the files go, come back changed, and come back
// as they were. A run with the same rebuilds and untouched files is the reference for the text.
TEST(Faults, DataFilesThatGoChangeAndComeBackBetweenRebuilds) {
    const std::string rebuilds = "at 3 key alt+return\nat 6 key alt+return\nat 9 key alt+return\n"
                                 "at 12 key alt+return\nat 5 capture gone.png\nat 8 capture changed.png\n"
                                 "at 14 capture back.png\nat 15 key escape\n";
    e2e::Options o;
    o.files["changed.dat"] = std::string(704, 'X');
    o.files["changed.mod"] = "not a module at all";
    o.scenario = "at 3 rename Pelmora.dat kept.dat\nat 3 rename Brimvale2.mod kept.mod\n"
                 "at 6 rename changed.dat Pelmora.dat\nat 6 rename changed.mod Brimvale2.mod\n"
                 "at 12 rename kept.dat Pelmora.dat\nat 12 rename kept.mod Brimvale2.mod\n" +
                 rebuilds;
    Trace r = e2e::run(o);
    e2e::Options plain;
    plain.scenario = rebuilds;
    Trace reference = e2e::run(plain);
    expectCleanEnd(r, "files");
    expectCleanEnd(reference, "reference");

    const std::string rebuild = "input key alt+return";
    auto gone = segment(r, rebuild, 0), changed = segment(r, rebuild, 1), same = segment(r, rebuild, 2),
         back = segment(r, rebuild, 3);
    // Gone: both notices, and no sound library at all.
    EXPECT_EQ(countIn(gone, TextNotice), 1) << r.dump();
    EXPECT_EQ(countIn(gone, ModuleNotice), 1);
    EXPECT_EQ(countIn(gone, "sound MIDASstartup"), 0);
    // Changed: no notice; the module is there but is not music.
    EXPECT_EQ(countIn(changed, "msgbox"), 0);
    EXPECT_EQ(countIn(changed, "sound MIDASloadModule \"Brimvale2.mod\" -> 0"), 1) << r.dump();
    EXPECT_EQ(countIn(changed, "sound MIDASplayModule"), 0);
    EXPECT_EQ(countIn(same, "sound MIDASloadModule \"Brimvale2.mod\" -> 0"), 1);
    // Back as they were: the music plays again.
    EXPECT_EQ(countIn(back, "msgbox"), 0);
    EXPECT_EQ(countIn(back, "sound MIDASplayModule 1 1 -> 1"), 1) << r.dump();

    // The text window (right of x = 330): a missing file keeps the pages in memory, a changed one
    // shows its own, and the file as it was shows the pages of the start again.
    auto text = [&](const char* name) {
        auto a = png(r, name), b = png(reference, name);
        EXPECT_TRUE(a.ok() && b.ok()) << name;
        return a.ok() && b.ok() ? e2e::differingPixels(a, b, 330, 0, a.width, a.height) : -1;
    };
    EXPECT_EQ(text("gone.png"), 0);
    EXPECT_GT(text("changed.png"), 100);
    EXPECT_EQ(text("back.png"), 0);
}

// Rebuilds, device and mode changes, the popup menu and lost surfaces, on the hardware device: at
// the end the kit's debug output lists every kind of object it counts, each with none left.
TEST(Faults, ALongRunOfChangesLeavesNoObjectOfAnyKindAlive) {
    e2e::Options o;
    o.env["QUILLBROOK_HARDWARE"] = "1";
    o.env["QUILLBROOK_DEBUG"] = "1";
    o.scenario = "dialog ok\ndialog choose software 800x600x32 fullscreen\ndialog choose hardware 640x480x16 windowed\n"
                 "menu none\n"
                 "at 3 key f2\nat 6 lose-surfaces\nat 8 key alt+return\nat 10 rclick 20 20\nat 12 resize 500 400\n"
                 "at 14 lose-surfaces\nat 16 key f2\nat 19 key return\nat 21 key alt+return\nat 24 key escape\n";
    Trace r = e2e::run(o);
    expectCleanEnd(r, "changes");
    EXPECT_EQ(r.count("msgbox"), 0) << r.dump();
    EXPECT_TRUE(r.has("fullscreen on 800 600")) << r.dump();
    EXPECT_TRUE(r.has("popup -> 0")) << r.dump();
    EXPECT_EQ(r.count(StillReferenced), 0);
    for (const char* kind : {"ddraw", "surface", "clipper", "d3d", "device", "viewport", "material", "texture",
                             "bitmap", "dc", "menu", "audio", "module"})
        EXPECT_NE(r.stderrText.find(std::string("live ") + kind + " 0\n"), std::string::npos)
            << kind << " is counted and none is left\n" << r.stderrText;
}

// A failure injected for ever whose frame never gets out: the frame limit never comes, so the turns
// of the message loop end the run, with a line that says so and a non-zero exit.
TEST(Faults, RunsThatMakeNoFramesEndByThemselves) {
    const char* scenarios[] = {
        "fail present-lost 0 0\n",
        "fail cooperative-level 0 0\n",
        "fail restore 0 0\nat 3 lose-surfaces\n",
    };
    for (const char* scenario : scenarios) {
        e2e::Options o;
        o.scenario = scenario;
        o.maxFrames = 50;
        o.killAfterSeconds = 300;
        const e2e::Run r = e2e::run(o);
        EXPECT_EQ(r.exitCode, 3) << scenario << r.dump();
        ASSERT_FALSE(r.trace.empty()) << scenario;
        EXPECT_EQ(r.trace.back(), "stopped: 1000 turns of the message loop without a frame") << scenario;
        EXPECT_LT(r.frames(), 50) << scenario;
        EXPECT_TRUE(e2e::contains(r.stderrText, "turns of the message loop without a frame after frame ")) << r.stderrText;
    }
}
