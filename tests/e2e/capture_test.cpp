// quillbrook-capture end to end: the files it leaves (frame count, PNG size, the music's length in
// step with the frames), the videos decoded back, the same bytes on every run, a recording place
// that holds one whole recording whatever happens (a full disk, Ctrl+C, a second capture), and bad
// input that leaves nothing behind.
#ifdef QUILLBROOK_CAPTURE_EXE
#include <sys/mount.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <map>
#include <set>
#include <thread>

#include "tests/e2e/harness.h"
#include "tests/e2e/image.h"
#ifdef QUILL_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#endif

namespace {

namespace fs = std::filesystem;

struct CaptureRun {
    int exitCode = -1;
    std::string stderrText;
    fs::path out;  // the output folder the run was given

    // Lines of standard error that the tool wrote itself (progress lines aside).
    std::vector<std::string> messages() const {
        std::vector<std::string> lines;
        std::istringstream in(stderrText);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("quillbrook-capture:", 0) == 0) lines.push_back(line);
        return lines;
    }
    std::set<std::string> files() const {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(out, ec)) names.insert(entry.path().filename().string());
        return names;
    }
};

struct Limits {
    long fileSizeLimit = 0;  // bytes; 0: none. Writes beyond it fail as on a full disk.
    std::string path;        // PATH for the tool; "": inherited
};

// Starts the tool in `dir`, its standard error into `stderrName` there.
pid_t launch(std::vector<std::string> args, const fs::path& dir, const Limits& limits = {},
             const std::string& stderrName = "stderr.txt") {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        for (const char* name : {"QUILLBROOK_TRACE", "QUILLBROOK_SCENARIO", "QUILLBROOK_WAV",
                                 "QUILLBROOK_MAX_FRAMES", "QUILLBROOK_DEBUG", "QUILLBROOK_HARDWARE"})
            unsetenv(name);
        if (!limits.path.empty()) setenv("PATH", limits.path.c_str(), 1);
        if (limits.fileSizeLimit > 0) {
            std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
            rlimit limit = {rlim_t(limits.fileSizeLimit), rlim_t(limits.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (!freopen(stderrName.c_str(), "w", stderr)) _exit(127);
        std::vector<char*> argv = {const_cast<char*>(QUILLBROOK_CAPTURE_EXE)};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(QUILLBROOK_CAPTURE_EXE, argv.data());
        _exit(127);
    }
    return pid;
}

std::string readAll(const fs::path& path);

// Waits for a launched run; `out` is its output folder.
CaptureRun finish(pid_t pid, const fs::path& dir, const fs::path& out, const std::string& stderrName = "stderr.txt") {
    CaptureRun r;
    r.out = out;
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.stderrText = readAll(dir / stderrName);
    return r;
}

// Runs the tool in a fresh folder with `out` as its output folder (relative to that folder).
CaptureRun capture(std::vector<std::string> args, const std::string& runName, const Limits& limits = {}) {
    const fs::path dir = e2e::freshDir(runName);
    return finish(launch(std::move(args), dir, limits), dir, dir / "out");
}

// Names in `dir` that a run uses for itself: its staging folders and locks.
std::vector<std::string> leftovers(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".part") != std::string::npos || name.find(".lock") != std::string::npos) names.push_back(name);
    }
    return names;
}

// Waits until `ready` holds (a run got so far), for at most a minute.
template <typename Ready>
bool waitFor(Ready ready) {
    for (int i = 0; i < 6000; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The staging folder of a run into `dir`/`name`, or "" before it exists.
fs::path stagingOf(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().filename().string().rfind("." + name + ".part-", 0) == 0) return entry.path();
    return {};
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::uint32_t bigEndian(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint8_t(b[at + 1]) << 16 | std::uint8_t(b[at + 2]) << 8 |
           std::uint8_t(b[at + 3]);
}
std::uint32_t littleEndian(const std::string& b, std::size_t at, int bytes = 4) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | std::uint8_t(b[at + i]);
    return v;
}

// Width and height from a PNG's IHDR chunk; {0, 0} when the file is not a whole PNG.
std::pair<int, int> pngSize(const fs::path& path) {
    const std::string b = readAll(path);
    if (b.size() < 45 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || b.compare(12, 4, "IHDR") != 0 ||
        b.compare(b.size() - 8, 4, "IEND") != 0)
        return {0, 0};
    return {int(bigEndian(b, 16)), int(bigEndian(b, 20))};
}

std::set<std::string> frameNames(int count) {
    std::set<std::string> names;
    char name[32];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(name, sizeof name, "frame-%06d.png", i);
        names.insert(name);
    }
    return names;
}

