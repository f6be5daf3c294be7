// Hostile input and failing disks, end to end: every run ends by itself, what cannot be written is
// said and never passes for success, and what no screen can be is refused before the run starts.
#include <sys/stat.h>

#include <functional>

#include "tests/e2e/harness.h"

namespace {

const std::string Caption = "caption=\"Direct3D Quillbrook Intro by Tamsel (DirectX 6 Required)\"";

using e2e::bytesOf;
using e2e::contains;
using e2e::u32;

}  // namespace

// A failure injected for ever whose frame never gets out: the frame limit never comes, so the turns
// of the message loop end the run, with a line that says so and a non-zero exit.
TEST(Hostile, RunsThatMakeNoFramesEndByThemselves) {
    const char* scenarios[] = {
        "fail present-lost 0 0\n",
        "fail cooperative-level 0 0\n",
        "fail restore 0 0\nat 3 lose-surfaces\n",
    };
    for (const char* scenario : scenarios) {
        e2e::Options o;
        o.scenario = scenario;
        o.maxFrames = 50;
        o.killAfterSeconds = 300;
        const e2e::Run r = e2e::run(o);
        EXPECT_EQ(r.exitCode, 3) << scenario << r.dump();
        ASSERT_FALSE(r.trace.empty()) << scenario;
        EXPECT_EQ(r.trace.back(), "stopped: 1000 turns of the message loop without a frame") << scenario;
        EXPECT_LT(r.frames(), 50) << scenario;
        EXPECT_TRUE(contains(r.stderrText, "turns of the message loop without a frame after frame ")) << r.stderrText;
    }
}

// What no screen can be, a clock that would render a day of sound a frame, a rename out of the
// working folder and a word no one could read all stop the run before it starts, quoted short.
TEST(Hostile, ScenariosBeyondReasonAreRefused) {
    const struct {
        std::string scenario;
        std::string message;
    } cases[] = {
        {"clock 60000 86400000\n", "scenario.txt:1: step 86400000 out of range (0 to 1000)"},
        {"at 5 move 2147483647 2147483647\nat 6 resize 640 480\n",
         "scenario.txt:1: x 2147483647 out of range (-32768 to 32767)"},
        {"at 5 move -2147483648 0\n", "scenario.txt:1: x -2147483648 out of range (-32768 to 32767)"},
        {"\nat 1 rename ../Pelmora.dat Pelmora.dat\n",
         "scenario.txt:2: rename takes plain names in the working folder, not '../Pelmora.dat'"},
        {std::string("at 0 key return\0x\n", 18), "scenario.txt:1: unknown key 'return\\x00x'"},
        {"at 0 key " + std::string(1 << 20, 'k') + "\n", "scenario.txt:1: unknown key '" + std::string(40, 'k') + "...'"},
        {"fail lock-busy 0 0\n", "scenario.txt:1: lock-busy takes a count: a surface busy for ever would hold the program for ever"},
    };
    for (const auto& c : cases) {
        e2e::Options o;
        o.scenario = c.scenario;
        const e2e::Run r = e2e::run(o);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_EQ(r.stderrText, "scenario " + c.message + "\n");
        EXPECT_EQ(r.frames(), 0);
        EXPECT_TRUE(e2e::fs::exists(r.dir / "Pelmora.dat"));
    }
}

// A window moved to the far corner of what a screen can hold and then resized keeps drawing.
TEST(Hostile, AWindowAtTheFarCornerKeepsDrawing) {
    e2e::Options o;
    o.scenario = "at 0 key alt+return\nat 3 move 32767 32767\nat 5 resize 800 600\nat 8 move -32768 -32768\nat 12 close\n";
    const e2e::Run r = e2e::run(o);
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    EXPECT_TRUE(r.has("window 32759 32736 816 639 topmost=0 visible=1 minimized=0")) << r.dump();
    EXPECT_TRUE(r.has("window -32768 -32768 816 639 topmost=0 visible=1 minimized=0")) << r.dump();
    EXPECT_EQ(r.count("msgbox"), 0) << r.dump();
    EXPECT_GE(r.frames(), 12);
    EXPECT_EQ(r.trace.back(), "exit 0");
}

