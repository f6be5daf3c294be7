// The music's life as the sound library's calls show it: every scene start, rebuild and stop, a
// missing or broken module, and a failing library.
#include "tests/e2e/harness.h"

using Trace = e2e::Run;

namespace {

// Reduces the trace to the bare names of the library calls, in order. Six characters drop the
// "sound " prefix and the next space ends the name, so "sound MIDASplayModule 1 1 -> 1" becomes
// "MIDASplayModule". Without a further space, find gives npos and substr keeps the whole rest.
std::vector<std::string> soundCalls(const Trace& r) {
    std::vector<std::string> out;
    for (auto& l : r.trace) {
        if (l.rfind("sound ", 0) != 0) continue;
        std::string call = l.substr(6);
        out.push_back(call.substr(0, call.find(' ')));
    }
    return out;
}

// Compared as whole sequences together with stop, so an extra, lost or reordered call fails a
// test, not just a missing one.
const std::vector<std::string> start = {"MIDASstartup", "MIDASinit", "MIDASstartBackgroundPlay", "MIDASloadModule",
                                        "MIDASplayModule"};
const std::vector<std::string> stop = {"MIDASstopBackgroundPlay", "MIDASclose"};

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

using e2e::ModuleNotice;

}  // namespace

// Alt+return at 3 and the resize at 6 each rebuild the scene, and escape at 9 ends the run: three
// scenes, hence three start and stop pairs.
TEST(Music, PlaysFromEachSceneStartAndStopsAtEachRebuildAndAtTheEnd) {
    e2e::Options o;
    o.scenario = "at 3 key alt+return\nat 6 resize 500 400\nat 9 key escape\n";
    Trace r = e2e::run(o);
    ASSERT_EQ(r.exitCode, 0) << r.dump();
    EXPECT_EQ(soundCalls(r), join({start, stop, start, stop, start, stop})) << r.dump();
    // The module is played only once the scene is set up, after the device dialog.
    EXPECT_LT(r.find("dialog "), r.find("sound MIDASstartBackgroundPlay"));
    EXPECT_TRUE(r.has("sound MIDASplayModule 1 1 -> 1"));
}

// The first start and the rebuild at 3 each give a notice, so two boxes. The call list must be
// wholly empty: with nothing started, no stop or close may appear either.
TEST(Music, MissingModuleIsReportedAtEveryStartAndTheLibraryNeverStarts) {
    e2e::Options o;
    o.withModule = false;
    o.scenario = "at 3 key alt+return\nat 6 key escape\n";
    Trace r = e2e::run(o);
    ASSERT_EQ(r.exitCode, 0) << r.dump();
    EXPECT_TRUE(soundCalls(r).empty()) << r.dump();
    auto boxes = r.lines("msgbox");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], ModuleNotice);
    EXPECT_EQ(r.frames(), 6) << "the intro runs silently";
}

TEST(Music, ModuleComingBackIsPlayedFromTheNextRebuild) {
    e2e::Options o;
    o.withModule = false;
    std::ifstream in(QUILL_DATA_DIR "/Brimvale2.mod", std::ios::binary);
    o.files["later.mod"] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The rename stands before the key at the same frame, so the file is in place when the rebuild
    // looks for it. The one box comes from the first start, and that silent scene adds no calls,
    // which leaves a single start and stop pair.
    o.scenario = "at 3 rename later.mod Brimvale2.mod\nat 3 key alt+return\nat 6 key escape\n";
    Trace r = e2e::run(o);
    ASSERT_EQ(r.exitCode, 0) << r.dump();
    EXPECT_EQ(r.count("msgbox"), 1);
    EXPECT_EQ(soundCalls(r), join({start, stop})) << r.dump();
    EXPECT_GT(r.find("sound MIDASstartup"), r.find("rename later.mod"));
}

// These files exist, so the notice for a missing one must not appear. The load returns 0 instead,
// play is never called on that result, and the intro still draws its 3 frames.
TEST(Music, BrokenModulesLoadAsNothingWithoutANotice) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"empty", ""}, {"text", "this is not music\n"}, {"truncated", std::string(1084, '\0') + "M.K."}};
    for (auto& c : cases) {
        e2e::Options o;
        o.withModule = false;
        o.files["Brimvale2.mod"] = c.bytes;
        o.scenario = "at 3 key escape\n";
        Trace r = e2e::run(o);
        EXPECT_EQ(r.exitCode, 0) << c.name;
        EXPECT_EQ(r.count("msgbox"), 0) << c.name << "\n" << r.dump();
        EXPECT_TRUE(r.has("sound MIDASloadModule \"Brimvale2.mod\" -> 0")) << c.name;
        EXPECT_EQ(r.count("sound MIDASplayModule"), 0) << c.name;
        EXPECT_EQ(r.frames(), 3) << c.name;
    }
}

TEST(Music, LibraryFailureAtTheFirstStartShowsItsTextAndEndsBeforeAnyFrame) {
    for (const char* fault : {"sound-startup", "sound-init"}) {
        e2e::Options o;
        o.scenario = std::string("fail ") + fault + "\n";
        Trace r = e2e::run(o);
        EXPECT_EQ(r.exitCode, 0) << fault;
        auto boxes = r.lines("msgbox");
        ASSERT_EQ(boxes.size(), 1u) << fault << "\n" << r.dump();
        // Only the beginning is compared, up to the opening quote of the text, so the wording of
        // the library's error is left free.
        EXPECT_EQ(boxes[0].rfind("msgbox flags=0x10 " + e2e::Caption + " text=\"", 0), 0u);
        EXPECT_EQ(r.frames(), 0) << fault;
        // The library is closed after the box, and the start-up still completes (the dialog shows).
        EXPECT_GT(r.find("sound MIDASclose"), r.find("msgbox"));
        EXPECT_EQ(r.count("dialog \"Select New Direct3D Driver\" open"), 1) << fault;
        EXPECT_EQ(r.trace.back(), "exit 0");
    }
}

TEST(Music, LibraryFailureAtARebuildEndsTheProgramAfterTheRebuild) {
    e2e::Options o;
    o.withModule = false;
    std::ifstream in(QUILL_DATA_DIR "/Brimvale2.mod", std::ios::binary);
    o.files["later.mod"] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With no module at first, the library is not called and the injected startup failure stays
    // unused until the rebuild at 3 finds the renamed file. Escape at 50 is only a fallback: the
    // expected 3 frames show that the failure itself ended the run.
    o.scenario = "fail sound-startup\nat 3 rename later.mod Brimvale2.mod\nat 3 key alt+return\nat 50 key escape\n";
    Trace r = e2e::run(o);
    ASSERT_EQ(r.exitCode, 0) << r.dump();
    EXPECT_EQ(r.count("msgbox"), 2) << r.dump();  // the missing module at the start, then the library
    EXPECT_EQ(r.frames(), 3) << "no frame after the failed rebuild";
    EXPECT_EQ(r.trace.back(), "exit 0");
}