// ---- what a recording holds ----------------------------------------------------------------------------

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

// ---- the recording place ---------------------------------------------------------------------------------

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

// ---- videos, decoded back ------------------------------------------------------------------------------

#ifdef QUILL_HAVE_FFMPEG

struct StreamSpan {
    std::string codec;
    int packets = 0;
    double start = 0, end = 0;  // seconds: the first sample shown or heard, the end of the last
};

struct Decoded {
    bool ok = false;
    int width = 0, height = 0;  // as coded
    int frames = 0;             // decoded pictures
    StreamSpan video, audio;
    e2e::Image first;  // the first picture as RGB
};

std::uint32_t sideData32(const AVPacket* packet, int at) {
    std::size_t size = 0;
    const std::uint8_t* data = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    return data != nullptr && size >= 10 ? std::uint32_t(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | data[at + 3] << 24) : 0;
}

// Reads a video file through libavformat and decodes its pictures: what a player would show.
Decoded decode(const fs::path& path) {
    Decoded d;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return d;
    avformat_find_stream_info(format, nullptr);
    const int videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVCodecContext* decoder = nullptr;
    if (videoIndex >= 0) {
        const AVCodecParameters* par = format->streams[videoIndex]->codecpar;
        decoder = avcodec_alloc_context3(avcodec_find_decoder(par->codec_id));
        avcodec_parameters_to_context(decoder, par);
        avcodec_open2(decoder, decoder->codec, nullptr);
        d.width = par->width;
        d.height = par->height;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(decoder, picture) == 0) {
            if (d.frames++ > 0) continue;
            d.first.width = picture->width;
            d.first.height = picture->height;
            d.first.rgb.resize(std::size_t(picture->width) * picture->height * 3);
            SwsContext* toRgb = sws_getContext(picture->width, picture->height, AVPixelFormat(picture->format), picture->width,
                                               picture->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
            std::uint8_t* planes[1] = {d.first.rgb.data()};
            const int pitches[1] = {picture->width * 3};
            sws_scale(toRgb, picture->data, picture->linesize, 0, picture->height, planes, pitches);
            sws_freeContext(toRgb);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        const AVStream* stream = format->streams[packet->stream_index];
        const AVCodecParameters* par = stream->codecpar;
        StreamSpan& span = par->codec_type == AVMEDIA_TYPE_VIDEO ? d.video : d.audio;
        span.codec = avcodec_get_name(par->codec_id);
        const double tb = av_q2d(stream->time_base);
        double start = packet->pts * tb, end = (packet->pts + packet->duration) * tb;
        if (packet->duration == 0 && par->codec_type == AVMEDIA_TYPE_VIDEO)  // WebM leaves it out
            end = start + 1 / av_q2d(stream->avg_frame_rate);
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0) {  // priming and padding the decoder drops
            start += double(sideData32(packet, 0)) / par->sample_rate;
            end -= double(sideData32(packet, 4)) / par->sample_rate;
            if (span.packets == 0 && par->codec_id == AV_CODEC_ID_OPUS && par->extradata_size >= 12)  // OpusHead's pre-skip
                start += double(par->extradata[10] | par->extradata[11] << 8) / 48000;
        }
        span.start = span.packets == 0 ? start : std::min(span.start, start);
        span.end = span.packets++ == 0 ? end : std::max(span.end, end);
        if (packet->stream_index == videoIndex && avcodec_send_packet(decoder, packet) >= 0) drain();
        av_packet_unref(packet);
    }
    if (decoder != nullptr && avcodec_send_packet(decoder, nullptr) >= 0) drain();
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    d.ok = true;
    return d;
}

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

    const Decoded d = decode(dir / c.file);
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
    const Decoded d = decode(dir / "v.mp4");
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
    const Decoded d = decode(dir / "v.mp4");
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
    const CaptureRun r = finish(launch({"--frames", "250", "--no-audio", "--video", "v.mp4"}, dir, Limits{200000, ""}), dir,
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

#endif

// ---- bad input -------------------------------------------------------------------------------------------

struct BadCase {
    std::string name;
    std::vector<std::string> args;
    std::string says;  // part of the one message
    Limits limits;
};

class CaptureBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(CaptureBadInput, OneMessageNonZeroExitAndNoFilesLeft) {
    const BadCase& c = GetParam();
    std::vector<std::string> args = c.args;
    bool length = false;
    for (const std::string& a : args) length = length || a == "--frames" || a == "--seconds" || a == "--cycle";
    if (!length) args.insert(args.begin(), {"--frames", "3"});
    if (std::find(args.begin(), args.end(), "--out") == args.end()) args.insert(args.end(), {"--out", "out"});
    const fs::path dir = e2e::freshDir("Capture.Bad" + c.name);
    std::ofstream(dir / "a-file") << "not a folder";
    fs::create_directories(dir / "a-folder");
    fs::create_directories(dir / "a-folder.mp4");
    std::ofstream(dir / "bad.txt") << "# a comment\nat 1 key nothing\n";
    // The run happens in a folder of its own; paths here are relative to it.
    for (std::string& a : args)
        if (a.rfind("@", 0) == 0) a = (dir / a.substr(1)).string();
    const CaptureRun r = capture(args, "Capture.Bad" + c.name + "Run", c.limits);

    EXPECT_NE(r.exitCode, 0);
    const std::vector<std::string> messages = r.messages();
    ASSERT_EQ(messages.size(), 1u) << r.stderrText;
    EXPECT_NE(messages[0].find(c.says), std::string::npos) << messages[0];
    for (const std::string& name : r.files()) {
        EXPECT_EQ(name.find(".part"), std::string::npos) << "temporary left: " << name;
        EXPECT_NE(name, "music.wav");
        // A frame that was written before the failure must be whole.
        if (name.rfind("frame-", 0) == 0) {
            EXPECT_NE(pngSize(r.out / name).first, 0) << name;
        }
    }
    if (c.limits.fileSizeLimit == 0) {
        EXPECT_TRUE(r.files().empty());
    }
    EXPECT_EQ(leftovers(r.out.parent_path()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(r.out.parent_path() / "v.mp4"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureBadInput,
    ::testing::Values(BadCase{"Size", {"--size", "700x500"}, "--size 700x500", Limits{}},
                      BadCase{"SizeWord", {"--size", "big"}, "--size big", Limits{}},
                      BadCase{"Depth", {"--depth", "24"}, "--depth 24", Limits{}},
                      BadCase{"FpsNotDividing1000", {"--fps", "30"}, "must divide 1000", Limits{}},
                      BadCase{"FpsZero", {"--fps", "0"}, "--fps 0", Limits{}},
                      BadCase{"ScenarioMissing", {"--scenario", "@missing.txt"}, "cannot read the scenario", Limits{}},
                      BadCase{"ScenarioIsAFolder", {"--scenario", "@a-folder"}, "cannot read the scenario", Limits{}},
                      BadCase{"ScenarioMalformed", {"--scenario", "@bad.txt"}, "bad.txt:2: unknown key", Limits{}},
                      BadCase{"OutUnderAFile", {"--out", "@a-file/frames"}, "cannot create the folder for", Limits{}},
                      BadCase{"OutIsAFile", {"--out", "@a-file"}, "is not a folder", Limits{}},
                      BadCase{"VideoExtension", {"--video", "v.avi"}, "--video v.avi: name a .mp4 or .webm file", Limits{}},
                      BadCase{"PreviewExtension", {"--preview", "p.gif"}, "--preview p.gif: name a .webp file", Limits{}},
                      BadCase{"VideoUnderAFile", {"--video", "@a-file/v.mp4"}, "cannot create the folder for", Limits{}},
                      BadCase{"VideoIsAFolder", {"--video", "@a-folder.mp4"}, "is a folder", Limits{}},
                      BadCase{"VideoInsideTheFrames", {"--video", "out/v.mp4"}, "lies inside the frames folder out", Limits{}},
                      BadCase{"TwoLengths", {"--frames", "3", "--cycle"}, "give one of", Limits{}},
                      BadCase{"NoLength", {"--no-audio", "--seconds", "0"}, "--seconds 0", Limits{}},
                      // refused before the run, not after it with a cut-off WAV file
                      BadCase{"LongerThanAWavHolds", {"--seconds", "25000"}, "more than a WAV file holds", Limits{}},
                      // a full disk: the first frame is already too long
                      BadCase{"WriteFails", {}, "cannot write", Limits{4096, ""}}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

}  // namespace
#endif
