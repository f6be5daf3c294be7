// quillbrook-capture end to end: the files it leaves (frame count, PNG size, the music's length in
// step with the frames), the same bytes on every run, and bad input that leaves nothing behind.
#ifdef QUILLBROOK_CAPTURE_EXE
#include <sys/resource.h>

#include <csignal>
#include <set>

#include "tests/e2e/harness.h"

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

// Runs the tool in a fresh folder with `out` as its output folder (relative to that folder).
CaptureRun capture(std::vector<std::string> args, const std::string& runName, const Limits& limits = {}) {
    CaptureRun r;
    const fs::path dir = e2e::freshDir(runName);
    r.out = dir / "out";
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
        if (!freopen("stderr.txt", "w", stderr)) _exit(127);
        std::vector<char*> argv = {const_cast<char*>(QUILLBROOK_CAPTURE_EXE)};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(QUILLBROOK_CAPTURE_EXE, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream e(dir / "stderr.txt");
    std::stringstream ss;
    ss << e.rdbuf();
    r.stderrText = ss.str();
    return r;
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

TEST(Capture, ExtraFramesOfAnEarlierLongerRecordingAreRemoved) {
    const fs::path dir = e2e::freshDir("Capture.Stale");
    const fs::path out = dir / "out";
    fs::create_directories(out);
    for (const char* stale : {"frame-000003.png", "frame-000009.png", "music.wav"}) std::ofstream(out / stale) << "old";
    std::ofstream(out / "notes.txt") << "mine";
    const CaptureRun r = capture({"--frames", "3", "--no-audio", "--out", out.string()}, "Capture.StaleRun");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    std::set<std::string> expected = frameNames(3);
    expected.insert("notes.txt");
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(out)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(pngSize(out / "frame-000003.png"), std::make_pair(640, 480));
}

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
    std::vector<std::string> args = {"--frames", "3"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (std::find(args.begin(), args.end(), "--out") == args.end()) args.insert(args.end(), {"--out", "out"});
    const fs::path dir = e2e::freshDir("Capture.Bad" + c.name);
    std::ofstream(dir / "a-file") << "not a folder";
    fs::create_directories(dir / "a-folder");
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
                      BadCase{"OutUnderAFile", {"--out", "@a-file/frames"}, "cannot create the output folder", Limits{}},
                      BadCase{"OutIsAFile", {"--out", "@a-file"}, "output folder", Limits{}},
                      // a full disk: the first frame is already too long
                      BadCase{"WriteFails", {}, "cannot write", Limits{4096, ""}}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

TEST(Capture, VideoWithoutFfmpegSaysHowToGetItAfterWritingTheFrames) {
    const fs::path noTools = e2e::freshDir("Capture.NoTools");
    const CaptureRun r = capture({"--frames", "2", "--out", "out", "--video", "intro.mp4"}, "Capture.NoFfmpeg",
                                 Limits{0, noTools.string()});
    EXPECT_NE(r.exitCode, 0);
    ASSERT_FALSE(r.messages().empty()) << r.stderrText;
    EXPECT_NE(r.messages().back().find("apt-get install ffmpeg"), std::string::npos) << r.stderrText;
    std::set<std::string> expected = frameNames(2);
    expected.insert("music.wav");
    EXPECT_EQ(r.files(), expected);
}

}  // namespace
#endif
