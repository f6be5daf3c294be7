// quillbrook-capture's frames and music: the files asked for, each frame's size, the music as long as
// the frames, and the same bytes on every run.
#if defined(QUILLBROOK_CAPTURE_EXE)
#include "tests/e2e/capture.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e::capture;

struct RecordingCase {
    std::string name;
    std::vector<std::string> args;
    int files;          // frame files expected
    int width, height;  // of every frame
    int frames, fps;    // what the music must last: frames / fps
    bool music;
};

class CaptureRecording : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(CaptureRecording, HoldsTheFramesAskedForAndMusicAsLongAsThey) {
    const RecordingCase& c = GetParam();
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--out", "out"});
    const CaptureRun r = capture(args, "Capture." + c.name);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    ASSERT_EQ(r.messages().size(), 1u) << r.stderrText;  // the summary alone
    EXPECT_NE(r.messages()[0].find("wrote " + std::to_string(c.files) + " frames"), std::string::npos) << r.stderrText;

    std::set<std::string> expected = frameNames(c.files);
    if (c.music) expected.insert("music.wav");
    EXPECT_EQ(r.files(), expected);
    for (const std::string& name : frameNames(c.files))
        EXPECT_EQ(pngSize(r.out / name), std::make_pair(c.width, c.height)) << name;

    if (!c.music) return;
    const std::string wav = readAll(r.out / "music.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(littleEndian(wav, 22, 2), 2u);   // stereo
    EXPECT_EQ(littleEndian(wav, 34, 2), 16u);  // 16-bit
    const std::uint32_t rate = littleEndian(wav, 24);
    const std::uint32_t dataBytes = littleEndian(wav, 40);
    EXPECT_EQ(wav.size(), 44u + dataBytes);
    EXPECT_EQ(littleEndian(wav, 4), 36u + dataBytes);
    // Sample frames in the file against the frames' length: equal, whole samples apart.
    EXPECT_EQ(std::uint64_t(dataBytes / 4) * c.fps, std::uint64_t(rate) * c.frames);
}

INSTANTIATE_TEST_SUITE_P(
    Options, CaptureRecording,
    ::testing::Values(
        RecordingCase{"Defaults", {"--frames", "5"}, 5, 640, 480, 5, 25, true},
        // every third of seven frames: 1, 4, 7; a 16-bit mode
        RecordingCase{"EveryThirdAt800x600x16", {"--frames", "7", "--fps", "50", "--size", "800x600", "--depth", "16",
                                                 "--every", "3"}, 3, 800, 600, 7, 50, true},
        RecordingCase{"Large", {"--frames", "2", "--fps", "10", "--size", "1024x768"}, 2, 1024, 768, 2, 10, true},
        // a 640 by 480 window, less its frame
        RecordingCase{"WindowedWithoutMusic", {"--frames", "4", "--windowed", "--no-audio"}, 4, 624, 441, 4, 25, false}),
    [](const ::testing::TestParamInfo<RecordingCase>& info) { return info.param.name; });

TEST(Capture, TwoRunsWithTheSameOptionsGiveTheSameBytes) {
    // Started just before the first burst, so that particles, text and music are all in the frames.
    const std::vector<std::string> args = {"--frames", "8", "--start-ms", "61400", "--out", "out"};
    const CaptureRun a = capture(args, "Capture.SameBytesA");
    const CaptureRun b = capture(args, "Capture.SameBytesB");
    ASSERT_EQ(a.exitCode, 0) << a.stderrText;
    ASSERT_EQ(b.exitCode, 0) << b.stderrText;
    ASSERT_EQ(a.files(), b.files());
    ASSERT_EQ(a.files().size(), 9u);
    for (const std::string& name : a.files())
        EXPECT_TRUE(readAll(a.out / name) == readAll(b.out / name)) << name << " differs";
}

}  // namespace
#endif
