// quillbrook-capture's bad input: one message, a failing exit and nothing left behind.
#if defined(QUILLBROOK_CAPTURE_EXE)
#include <algorithm>

#include "tests/e2e/capture.h"
#include "tests/e2e/packed_module.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e::capture;

// Runs the capture tool on input it must refuse, and on odd input it must accept. Rows of BadCase
// feed one parameterised test that completes the arguments, plants obstacles, and checks exit
// code, message and folders. In a row, an argument starting with @ becomes a path in the folder of
// planted files; other paths are relative to the run's separate folder. The later tests build
// their own folder and call launch and finish directly, since they need files in place where the
// tool runs.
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
    // A row without a length gets a short one, so that its own argument is the only thing to
    // refuse. NoLength counts as having one, because it passes --seconds.
    if (!length) args.insert(args.begin(), {"--frames", "3"});
    if (std::find(args.begin(), args.end(), "--out") == args.end()) args.insert(args.end(), {"--out", "out"});
    const fs::path dir = e2e::freshDir("Capture.Bad" + c.name);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // tool starts.
    std::ofstream(dir / "a-file") << "not a folder";
    fs::create_directories(dir / "a-folder");
    // The name ends in .mp4 so that VideoIsAFolder passes the extension check and meets the
    // folder.
    fs::create_directories(dir / "a-folder.mp4");
    std::ofstream(dir / "bad.txt") << "# a comment\nat 1 key nothing\n";
    std::ofstream(dir / "bad-marked.txt") << "\xEF\xBB\xBF# a comment\nat 1 key nothing\n";
    fs::create_directories(dir / "frames");
    // The link's target is relative to the folder that holds the link, so it leads to the frames
    // folder created above.
    fs::create_directory_symlink("frames", dir / "frames-link");
    // The run happens in a folder of its own; paths here are relative to it.
    for (std::string& a : args)
        if (a.rfind("@", 0) == 0) a = (dir / a.substr(1)).string();
    // This second folder keeps the planted files out of the checks below, which look only at what
    // the run itself left.
    const CaptureRun r = capture(args, "Capture.Bad" + c.name + "Run");

    EXPECT_NE(r.exitCode, 0);
    const std::vector<std::string> messages = r.messages();
    // An assertion rather than an expectation, because the next line indexes the first message.
    ASSERT_EQ(messages.size(), 1u) << r.stderrText;
    EXPECT_NE(messages[0].find(c.says), std::string::npos) << messages[0];
    // A folder that does not exist also gives an empty set, so this holds whether or not the run
    // created out.
    EXPECT_TRUE(r.files().empty()) << *r.files().begin();
    EXPECT_EQ(leftovers(r.out.parent_path()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(r.out.parent_path() / "v.mp4"));
}

