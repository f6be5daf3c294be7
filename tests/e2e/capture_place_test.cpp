// quillbrook-capture's recording place holds one whole recording whatever happens: a new one
// replacing the old, a folder of other files, a full disk, a second capture and Ctrl+C.
#if defined(QUILLBROOK_CAPTURE_EXE)
#include <sys/mount.h>

#include <csignal>
#include <map>

#include "tests/e2e/capture.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e::capture;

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

}  // namespace
#endif
