// The intro's outputs, end to end: traces, WAVs and captures that cannot be written, full disks and
// file-size limits, names someone else planted where an output goes, and outputs that would write
// over an input. What cannot be written is said and never passes for success, and the run writes
// only what it made.
#include <sys/stat.h>

#include "tests/e2e/harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::bytesOf;
using e2e::contains;
using e2e::u32;

}  // namespace

// Captures that cannot be written say why, and leave no file cut short behind.
TEST(Outputs, CapturesThatCannotBeWrittenSayWhy) {
    e2e::Options o;
    o.scenario =
        "at 2 capture small.png\nat 2 capture /dev/full\nat 2 capture no-such-folder/c.png\nat 2 capture .\nat 3 close\n";
    o.fileSizeLimit = 16384;  // the trace fits; a frame's picture does not
    const e2e::Run r = e2e::run(o);
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    EXPECT_TRUE(r.has("capture small.png failed: File too large")) << r.dump();
    EXPECT_TRUE(r.has("capture /dev/full failed: not a regular file")) << r.dump();
    EXPECT_TRUE(r.has("capture no-such-folder/c.png failed: No such file or directory")) << r.dump();
    EXPECT_TRUE(r.has("capture . failed: not a regular file")) << r.dump();
    EXPECT_FALSE(fs::exists(r.dir / "small.png"));
    EXPECT_FALSE(fs::exists(r.dir / ".small.png.part"));
    EXPECT_TRUE(contains(r.stderrText, "capture small.png: File too large")) << r.stderrText;

    o.fileSizeLimit = 0;
    o.scenario = "at 2 capture whole.png\nat 3 close\n";
    const e2e::Run whole = e2e::run(o);
    EXPECT_TRUE(whole.has("capture whole.png")) << whole.dump();
    EXPECT_GT(fs::file_size(whole.dir / "whole.png"), 16384u);
}

// A link or a pipe planted where a capture might have put its temporary file, and captures named
// after the run's own inputs and outputs: nothing outside what the run made is written, and every
// refusal is in the trace. Names that a terminal would act on are escaped; a long name still works.
TEST(Outputs, CapturesWriteOnlyWhatTheyMake) {
    const std::string longName = std::string(246, 'n') + ".png";  // 250 characters, under NAME_MAX
    e2e::Options o;
    o.scenario = "at 2 capture shot.png\nat 2 capture fifo.png\nat 3 capture Pelmora.dat\nat 3 capture trace.txt\n"
                 "at 3 capture scenario.txt\nat 3 capture " + longName + "\nat 4 capture bell\x07\x1b[2J.png\n"
                 "at 4 rename x\x1b]0;y z\nat 5 close\n";
    o.killAfterSeconds = 120;  // a capture that opened the pipe would wait for a reader for ever
    o.prepare = [](const fs::path& dir) {
        std::ofstream(dir / "victim.txt") << "victim";
        fs::create_symlink("victim.txt", dir / ".shot.png.part");
        ASSERT_EQ(mkfifo((dir / ".fifo.png.part").c_str(), 0600), 0);
    };
    const std::string text = bytesOf(fs::path(QUILL_DATA_DIR) / "Pelmora.dat");
    const e2e::Run r = e2e::run(o);
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    EXPECT_EQ(bytesOf(r.dir / "victim.txt"), "victim");
    for (const std::string& name : {std::string("shot.png"), std::string("fifo.png"), longName}) {
        EXPECT_TRUE(r.has("capture " + name)) << name << "\n" << r.dump();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(r.dir / name))) << name;
        EXPECT_EQ(bytesOf(r.dir / name).substr(1, 3), "PNG") << name;
    }
    EXPECT_TRUE(r.has("capture Pelmora.dat failed: would write over the input Pelmora.dat")) << r.dump();
    EXPECT_TRUE(r.has("capture trace.txt failed: would write over the trace trace.txt")) << r.dump();
    EXPECT_TRUE(r.has("capture scenario.txt failed: would write over the scenario scenario.txt")) << r.dump();
    EXPECT_EQ(bytesOf(r.dir / "Pelmora.dat"), text);
    EXPECT_EQ(r.trace.front().rfind("window ", 0), 0u) << "the trace was written over";
    EXPECT_TRUE(r.has("capture bell\\x07\\x1B[2J.png")) << r.dump();
    EXPECT_TRUE(r.has("rename x\\x1B]0;y z failed")) << r.dump();
    EXPECT_TRUE(fs::exists(r.dir / "bell\x07\x1b[2J.png"));
    EXPECT_FALSE(contains(r.stderrText, "\x1b")) << r.stderrText;
    // The two planted names are still there, untouched; no temporary file is left.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(r.dir / ".shot.png.part")));
    EXPECT_EQ(e2e::partFiles(r.dir), (std::vector<std::string>{".fifo.png.part", ".shot.png.part"}));
}