// Each name becomes part of a test name, so it must be unique and made of letters, digits or
// underscores; it also names the folders. For LongerThanAWavHolds, 44100 samples a second at 4
// bytes each make 176400 bytes a second, so 25000 seconds need 4,410,000,000 bytes, beyond the
// 4,294,967,295 that a 32-bit size field can hold.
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
                      BadCase{"ScenarioMarkedMalformed", {"--scenario", "@bad-marked.txt"}, "bad-marked.txt:2: unknown key"},
                      BadCase{"OutUnderAFile", {"--out", "@a-file/frames"}, "cannot create the folder for"},
                      BadCase{"OutIsAFile", {"--out", "@a-file"}, "is not a folder"},
                      BadCase{"VideoExtension", {"--video", "v.avi"}, "--video v.avi: name a .mp4 or .webm file"},
                      BadCase{"PreviewExtension", {"--preview", "p.gif"}, "--preview p.gif: name a .webp file"},
                      BadCase{"VideoUnderAFile", {"--video", "@a-file/v.mp4"}, "cannot create the folder for"},
                      BadCase{"VideoIsAFolder", {"--video", "@a-folder.mp4"}, "is a folder"},
                      BadCase{"VideoInsideTheFrames", {"--video", "out/v.mp4"}, "lies inside the frames folder out"},
                      BadCase{"VideoInsideTheFramesThroughALink",
                              {"--out", "@frames", "--video", "@frames-link/v.mp4"},
                              "lies inside the frames folder"},
                      BadCase{"TwoLengths", {"--frames", "3", "--cycle"}, "give one of"},
                      BadCase{"NoLength", {"--no-audio", "--seconds", "0"}, "--seconds 0"},
                      // refused before the run, not after it with a cut-off WAV file
                      BadCase{"LongerThanAWavHolds", {"--seconds", "25000"}, "more than a WAV file holds"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// Both programs take the same scenario limit.
TEST(CaptureInput, AScenarioLargerThanTheIntroTakesIsRefused) {
    const fs::path dir = e2e::freshDir("");
    {
        // The inner block closes the stream, so the whole file is written before the launch.
        std::ofstream big(dir / "big.txt");
        // Two characters, 1021 more and the line end make 1024 bytes; 5 * 1024 such lines are
        // 5,242,880 bytes, above the limit of 4,194,304. They are all comments, so only the size
        // can be the reason for refusal.
        const std::string comment = "# " + std::string(1021, 'x') + "\n";
        for (int i = 0; i < 5 * 1024; ++i) big << comment;
    }
    const CaptureRun r = finish(launch({"--frames", "2", "--no-audio", "--scenario", "big.txt", "--out", "fr"}, dir), dir,
                                dir / "fr");
    EXPECT_EQ(r.exitCode, 1) << r.stderrText;
    // Compares the whole of standard error, so an additional line of any kind fails the test.
    EXPECT_EQ(r.stderrText, "quillbrook-capture: cannot read the scenario big.txt: larger than 4194304 bytes\n");
    EXPECT_FALSE(fs::exists(dir / "fr"));
}

// A scenario saved with a UTF-8 byte-order mark runs as the intro runs it, into frames and into a
// video alike (the mark once broke the line it stood on and the run ended in an abort).
TEST(CaptureInput, AScenarioWithAByteOrderMarkIsTakenAsTheIntroTakesIt) {
    for (const std::vector<std::string>& where : {std::vector<std::string>{"--out", "B"}, {"--video", "v.mp4"}}) {
        const fs::path dir = e2e::freshDir("");
        // The literal is split because a is a hexadecimal digit: joined, \xBFa would be read as
        // one escape.
        std::ofstream(dir / "bom.txt") << "\xEF\xBB\xBF" "at 3 key return\n";
        std::vector<std::string> args = {"--frames", "5", "--no-audio", "--scenario", "bom.txt"};
        args.insert(args.end(), where.begin(), where.end());
        Limits traced;
        traced.env["QUILLBROOK_TRACE"] = "trace.txt";
        const CaptureRun r = finish(launch(args, dir, traced), dir, dir / where[1]);
        EXPECT_EQ(r.exitCode, 0) << where[0] << "\n" << r.stderrText;
        // The line breaks on both sides match a whole trace line. It shows that the command after
        // the mark was carried out, not merely that the run ended well.
        EXPECT_TRUE(e2e::contains(e2e::readAll(dir / "trace.txt"), "\ninput key return\n")) << where[0];
        EXPECT_TRUE(fs::exists(dir / where[1])) << where[0];
        EXPECT_EQ(leftovers(dir), std::vector<std::string>{}) << where[0];
    }
}

// A module of a kilobyte that declares 2 GiB once unpacked costs the capture little more than the
// real module does (it peaked at 2 GiB).
TEST(CaptureInput, AModuleThatDeclaresGigabytesCostsLittle) {
    long realKib = 0;
    // The order matters: the real module runs first, so its peak is known before the packed one
    // has run.
    for (const bool packed : {false, true}) {
        const fs::path dir = e2e::freshDir("");
        fs::copy_file(fs::path(QUILL_DATA_DIR) / "Pelmora.dat", dir / "Pelmora.dat");
        // Both modules get the same file name, so the module's content is the only difference
        // between the two runs.
        if (packed) std::ofstream(dir / "Brimvale2.mod", std::ios::binary) << e2e::packedModule();
        else fs::copy_file(fs::path(QUILL_DATA_DIR) / "Brimvale2.mod", dir / "Brimvale2.mod");
        const CaptureRun r = finish(launch({"--frames", "3", "--out", "o"}, dir), dir, dir / "o");
        EXPECT_EQ(r.exitCode, 0) << packed << "\n" << r.stderrText;
        EXPECT_EQ(r.files().count("frame-000003.png"), 1u) << packed;
        if (!packed) realKib = e2e::childrenPeakKib();
    }
    // The allowance is 65536 KiB, or 64 MiB, far below the 2,097,152 KiB that unpacking the
    // declared 2 GiB would take.
    EXPECT_LT(e2e::childrenPeakKib(), realKib + 64 * 1024) << "with the real module: " << realKib << " KiB";
}

}  // namespace
#endif
