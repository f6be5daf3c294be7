// quillbrook-capture's recording place holds one whole recording whatever happens: a new one
// replacing the old, a folder of other files, a full disk or a file-size limit, a second capture and
// Ctrl+C, locks someone planted, other runs' files beside its own, and an intro that stops making
// frames. Every failed run says why and leaves the place as it was; a relative trace lands where
// the user ran the tool.
#if defined(QUILLBROOK_CAPTURE_EXE)
#include <sys/mount.h>

#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <map>

#include "tests/e2e/capture.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e::capture;
using e2e::contains;

// Runs the tool in `dir` to its end; a run that hangs is killed.
CaptureRun runIn(const fs::path& dir, std::vector<std::string> args, Limits limits = {}) {
    limits.killAfterSeconds = 300;
    return finish(launch(std::move(args), dir, limits), dir, dir / "out");
}

TEST(CapturePlace, ANewRecordingReplacesTheOldOneAsAWhole) {
    const fs::path dir = e2e::freshDir("Capture.Replace");
    const fs::path out = dir / "out";
    fs::create_directories(out);
    for (const char* stale : {"frame-000003.png", "frame-000009.png", "music.wav"}) std::ofstream(out / stale) << "old";
    const CaptureRun r = finish(launch({"--frames", "3", "--no-audio", "--out", "out"}, dir), dir, out);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.files(), frameNames(3));
    EXPECT_EQ(pngSize(out / "frame-000003.png"), std::make_pair(640, 480));
    EXPECT_EQ(fs::status(out).permissions() & fs::perms::others_read, fs::perms::others_read);
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

TEST(CapturePlace, AFolderHoldingMoreThanARecordingIsRefusedAndLeftAlone) {
    const fs::path dir = e2e::freshDir("Capture.Foreign");
    fs::create_directories(dir / "out");
    std::ofstream(dir / "out" / "notes.txt") << "mine";
    std::ofstream(dir / "out" / "frame-000001.png") << "old";
    const CaptureRun r = finish(launch({"--frames", "2", "--out", "out"}, dir), dir, dir / "out");
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.messages().size(), 1u) << r.stderrText;
    EXPECT_NE(r.messages()[0].find("holds more than a recording (notes.txt)"), std::string::npos) << r.stderrText;
    EXPECT_EQ(r.files(), (std::set<std::string>{"frame-000001.png", "notes.txt"}));
    EXPECT_EQ(readAll(dir / "out" / "frame-000001.png"), "old");
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// The folder's files: frame names, and for each its bytes.
std::map<std::string, std::string> contents(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) files[entry.path().filename().string()] = readAll(entry.path());
    return files;
}