// A recording that hits a full disk stops, says so, and leaves a WAV whose header tells what it holds.
TEST(Outputs, AWavOnAFullDiskStaysValid) {
    e2e::Options o;
    o.scenario = "at 60 close\n";
    o.env["QUILLBROOK_WAV"] = "music.wav";
    o.fileSizeLimit = 100000;  // about half a second of sound
    const e2e::Run r = e2e::run(o);
    EXPECT_EQ(r.exitCode, 4) << r.dump();  // a recording asked for and not written fails the run
    EXPECT_TRUE(contains(r.stderrText, "music.wav: File too large; the recording stops here")) << r.stderrText;
    const std::string wav = bytesOf(r.dir / "music.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(u32(wav, 4), wav.size() - 8);
    EXPECT_EQ(u32(wav, 40), wav.size() - 44);
    EXPECT_GT(u32(wav, 40), 0u);
    EXPECT_EQ(u32(wav, 40) % 4, 0u);
}

// A trace or a WAV that cannot be written as asked is said once on standard error, and the exit
// status shows it: a trace and a WAV that are one file are refused before anything is written (2);
// a full device, a file-size limit or a pipe with no reader does not hold the run, it fails it (4).
TEST(Outputs, TracesAndWavsThatCannotBeWrittenFailTheRun) {
    const struct {
        const char* what;
        std::map<std::string, std::string> env;
        long long fileSizeLimit;
        int exitCode;
        std::string message;
    } cases[] = {
        {"trace and WAV one file", {{"QUILLBROOK_TRACE", "out.bin"}, {"QUILLBROOK_WAV", "out.bin"}}, 0, 2,
         "quillbrook: QUILLBROOK_TRACE=out.bin and QUILLBROOK_WAV=out.bin are the same file; choose another file\n"},
        {"trace and WAV one file by a link", {{"QUILLBROOK_TRACE", "out.bin"}, {"QUILLBROOK_WAV", "link.bin"}}, 0, 2,
         "quillbrook: QUILLBROOK_TRACE=out.bin and QUILLBROOK_WAV=link.bin are the same file; choose another file\n"},
        {"a trace into a full device", {{"QUILLBROOK_TRACE", "/dev/full"}}, 0, 4,
         "quillbrook: cannot write the trace to /dev/full: No space left on device\n"},
        {"a trace past a file-size limit", {{"QUILLBROOK_TRACE", "trace.txt"}}, 1024, 4,
         "quillbrook: cannot write the trace to trace.txt: File too large\n"},
        {"a trace into a pipe no one reads", {{"QUILLBROOK_TRACE", "pipe"}}, 0, 4,
         "quillbrook: cannot write the trace to pipe: No such device or address\n"},
        {"a WAV into a pipe no one reads", {{"QUILLBROOK_WAV", "pipe"}}, 0, 4,
         "headless: cannot create pipe: No such device or address; the recording stops here\n"},
    };
    for (const auto& c : cases) {
        e2e::Options o;
        o.scenario = "at 300 close\n";  // long enough for a trace to pass the file-size limit
        o.env = c.env;
        o.fileSizeLimit = c.fileSizeLimit;
        o.killAfterSeconds = 120;
        o.prepare = [](const fs::path& dir) {
            std::ofstream(dir / "out.bin") << "old";
            fs::create_symlink("out.bin", dir / "link.bin");
            ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
        };
        const e2e::Run r = e2e::run(o);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.dump();
        EXPECT_EQ(r.stderrText, c.message) << c.what;
        if (c.exitCode == 2) {
            EXPECT_EQ(bytesOf(r.dir / "out.bin"), "old") << c.what;
        }
    }
}

// An output named after one of the run's inputs is refused before anything is written: the input
// keeps its bytes, and the line names both. A hard link is the same file under another name, and a
// data file not there yet would be read back from what the run wrote.
TEST(Outputs, OutputsThatWouldOverwriteAnInputAreRefused) {
    const struct {
        const char* variable;
        const char* output;
        const char* input;
        bool withModule;
    } cases[] = {
        {"QUILLBROOK_TRACE", "Pelmora.dat", "Pelmora.dat", true},
        {"QUILLBROOK_WAV", "Brimvale2.mod", "Brimvale2.mod", true},
        {"QUILLBROOK_TRACE", "scenario.txt", "scenario.txt", true},
        {"QUILLBROOK_WAV", "text-link", "Pelmora.dat", true},
        {"QUILLBROOK_WAV", "./Brimvale2.mod", "Brimvale2.mod", false},
    };
    for (const auto& c : cases) {
        e2e::Options o;
        o.scenario = "at 3 close\n";
        o.withModule = c.withModule;
        o.env[c.variable] = c.output;
        o.prepare = [](const fs::path& dir) { fs::create_hard_link(dir / "Pelmora.dat", dir / "text-link"); };
        const e2e::Run r = e2e::run(o);
        EXPECT_EQ(r.exitCode, 2) << c.output << r.dump();
        EXPECT_EQ(r.stderrText, std::string("quillbrook: ") + c.variable + "=" + c.output + " would write over the input " +
                                    c.input + "; choose another file\n");
        EXPECT_EQ(r.frames(), 0) << c.output;
        const bool scenario = std::string(c.input) == "scenario.txt";
        if (c.withModule)
            EXPECT_EQ(bytesOf(r.dir / c.input), scenario ? o.scenario : bytesOf(fs::path(QUILL_DATA_DIR) / c.input));
        else
            EXPECT_FALSE(fs::exists(r.dir / c.input)) << c.input;
    }
}

// An answer to --help or --version that cannot be written is no success; one that can be is.
TEST(Outputs, AnswersThatCannotBeWrittenFailTheCommand) {
    std::vector<std::string> commands = {std::string(QUILLBROOK_EXE) + " --help", std::string(QUILLBROOK_EXE) + " --version"};
#ifdef QUILLBROOK_CAPTURE_EXE
    commands.push_back(std::string(QUILLBROOK_CAPTURE_EXE) + " --help");
#endif
    for (const std::string& command : commands) {
        const int status = std::system((command + " >/dev/full 2>/dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(status)) << command;
        EXPECT_EQ(WEXITSTATUS(status), 1) << command;
        EXPECT_EQ(WEXITSTATUS(std::system((command + " >/dev/null").c_str())), 0) << command;
    }
}