// A window too large for the software device's back buffer says that the back buffer could not be
// made: not video memory for a hardware device that is not in use, nor the program's own lack of memory.
TEST(Hostile, AWindowTooLargeForTheSoftwareDeviceHasNoBackBuffer) {
    for (const char* size : {"20000 480", "10000 10001"}) {
        e2e::Options o;
        o.scenario = std::string("at 0 key alt+return\nat 3 resize ") + size + "\n";
        const e2e::Run r = e2e::run(o);
        EXPECT_EQ(r.exitCode, 0) << r.dump();
        EXPECT_EQ(r.lines("msgbox"),
                  std::vector<std::string>{"msgbox flags=0x10 " + Caption +
                                           " text=\"No backbuffer\\n\\nThis sample will now exit.\""})
            << size << "\n"
            << r.dump();
    }
}

// Captures that cannot be written say why, and leave no file cut short behind.
TEST(Hostile, CapturesThatCannotBeWrittenSayWhy) {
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
    EXPECT_FALSE(e2e::fs::exists(r.dir / "small.png"));
    EXPECT_FALSE(e2e::fs::exists(r.dir / ".small.png.part"));
    EXPECT_TRUE(contains(r.stderrText, "capture small.png: File too large")) << r.stderrText;

    o.fileSizeLimit = 0;
    o.scenario = "at 2 capture whole.png\nat 3 close\n";
    const e2e::Run whole = e2e::run(o);
    EXPECT_TRUE(whole.has("capture whole.png")) << whole.dump();
    EXPECT_GT(e2e::fs::file_size(whole.dir / "whole.png"), 16384u);
}

// A recording that hits a full disk stops, says so, and leaves a WAV whose header tells what it holds.
TEST(Hostile, AWavOnAFullDiskStaysValid) {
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

// A data file that is a folder, a pipe with no writer or a device reads as a missing one: the
// program shows its notice and runs on, without blocking or reading without end.
TEST(Hostile, DataFilesThatAreNoFilesShowTheNotice) {
    const std::string textNotice = "msgbox flags=0x10 " + Caption +
                                   " text=\"The file Pelmora.dat not found !\\nSo you can't have Text !\"";
    const std::string moduleNotice = "msgbox flags=0x10 " + Caption +
                                     " text=\"The music file Brimvale2.mod was not found.\\nThe intro will play "
                                     "without music.\"";
    const struct {
        const char* what;
        void (*make)(const e2e::fs::path& path);
    } kinds[] = {
        {"a folder", [](const e2e::fs::path& path) { e2e::fs::create_directory(path); }},
        {"a pipe", [](const e2e::fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"/dev/zero", [](const e2e::fs::path& path) { e2e::fs::create_symlink("/dev/zero", path); }},
    };
    for (const auto& kind : kinds) {
        for (const std::string name : {"Pelmora.dat", "Brimvale2.mod"}) {
            e2e::Options o;
            o.scenario = "at 5 close\n";
            o.withText = name != "Pelmora.dat";
            o.withModule = name != "Brimvale2.mod";
            o.prepare = [&](const e2e::fs::path& dir) { kind.make(dir / name); };
            o.killAfterSeconds = 300;
            const e2e::Run r = e2e::run(o);
            const std::string what = name + " as " + kind.what;
            EXPECT_EQ(r.exitCode, 0) << what << "\n" << r.dump();
            EXPECT_TRUE(r.has(name == "Pelmora.dat" ? textNotice : moduleNotice)) << what << "\n" << r.dump();
            EXPECT_EQ(r.frames(), 5) << what;
            EXPECT_EQ(r.count("live "), 0) << what;
        }
    }
}

// Inputs that would read without end or block are refused with the reason: a scenario that is a
// device or a pipe stops the run; a module or a stand-in picture that is no file, or far too large,
// is refused as damaged, and the debug output says why.
TEST(Hostile, InputsThatNeverEndAreRefused) {
    for (const char* scenario : {"/dev/zero", "pipe.txt"}) {
        e2e::Options o;
        o.env["QUILLBROOK_SCENARIO"] = scenario;
        o.prepare = [](const e2e::fs::path& dir) { ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0600), 0); };
        o.killAfterSeconds = 300;
        const e2e::Run r = e2e::run(o);
        EXPECT_EQ(r.exitCode, 2) << scenario;
        EXPECT_EQ(r.stderrText, std::string("scenario ") + scenario + ": cannot read: not a regular file\n");
    }

    const struct {
        const char* what;
        std::string scenario;
        std::function<void(const e2e::fs::path&)> make;
        std::string debug;
    } cases[] = {
        {"a module of /dev/zero", "at 5 close\n",
         [](const e2e::fs::path& dir) { e2e::fs::create_symlink("/dev/zero", dir / "Brimvale2.mod"); },
         "fopen: \"Brimvale2.mod\" refused: not a regular file"},
        {"a module of 65 MiB", "at 5 close\n",
         [](const e2e::fs::path& dir) {
             std::ofstream(dir / "Brimvale2.mod") << "M.K.";
             e2e::fs::resize_file(dir / "Brimvale2.mod", 65u << 20);  // sparse: no disk used
         },
         "MIDASloadModule: refused: cannot read \"Brimvale2.mod\": larger than 67108864 bytes"},
        {"a picture of /dev/zero", "fail no-resource:IDB_BITMAP1\nat 5 close\n",
         [](const e2e::fs::path& dir) { e2e::fs::create_symlink("/dev/zero", dir / "IDB_BITMAP1"); },
         "LoadImageA: IDB_BITMAP1 refused: not a regular file"},
        {"a text file that is a folder", "at 5 close\n",
         [](const e2e::fs::path& dir) {
             e2e::fs::remove(dir / "Pelmora.dat");
             e2e::fs::create_directory(dir / "Pelmora.dat");
         },
         "fopen: \"Pelmora.dat\" refused: a folder"},
    };
    for (const auto& c : cases) {
        e2e::Options o;
        o.scenario = c.scenario;
        o.withModule = false;
        o.prepare = c.make;
        o.env["QUILLBROOK_DEBUG"] = "1";
        o.killAfterSeconds = 300;
        const e2e::Run r = e2e::run(o);
        EXPECT_TRUE(contains(r.stderrText, c.debug)) << c.what << "\n" << r.stderrText;
        EXPECT_FALSE(r.trace.empty()) << c.what;
        if (!r.trace.empty()) {
            EXPECT_EQ(r.trace.back(), "exit 0") << c.what << "\n" << r.dump();
        }
    }
}

