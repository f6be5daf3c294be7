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
    const CaptureRun r = capture(args, "Capture.Bad" + c.name + "Run");

    EXPECT_NE(r.exitCode, 0);
    const std::vector<std::string> messages = r.messages();
    ASSERT_EQ(messages.size(), 1u) << r.stderrText;
    EXPECT_NE(messages[0].find(c.says), std::string::npos) << messages[0];
    EXPECT_TRUE(r.files().empty()) << *r.files().begin();
    EXPECT_EQ(leftovers(r.out.parent_path()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(r.out.parent_path() / "v.mp4"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureBadInput,
    ::testing::Values(BadCase{"Size", {"--size", "700x500"}, "--size 700x500"},
                      BadCase{"SizeWord", {"--size", "big"}, "--size big"},
                      BadCase{"Depth", {"--depth", "24"}, "--depth 24"},
                      BadCase{"FpsNotDividing1000", {"--fps", "30"}, "must divide 1000"},
                      BadCase{"FpsZero", {"--fps", "0"}, "--fps 0"},
                      BadCase{"ScenarioMissing", {"--scenario", "@missing.txt"}, "cannot read the scenario"},
                      BadCase{"ScenarioIsAFolder", {"--scenario", "@a-folder"}, "cannot read the scenario"},
                      BadCase{"ScenarioMalformed", {"--scenario", "@bad.txt"}, "bad.txt:2: unknown key"},
                      BadCase{"OutUnderAFile", {"--out", "@a-file/frames"}, "cannot create the folder for"},
                      BadCase{"OutIsAFile", {"--out", "@a-file"}, "is not a folder"},
                      BadCase{"VideoExtension", {"--video", "v.avi"}, "--video v.avi: name a .mp4 or .webm file"},
                      BadCase{"PreviewExtension", {"--preview", "p.gif"}, "--preview p.gif: name a .webp file"},
                      BadCase{"VideoUnderAFile", {"--video", "@a-file/v.mp4"}, "cannot create the folder for"},
                      BadCase{"VideoIsAFolder", {"--video", "@a-folder.mp4"}, "is a folder"},
                      BadCase{"VideoInsideTheFrames", {"--video", "out/v.mp4"}, "lies inside the frames folder out"},
                      BadCase{"TwoLengths", {"--frames", "3", "--cycle"}, "give one of"},
                      BadCase{"NoLength", {"--no-audio", "--seconds", "0"}, "--seconds 0"},
                      // refused before the run, not after it with a cut-off WAV file
                      BadCase{"LongerThanAWavHolds", {"--seconds", "25000"}, "more than a WAV file holds"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// Both programs take the same scenario limit.
TEST(CaptureInput, AScenarioLargerThanTheIntroTakesIsRefused) {
    const fs::path dir = e2e::freshDir("");
    {
        std::ofstream big(dir / "big.txt");
        const std::string comment = "# " + std::string(1021, 'x') + "\n";
        for (int i = 0; i < 5 * 1024; ++i) big << comment;
    }
    const CaptureRun r = finish(launch({"--frames", "2", "--no-audio", "--scenario", "big.txt", "--out", "fr"}, dir), dir,
                                dir / "fr");
    EXPECT_EQ(r.exitCode, 1) << r.stderrText;
    EXPECT_EQ(r.stderrText, "quillbrook-capture: cannot read the scenario big.txt: larger than 4194304 bytes\n");
    EXPECT_FALSE(fs::exists(dir / "fr"));
}

}  // namespace
#endif
