// quillbrook-capture's bad input: one message, a failing exit and nothing left behind.
#if defined(QUILLBROOK_CAPTURE_EXE)
#include <algorithm>

#include "tests/e2e/capture.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e::capture;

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