// A trace that cannot be written is said once on standard error, and the exit status shows it.
TEST(Hostile, ATraceThatCannotBeWrittenFailsTheRun) {
    const struct {
        const char* trace;
        long long limit;
        const char* reason;
    } cases[] = {{"/dev/full", 0, "No space left on device"}, {"trace.txt", 1024, "File too large"}};
    for (const auto& c : cases) {
        e2e::Options o;
        o.scenario = "at 300 close\n";
        o.env["QUILLBROOK_TRACE"] = c.trace;
        o.fileSizeLimit = c.limit;
        const e2e::Run r = e2e::run(o);
        EXPECT_EQ(r.exitCode, 4) << c.trace << "\n" << r.dump();
        const std::string line = std::string("quillbrook: cannot write the trace to ") + c.trace + ": " + c.reason + "\n";
        EXPECT_EQ(r.stderrText, line) << c.trace;
    }
}

// An output named after one of the run's inputs is refused before anything is written: the input
// keeps its bytes, and the line names both. A hard link is the same file under another name, and a
// data file not there yet would be read back from what the run wrote.
TEST(Hostile, OutputsThatWouldOverwriteAnInputAreRefused) {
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
        o.prepare = [](const e2e::fs::path& dir) { e2e::fs::create_hard_link(dir / "Pelmora.dat", dir / "text-link"); };
        const e2e::Run r = e2e::run(o);
        EXPECT_EQ(r.exitCode, 2) << c.output << r.dump();
        EXPECT_EQ(r.stderrText, std::string("quillbrook: ") + c.variable + "=" + c.output + " would write over the input " +
                                    c.input + "; choose another file\n");
        EXPECT_EQ(r.frames(), 0) << c.output;
        const bool scenario = std::string(c.input) == "scenario.txt";
        if (c.withModule)
            EXPECT_EQ(bytesOf(r.dir / c.input), scenario ? o.scenario : bytesOf(e2e::fs::path(QUILL_DATA_DIR) / c.input));
        else
            EXPECT_FALSE(e2e::fs::exists(r.dir / c.input)) << c.input;
    }
}