TEST(CapturePlace, AFullDiskMidRunLeavesTheOldRecordingAsItWas) {
    // On a 3 MB file system three small frames fit; twelve large ones do not.
    const fs::path dir = e2e::freshDir("Capture.DiskFull");
    const fs::path disk = dir / "disk";
    fs::create_directories(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=3m") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    const CaptureRun first = finish(launch({"--frames", "3", "--out", "disk/o"}, dir), dir, disk / "o");
    ASSERT_EQ(first.exitCode, 0) << first.stderrText;
    const auto before = contents(disk / "o");
    ASSERT_EQ(before.size(), 4u);

    const CaptureRun second = finish(launch({"--frames", "12", "--size", "1024x768", "--out", "disk/o"}, dir), dir, disk / "o");
    EXPECT_EQ(second.exitCode, 1);
    ASSERT_FALSE(second.messages().empty()) << second.stderrText;
    const std::string said = second.messages().back();
    EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
    EXPECT_NE(said.find("nothing was kept (disk/o is as before)"), std::string::npos) << said;
    EXPECT_TRUE(contents(disk / "o") == before);
    EXPECT_EQ(leftovers(disk), std::vector<std::string>{});
}

TEST(CapturePlace, ASecondCaptureIntoTheSameFolderRefusesAndCtrlCKeepsTheFirstWhole) {
    const fs::path dir = e2e::freshDir("Capture.Twice");
    const pid_t first = launch({"--frames", "100000", "--out", "same"}, dir, {}, "first.txt");
    // Once the first has written frames, the second starts and Ctrl+C stops the first.
    ASSERT_TRUE(waitFor([&] {
        const fs::path staging = stagingOf(dir, "same");
        return !staging.empty() && fs::exists(staging / "frame-000020.png");
    }));
    const CaptureRun second = finish(launch({"--frames", "60", "--depth", "16", "--out", "same"}, dir, {}, "second.txt"),
                                     dir, dir / "same", "second.txt");
    kill(first, SIGINT);
    const CaptureRun r = finish(first, dir, dir / "same", "first.txt");

    EXPECT_EQ(second.exitCode, 1);
    ASSERT_EQ(second.messages().size(), 1u) << second.stderrText;
    EXPECT_NE(second.messages()[0].find("another quillbrook-capture (process " + std::to_string(first) +
                                        ") is recording into same"), std::string::npos) << second.stderrText;

    EXPECT_EQ(r.exitCode, 130);
    const std::vector<std::string> said = r.messages();
    ASSERT_EQ(said.size(), 2u) << r.stderrText;
    int kept = 0;
    ASSERT_EQ(std::sscanf(said[0].c_str(), "quillbrook-capture: interrupted at frame %*d of 100000: kept the first %d frames",
                          &kept), 1) << said[0];
    EXPECT_GE(kept, 20);
    std::set<std::string> expected = frameNames(kept);
    expected.insert("music.wav");
    EXPECT_EQ(r.files(), expected);
    for (const std::string& name : frameNames(kept)) EXPECT_EQ(pngSize(r.out / name), std::make_pair(640, 480)) << name;
    const std::string wav = readAll(r.out / "music.wav");
    EXPECT_EQ(std::uint64_t(littleEndian(wav, 40) / 4) * 25, 44100ull * kept);  // the music as long as the frames
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// A lock name that someone planted (a link to another file, a pipe) is never written through; the
// files of a run into another target whose name starts like this one's are left alone, and only a
// staging folder of a dead run into this very place is cleared.
TEST(CapturePlace, PlantedLocksAndOtherRunsFilesAreLeftAlone) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> plant;
    } planted[] = {
        {"a link", [](const fs::path& dir) { fs::create_symlink("victim.txt", dir / ".fr.lock"); }},
        {"a pipe", [](const fs::path& dir) { ASSERT_EQ(mkfifo((dir / ".fr.lock").c_str(), 0600), 0); }},
        {"a second name of another file",
         [](const fs::path& dir) { fs::create_hard_link(dir / "victim.txt", dir / ".fr.lock"); }},
    };
    for (const auto& p : planted) {
        const fs::path dir = dataFolder();
        std::ofstream(dir / "victim.txt") << "victim";
        p.plant(dir);
        const std::set<std::string> before = tree(dir);
        const CaptureRun t = runIn(dir, {"--frames", "2", "--no-audio", "--out", "fr"});
        EXPECT_EQ(t.exitCode, 1) << p.what << "\n" << t.stderrText;
        EXPECT_EQ(t.stderrText, "quillbrook-capture: .fr.lock beside fr is not a lock that quillbrook-capture "
                                "made; remove it or choose another place\n") << p.what;
        EXPECT_EQ(readAll(dir / "victim.txt"), "victim") << p.what;
        EXPECT_EQ(tree(dir), before) << p.what;
    }

    const fs::path dir = dataFolder();
    const std::set<std::string> others = {".fr.part-x.lock", ".fr.part-x.part-Ab12Cd/", ".fr.part-x.part-Ab12Cd/frame-000001.png"};
    std::ofstream(dir / ".fr.part-x.lock") << "12345\n";
    fs::create_directory(dir / ".fr.part-x.part-Ab12Cd");
    std::ofstream(dir / ".fr.part-x.part-Ab12Cd" / "frame-000001.png") << "png";
    fs::create_directory(dir / ".fr.part-Zz9Yy8");  // a run into fr that was killed
    const CaptureRun t = runIn(dir, {"--frames", "2", "--no-audio", "--out", "fr"});
    EXPECT_EQ(t.exitCode, 0) << t.stderrText;
    const std::set<std::string> after = tree(dir);
    for (const std::string& name : others) EXPECT_TRUE(after.count(name)) << name;
    EXPECT_FALSE(after.count(".fr.part-Zz9Yy8/"));
    EXPECT_TRUE(after.count("fr/frame-000002.png"));
    EXPECT_FALSE(after.count(".fr.lock"));
}

