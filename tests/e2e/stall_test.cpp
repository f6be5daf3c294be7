// quillbrook-capture against a hostile working folder and an intro that stops: planted locks, other
// runs' files beside its own, a capture that stalls, a file-size limit, relative names, and answers
// that cannot be written. Every failed run says why and leaves the place as it was.
#ifdef QUILLBROOK_CAPTURE_EXE
#include <sys/resource.h>

#include <set>

#include "tests/e2e/harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::bytesOf;
using e2e::contains;

struct Tool {
    int exitCode = -1;
    std::string stderrText;
};

struct ToolSetup {
    std::map<std::string, std::string> env;
    long fileSizeLimit = 0;  // bytes; 0: none. The tool itself must take a write past it as a full disk.
};

// Runs the capture tool in `dir` with standard error kept.
Tool runTool(const std::vector<std::string>& args, const fs::path& dir, const ToolSetup& setup = {}) {
    e2e::Launch l;
    l.exe = QUILLBROOK_CAPTURE_EXE;
    l.args = args;
    l.dir = dir;
    l.unset = {"QUILLBROOK_TRACE", "QUILLBROOK_SCENARIO", "QUILLBROOK_WAV", "QUILLBROOK_MAX_FRAMES",
               "QUILLBROOK_DEBUG", "QUILLBROOK_HARDWARE"};
    l.env = setup.env;
    l.fileSizeLimit = setup.fileSizeLimit;
    l.ignoreFileSizeSignal = false;  // the tool must take a file-size limit as a full disk by itself
    l.killAfterSeconds = 300;
    Tool t;
    t.exitCode = e2e::waitExit(e2e::launch(l));
    t.stderrText = e2e::readAll(dir / "stderr.txt");
    return t;
}

fs::path dataFolder(const std::string& name) {
    const fs::path dir = e2e::freshDir(name);
    fs::copy_file(fs::path(QUILL_DATA_DIR) / "Pelmora.dat", dir / "Pelmora.dat");
    if (fs::exists(fs::path(QUILL_DATA_DIR) / "Brimvale2.mod"))
        fs::copy_file(fs::path(QUILL_DATA_DIR) / "Brimvale2.mod", dir / "Brimvale2.mod");
    return dir;
}

// Every name under `dir` (folders end with /), so that a run's leftovers show.
std::set<std::string> tree(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        if (name == "stderr.txt") continue;
        names.insert(name + (entry.is_directory() && !entry.is_symlink() ? "/" : ""));
    }
    return names;
}

}  // namespace

// A lock name that someone planted (a link to another file, a pipe) is never written through; the
// files of a run into another target whose name starts like this one's are left alone, and only a
// staging folder of a dead run into this very place is cleared.
TEST(Stall, PlantedLocksAndOtherRunsFilesAreLeftAlone) {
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
        const fs::path dir = dataFolder("");
        std::ofstream(dir / "victim.txt") << "victim";
        p.plant(dir);
        const std::set<std::string> before = tree(dir);
        const Tool t = runTool({"--frames", "2", "--no-audio", "--out", "fr"}, dir);
        EXPECT_EQ(t.exitCode, 1) << p.what << "\n" << t.stderrText;
        EXPECT_EQ(t.stderrText, "quillbrook-capture: .fr.lock beside fr is not a lock that quillbrook-capture "
                                "made; remove it or choose another place\n") << p.what;
        EXPECT_EQ(bytesOf(dir / "victim.txt"), "victim") << p.what;
        EXPECT_EQ(tree(dir), before) << p.what;
    }

    const fs::path dir = dataFolder("");
    const std::set<std::string> others = {".fr.part-x.lock", ".fr.part-x.part-Ab12Cd/", ".fr.part-x.part-Ab12Cd/frame-000001.png"};
    std::ofstream(dir / ".fr.part-x.lock") << "12345\n";
    fs::create_directory(dir / ".fr.part-x.part-Ab12Cd");
    std::ofstream(dir / ".fr.part-x.part-Ab12Cd" / "frame-000001.png") << "png";
    fs::create_directory(dir / ".fr.part-Zz9Yy8");  // a run into fr that was killed
    const Tool t = runTool({"--frames", "2", "--no-audio", "--out", "fr"}, dir);
    EXPECT_EQ(t.exitCode, 0) << t.stderrText;
    const std::set<std::string> after = tree(dir);
    for (const std::string& name : others) EXPECT_TRUE(after.count(name)) << name;
    EXPECT_FALSE(after.count(".fr.part-Zz9Yy8/"));
    EXPECT_TRUE(after.count("fr/frame-000002.png"));
    EXPECT_FALSE(after.count(".fr.lock"));
}

