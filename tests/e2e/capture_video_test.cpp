// quillbrook-capture's videos decoded back: the frames asked for with the music in step, the same
// picture as the frames, a playable video after Ctrl+C, a full disk, and the preview.
#if defined(QUILLBROOK_CAPTURE_EXE) && defined(QUILL_HAVE_FFMPEG)
#include <csignal>
#include <cmath>

#include "tests/e2e/capture.h"
#include "tests/e2e/image.h"
#include "tests/e2e/video.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e::capture;

struct VideoCase {
    std::string name;
    std::vector<std::string> args;  // v.mp4 or v.webm is the video
    std::string file;
    std::string videoCodec, audioCodec;  // "" for no music
    int width, height;                   // as coded: the frame's size made even
    int frames;
    double seconds;
    std::string sizes;  // how the summary names the frame sizes
};

class CaptureVideo : public ::testing::TestWithParam<VideoCase> {};

TEST_P(CaptureVideo, DecodesToTheFramesAskedForWithMusicInStep) {
    const VideoCase& c = GetParam();
    const fs::path dir = e2e::freshDir("Capture.Video" + c.name);
    std::ofstream(dir / "resize.txt") << "at 3 resize 700 500\n";
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
        if (a.rfind("@", 0) == 0) a = (dir / a.substr(1)).string();
    const CaptureRun r = finish(launch(args, dir), dir, dir / "out");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_NE(r.stderrText.find("wrote " + c.file + ": " + std::to_string(c.frames) + " frames of " + c.sizes),
              std::string::npos) << r.stderrText;

    const e2e::Decoded d = e2e::decode(dir / c.file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.video.codec, c.videoCodec);
    EXPECT_EQ(std::make_pair(d.width, d.height), std::make_pair(c.width, c.height));
    EXPECT_EQ(d.frames, c.frames);
    EXPECT_EQ(d.video.packets, c.frames);
    // WebM's muxer shifts the picture by Opus's priming, written as 7 ms, so the music leads by up to
    // 7.5 ms there (far below what anyone hears); MP4 keeps both at 0.
    const double shift = c.audioCodec == "opus" ? 0.008 : 0.001;
    EXPECT_NEAR(d.video.start, 0, shift);
    EXPECT_NEAR(d.video.end - d.video.start, c.seconds, 0.001);
    EXPECT_EQ(d.audio.codec, c.audioCodec);
    if (!c.audioCodec.empty()) {
        EXPECT_NEAR(d.audio.start, d.video.start, shift);  // heard and seen from the same instant
        EXPECT_NEAR(d.audio.end, d.video.end, shift);
    }
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CaptureVideo,
    ::testing::Values(
        VideoCase{"Mp4", {"--frames", "50", "--video", "v.mp4"}, "v.mp4", "h264", "aac", 640, 480, 50, 2.0, "640x480"},
        VideoCase{"Webm", {"--frames", "30", "--fps", "50", "--video", "v.webm"}, "v.webm", "vp9", "opus", 640, 480, 30, 0.6,
                  "640x480"},
        // every second frame of 21: 11 frames at 12.5 fps, the last one cut short to end with the music
        VideoCase{"EverySecond", {"--frames", "21", "--every", "2", "--video", "v.mp4"}, "v.mp4", "h264", "aac", 640, 480,
                  11, 0.84, "640x480"},
        // a window's odd client size is padded; a resize part way is scaled back to the first size
        VideoCase{"WindowResized", {"--seconds", "0.4", "--windowed", "--no-audio", "--scenario", "@resize.txt", "--video", "v.mp4"},
                  "v.mp4", "h264", "", 624, 442, 10, 0.4, "624x441 (3 of 624x441, 7 of 700x500, scaled to the first) (0.40 s at 25 fps, H.264,"}),
    [](const ::testing::TestParamInfo<VideoCase>& info) { return info.param.name; });

