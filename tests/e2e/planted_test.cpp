// Names that someone else put in the working folder, outputs over outputs, endings by signal and
// inputs that claim far more than they hold: the run writes only what it made, says what it refused,
// and ends by itself with files that say what they hold.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/e2e/harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::bytesOf;
using e2e::contains;
using e2e::u32;

// Names in `dir` that a capture writes under before it is whole.
std::vector<std::string> partFiles(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".capture-", 0) == 0 || name.find(".part") != std::string::npos) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// A link or a pipe planted where a capture might have put its temporary file, and captures named
// after the run's own inputs and outputs: nothing outside what the run made is written, and every
// refusal is in the trace. Names that a terminal would act on are escaped; a long name still works.
TEST(Planted, CapturesWriteOnlyWhatTheyMake) {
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
    EXPECT_EQ(partFiles(r.dir), (std::vector<std::string>{".fifo.png.part", ".shot.png.part"}));
}

// A trace and a WAV that are one file are refused before anything is written; an output that is a
// pipe with no reader does not hold the run, it fails it.
TEST(Planted, OutputsThatCannotBeWrittenAsAskedAreRefused) {
    const struct {
        const char* what;
        std::map<std::string, std::string> env;
        int exitCode;
        std::string message;
    } cases[] = {
        {"trace and WAV one file", {{"QUILLBROOK_TRACE", "out.bin"}, {"QUILLBROOK_WAV", "out.bin"}}, 2,
         "quillbrook: QUILLBROOK_TRACE=out.bin and QUILLBROOK_WAV=out.bin are the same file; choose another file\n"},
        {"trace and WAV one file by a link", {{"QUILLBROOK_TRACE", "out.bin"}, {"QUILLBROOK_WAV", "link.bin"}}, 2,
         "quillbrook: QUILLBROOK_TRACE=out.bin and QUILLBROOK_WAV=link.bin are the same file; choose another file\n"},
        {"a trace into a pipe no one reads", {{"QUILLBROOK_TRACE", "pipe"}}, 4,
         "quillbrook: cannot write the trace to pipe: No such device or address\n"},
        {"a WAV into a pipe no one reads", {{"QUILLBROOK_WAV", "pipe"}}, 4,
         "headless: cannot create pipe: No such device or address; the recording stops here\n"},
    };
    for (const auto& c : cases) {
        e2e::Options o;
        o.scenario = "at 5 close\n";
        o.env = c.env;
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

// An interrupt, a termination or a hang-up in the middle of a recording leaves a WAV whose header
// says what it holds, and no capture half written.
TEST(Planted, EndingsBySignalLeaveWholeFiles) {
    std::string scenario;
    for (int frame = 1; frame <= 20000; frame += 2) scenario += "at " + std::to_string(frame) + " capture c.png\n";
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        e2e::Options o;
        o.scenario = scenario;
        o.maxFrames = 20000;
        o.env["QUILLBROOK_WAV"] = "music.wav";
        o.killAfterSeconds = 300;
        o.whileRunning = [sig](pid_t pid, const fs::path& dir) {
            std::error_code ec;
            for (int i = 0; i < 6000 && !(fs::exists(dir / "c.png", ec) && fs::file_size(dir / "music.wav", ec) > 200000);
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            kill(pid, sig);
        };
        const e2e::Run r = e2e::run(o);
        EXPECT_EQ(r.exitCode, 128 + sig) << sig << "\n" << r.dump();
        const std::string wav = bytesOf(r.dir / "music.wav");
        ASSERT_GT(wav.size(), 200000u) << sig;
        EXPECT_EQ(u32(wav, 4), wav.size() - 8) << sig;
        EXPECT_EQ(u32(wav, 40), wav.size() - 44) << sig;
        EXPECT_EQ(u32(wav, 40) % 4, 0u) << sig;
        EXPECT_EQ(partFiles(r.dir), std::vector<std::string>{}) << sig;
    }
}

// Inputs that claim more than any real one: a picture that says it is 8192 by 8192 in a kilobyte of
// run-length code, and a text of 5 MiB of line breaks (which fill no cell) with text after them.
// Neither is worked through: the picture is refused as damaged (the program then ends with its
// error box, as for a missing picture), and the text is read no further than a limit.
TEST(Planted, InputsBeyondAnyRealOneAreNotWorkedThrough) {
    std::string picture(1080, '\0');
    const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) picture[at + i] = static_cast<char>(value >> (8 * i));
    };
    picture[0] = 'B', picture[1] = 'M';
    put(2, 1080, 4);
    put(10, 1078, 4);   // pixels after the 256-colour palette
    put(14, 40, 4);
    put(18, 8192, 4);
    put(22, 8192, 4);
    put(26, 1, 2);
    put(28, 8, 2);
    put(30, 1, 4);      // run-length coded, 8 bits
    put(34, 2, 4);
    put(1078, 0x0100, 2);  // end of the picture at once
    const struct {
        const char* what;
        std::string scenario;
        std::map<std::string, std::string> files;
        std::string debug;
        int frames;
    } cases[] = {
        {"a picture of 8192x8192 in 1080 bytes", "fail no-resource:IDB_BITMAP1\nat 5 close\n",
         {{"IDB_BITMAP1", picture}}, "LoadImageA: IDB_BITMAP1 refused: larger than any display mode", 0},
        {"a text of 5 MiB of line breaks", "at 5 close\n",
         {{"Pelmora.dat", std::string(5u << 20, '\n') + std::string(704, 'A')}},
         "fopen: a text file read no further than 4194304 bytes", 5},
    };
    for (const auto& c : cases) {
        e2e::Options o;
        o.scenario = c.scenario;
        o.withText = false;
        o.files = c.files;
        o.env["QUILLBROOK_DEBUG"] = "1";
        o.killAfterSeconds = 300;
        const e2e::Run r = e2e::run(o);
        EXPECT_TRUE(contains(r.stderrText, c.debug)) << c.what << "\n" << r.stderrText;
        EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.dump();
        EXPECT_EQ(r.frames(), c.frames) << c.what;
    }
}