// An intro that stops making frames ends the capture like any failure: a line saying why, exit 3,
// no lock, no staging folder, no folder made for the target, the old recording as it was.
TEST(CapturePlace, AStalledCaptureLeavesThePlaceAsItWas) {
    const struct {
        const char* what;
        std::string scenario;
        std::vector<std::string> args;
        bool oldRecording;
    } cases[] = {
        {"frames, surfaces lost for ever", "at 10 lose-surfaces\nfail restore 0 0\n", {"--out", "fr"}, false},
        {"frames over an old recording", "at 10 lose-surfaces\nfail restore 0 0\n", {"--out", "fr"}, true},
        {"a video in folders of its own", "fail cooperative-level 0 0\n", {"--video", "a/b/v.mp4"}, false},
        {"a video and frames", "at 3 lose-surfaces\nfail restore 0 0\n", {"--video", "v.mp4", "--out", "fr"}, false},
    };
    for (const auto& c : cases) {
        const fs::path dir = dataFolder();
        std::ofstream(dir / "sc.txt") << c.scenario;
        if (c.oldRecording) {
            ASSERT_EQ(runIn(dir, {"--frames", "2", "--no-audio", "--out", "fr"}).exitCode, 0);
        }
        const std::string old = c.oldRecording ? readAll(dir / "fr" / "frame-000002.png") : "";
        const std::set<std::string> before = tree(dir);
        std::vector<std::string> args = {"--frames", "100", "--scenario", "sc.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CaptureRun t = runIn(dir, args);
        EXPECT_EQ(t.exitCode, 3) << c.what << "\n" << t.stderrText;
        EXPECT_TRUE(contains(t.stderrText, "quillbrook-capture: the intro stopped making frames; ")) << c.what << "\n"
                                                                                                      << t.stderrText;
        EXPECT_FALSE(contains(t.stderrText, "terminate")) << c.what;
        EXPECT_EQ(tree(dir), before) << c.what;
        if (c.oldRecording) {
            EXPECT_EQ(readAll(dir / "fr" / "frame-000002.png"), old) << c.what;
        }
    }
}

// A file-size limit is a full disk, at the first frames or mid-run: the tool is not killed by it,
// says in one line what happened and leaves nothing behind.
TEST(CapturePlace, AFileSizeLimitIsAFullDisk) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        long fileSizeLimit;
        std::string says;  // part of the one message, beyond what every case says
    } cases[] = {
        {"a video", {"--seconds", "30", "--video", "v.mp4"}, 2000000, "the recorded music is"},
        {"frames and music", {"--seconds", "30", "--every", "50", "--out", "fr"}, 2000000, "the recorded music is"},
        {"a frame already too long", {"--frames", "3", "--out", "fr"}, 4096, "cannot write frame-"},
    };
    for (const auto& c : cases) {
        const fs::path dir = dataFolder();
        const std::set<std::string> before = tree(dir);
        Limits limits;
        limits.fileSizeLimit = c.fileSizeLimit;
        const CaptureRun t = runIn(dir, c.args, limits);
        EXPECT_EQ(t.exitCode, 1) << c.what << "\n" << t.stderrText;
        ASSERT_EQ(t.messages().size(), 1u) << c.what << "\n" << t.stderrText;
        EXPECT_TRUE(contains(t.messages()[0], c.says)) << c.what << "\n" << t.stderrText;
        EXPECT_TRUE(contains(t.stderrText, "File too large")) << c.what << "\n" << t.stderrText;
        EXPECT_TRUE(contains(t.stderrText, "nothing was written\n")) << c.what << "\n" << t.stderrText;
        EXPECT_EQ(tree(dir), before) << c.what;
    }
}

// A relative trace names the folder the user ran the tool in, even where the tool runs the intro
// in its own folder for the data files.
TEST(CapturePlace, ARelativeTraceIsInTheUsersFolder) {
    const fs::path dir = e2e::freshDir("");  // no data files: the intro runs beside the program
    Limits limits;
    limits.env["QUILLBROOK_TRACE"] = "t.txt";
    const CaptureRun t = runIn(dir, {"--frames", "2", "--no-audio", "--out", "fr"}, limits);
    EXPECT_EQ(t.exitCode, 0) << t.stderrText;
    const std::string trace = readAll(dir / "t.txt");
    EXPECT_TRUE(contains(trace, "\nframe 2\n")) << trace;
    EXPECT_FALSE(fs::exists(fs::path(QUILLBROOK_CAPTURE_EXE).parent_path() / "t.txt"));
}

// A trace that cannot be written is said and fails the run as it fails the intro's (4); the
// recording itself is whole and kept.
TEST(CapturePlace, ATraceThatCannotBeWrittenFailsTheRunAndTheRecordingIsKept) {
    const fs::path dir = e2e::freshDir("");
    Limits limits;
    limits.env["QUILLBROOK_TRACE"] = "no-such-folder/t.txt";
    const CaptureRun t = runIn(dir, {"--frames", "2", "--no-audio", "--out", "fr"}, limits);
    EXPECT_EQ(t.exitCode, 4) << t.stderrText;
    EXPECT_TRUE(contains(t.stderrText, "cannot write the trace to")) << t.stderrText;
    ASSERT_FALSE(t.messages().empty());
    EXPECT_TRUE(contains(t.messages().back(), "could not be written")) << t.stderrText;
    CaptureRun recorded;
    recorded.out = dir / "fr";
    EXPECT_EQ(recorded.files(), frameNames(2));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

}  // namespace
#endif