TEST(CaptureVideo, FramesAndVideoTogetherShowTheSamePicture) {
    const fs::path dir = e2e::freshDir("Capture.VideoAndFrames");
    // Started just before the first burst, so that particles, text and music are all in the frames.
    const CaptureRun r = finish(launch({"--frames", "12", "--start-ms", "61400", "--out", "out", "--video", "v.mp4"}, dir),
                                dir, dir / "out");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    std::set<std::string> expected = frameNames(12);
    expected.insert("music.wav");
    EXPECT_EQ(r.files(), expected);
    const e2e::Decoded d = e2e::decode(dir / "v.mp4");
    ASSERT_EQ(d.frames, 12);
    const e2e::Image png = e2e::loadPng((r.out / "frame-000001.png").string());
    ASSERT_EQ(d.first.width, png.width);
    // Lossy, but close everywhere: colours not swapped, nothing shifted.
    long sum = 0, worst = 0;
    for (std::size_t i = 0; i < png.rgb.size(); ++i) {
        const long diff = std::labs(long(png.rgb[i]) - long(d.first.rgb[i]));
        sum += diff;
        worst = std::max(worst, diff);
    }
    EXPECT_LT(double(sum) / png.rgb.size(), 4.0) << "worst " << worst;
}

TEST(CaptureVideo, CtrlCFinishesAPlayableVideoOfWhatWasRecorded) {
    const fs::path dir = e2e::freshDir("Capture.VideoInterrupted");
    const pid_t pid = launch({"--frames", "100000", "--video", "v.mp4"}, dir);
    ASSERT_TRUE(waitFor([&] {
        const fs::path staging = stagingOf(dir, "v.mp4");
        std::error_code ec;
        return !staging.empty() && fs::file_size(staging / "music.wav", ec) > 44100 * 4 && !ec;
    }));
    kill(pid, SIGINT);
    const CaptureRun r = finish(pid, dir, dir / "out");
    EXPECT_EQ(r.exitCode, 130);
    ASSERT_EQ(r.messages().size(), 2u) << r.stderrText;
    int kept = 0;
    ASSERT_EQ(std::sscanf(r.messages()[0].c_str(), "quillbrook-capture: interrupted at frame %*d of 100000: kept the first %d",
                          &kept), 1) << r.stderrText;
    const e2e::Decoded d = e2e::decode(dir / "v.mp4");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.frames, kept);
    EXPECT_GE(kept, 25);
    EXPECT_NEAR(d.audio.end, d.video.end, 0.001);
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

TEST(CaptureVideo, AFullDiskMidVideoRemovesThePartAndKeepsTheOldFile) {
    const fs::path dir = e2e::freshDir("Capture.VideoFull");
    std::ofstream(dir / "v.mp4") << "old";
    // 200 KB: the first frames fit, the whole video does not.
    Limits full;
    full.fileSizeLimit = 200000;
    const CaptureRun r = finish(launch({"--frames", "250", "--no-audio", "--video", "v.mp4"}, dir, full), dir,
                                dir / "out");
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.messages().size(), 1u) << r.stderrText;
    EXPECT_NE(r.messages()[0].find("cannot write v.mp4: File too large; nothing was kept (v.mp4 is as before)"),
              std::string::npos) << r.stderrText;
    EXPECT_EQ(readAll(dir / "v.mp4"), "old");
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

TEST(CaptureVideo, ThePreviewIsASmallLoopingWebpOfTheFirstSixSeconds) {
    const fs::path dir = e2e::freshDir("Capture.Preview");
    const CaptureRun r = finish(launch({"--seconds", "8", "--preview", "p.webp"}, dir), dir, dir / "out");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.files(), std::set<std::string>{});  // a preview alone writes no frames
    const std::string b = readAll(dir / "p.webp");
    ASSERT_GT(b.size(), 30u);
    ASSERT_EQ(b.compare(0, 4, "RIFF"), 0);
    ASSERT_EQ(b.compare(8, 8, "WEBPVP8X"), 0);
    EXPECT_EQ(littleEndian(b, 4), b.size() - 8);
    EXPECT_NE(b[20] & 0x02, 0);                       // animated
    EXPECT_EQ(littleEndian(b, 24, 3) + 1, 320u);      // canvas width
    EXPECT_EQ(littleEndian(b, 27, 3) + 1, 240u);      // and height
    int frames = 0, loops = -1;
    std::uint32_t ms = 0;
    for (std::size_t at = 12; at + 8 <= b.size(); at += 8 + ((littleEndian(b, at + 4) + 1) & ~1u)) {
        if (b.compare(at, 4, "ANMF") == 0) ++frames, ms += littleEndian(b, at + 8 + 12, 3);
        if (b.compare(at, 4, "ANIM") == 0) loops = int(littleEndian(b, at + 12, 2));
    }
    EXPECT_EQ(ms, 6000u);  // 75 frames at 12.5 a second; the encoder merges frames that do not change
    EXPECT_GT(frames, 50);
    EXPECT_EQ(loops, 0);  // for ever
}

}  // namespace
#endif