// An intro that stops making frames ends the capture like any failure: a line saying why, exit 3,
// no lock, no staging folder, no folder made for the target, the old recording as it was.
TEST(Stall, AStalledCaptureLeavesThePlaceAsItWas) {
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
        const fs::path dir = dataFolder("");
        std::ofstream(dir / "sc.txt") << c.scenario;
        if (c.oldRecording) {
            ASSERT_EQ(runTool({"--frames", "2", "--no-audio", "--out", "fr"}, dir).exitCode, 0);
        }
        const std::string old = c.oldRecording ? bytesOf(dir / "fr" / "frame-000002.png") : "";
        const std::set<std::string> before = tree(dir);
        std::vector<std::string> args = {"--frames", "100", "--scenario", "sc.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Tool t = runTool(args, dir);
        EXPECT_EQ(t.exitCode, 3) << c.what << "\n" << t.stderrText;
        EXPECT_TRUE(contains(t.stderrText, "quillbrook-capture: the intro stopped making frames; ")) << c.what << "\n"
                                                                                                      << t.stderrText;
        EXPECT_FALSE(contains(t.stderrText, "terminate")) << c.what;
        EXPECT_EQ(tree(dir), before) << c.what;
        if (c.oldRecording) {
            EXPECT_EQ(bytesOf(dir / "fr" / "frame-000002.png"), old) << c.what;
        }
    }
}

// A file-size limit is a full disk: the tool is not killed by it, says what happened and leaves
// nothing behind.
TEST(Stall, AFileSizeLimitIsAFullDisk) {
    const struct {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"a video", {"--seconds", "30", "--video", "v.mp4"}},
        {"frames and music", {"--seconds", "30", "--every", "50", "--out", "fr"}},
    };
    for (const auto& c : cases) {
        const fs::path dir = dataFolder("");
        const std::set<std::string> before = tree(dir);
        ToolSetup setup;
        setup.fileSizeLimit = 2000000;
        const Tool t = runTool(c.args, dir, setup);
        EXPECT_EQ(t.exitCode, 1) << c.what << "\n" << t.stderrText;
        EXPECT_TRUE(contains(t.stderrText, "File too large")) << c.what << "\n" << t.stderrText;
        EXPECT_TRUE(contains(t.stderrText, "nothing was written\n")) << c.what << "\n" << t.stderrText;
        EXPECT_EQ(tree(dir), before) << c.what;
    }
}

// A relative trace names the folder the user ran the tool in, even where the tool runs the intro
// in its own folder for the data files.
TEST(Stall, ARelativeTraceIsInTheUsersFolder) {
    const fs::path dir = e2e::freshDir("");  // no data files: the intro runs beside the program
    ToolSetup setup;
    setup.env["QUILLBROOK_TRACE"] = "t.txt";
    const Tool t = runTool({"--frames", "2", "--no-audio", "--out", "fr"}, dir, setup);
    EXPECT_EQ(t.exitCode, 0) << t.stderrText;
    const std::string trace = bytesOf(dir / "t.txt");
    EXPECT_TRUE(contains(trace, "\nframe 2\n")) << trace;
    EXPECT_FALSE(fs::exists(fs::path(QUILLBROOK_CAPTURE_EXE).parent_path() / "t.txt"));
}

// Both programs take the same scenario limit, and an answer that cannot be written is no success.
TEST(Stall, OneScenarioLimitAndHonestAnswers) {
    const fs::path dir = dataFolder("");
    {
        std::ofstream big(dir / "big.txt");
        const std::string comment = "# " + std::string(1021, 'x') + "\n";
        for (int i = 0; i < 5 * 1024; ++i) big << comment;
    }
    const Tool t = runTool({"--frames", "2", "--no-audio", "--scenario", "big.txt", "--out", "fr"}, dir);
    EXPECT_EQ(t.exitCode, 1) << t.stderrText;
    EXPECT_EQ(t.stderrText, "quillbrook-capture: cannot read the scenario big.txt: larger than 4194304 bytes\n");
    EXPECT_FALSE(fs::exists(dir / "fr"));

    for (const std::string& command : {std::string(QUILLBROOK_EXE) + " --help", std::string(QUILLBROOK_EXE) + " --version",
                                      std::string(QUILLBROOK_CAPTURE_EXE) + " --help"}) {
        const int status = std::system((command + " >/dev/full 2>/dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(status)) << command;
        EXPECT_EQ(WEXITSTATUS(status), 1) << command;
        EXPECT_EQ(WEXITSTATUS(std::system((command + " >/dev/null").c_str())), 0) << command;
    }
}

#endif
