// Hostile or damaged inputs to the intro, end to end: scenarios beyond reason, data files that are no
// files, and inputs that never end or claim more than they hold. Each is refused with its reason or
// read as missing, and every run ends by itself.
#include <sys/stat.h>

#include <functional>

#include "tests/e2e/harness.h"
#include "tests/e2e/packed_module.h"

namespace {

using e2e::contains;

// A picture that says it is 8192 by 8192 in a kilobyte of run-length code.
std::string hugePictureInAKilobyte() {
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
    return picture;
}

}  // namespace

// What no screen can be, a clock that would render a day of sound a frame, a rename out of the
// working folder and a word no one could read all stop the run before it starts, quoted short.
TEST(Inputs, ScenariosBeyondReasonAreRefused) {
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
        // work that a few bytes would multiply: busy locks in all, actions in all
        {"fail lock-busy 0 60000\n# the program retries at once\nfail lock-busy 0 60000\n",
         "scenario.txt:3: lock-busy counts add up to more than 100000"},
        {[] {
             std::string lines;
             for (int i = 0; i < 501; ++i) lines += "at 1 key space\n";
             return lines;
         }(),
         "scenario.txt:501: more than 500 actions; a scenario drives a run with a few"},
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

// A data file that is a folder, a pipe with no writer or a device reads as a missing one: the
// program shows its notice and runs on, without blocking or reading without end.
TEST(Inputs, DataFilesThatAreNoFilesShowTheNotice) {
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
            EXPECT_TRUE(r.has(name == "Pelmora.dat" ? e2e::TextNotice : e2e::ModuleNotice)) << what << "\n" << r.dump();
            EXPECT_EQ(r.frames(), 5) << what;
            EXPECT_EQ(r.count("live "), 0) << what;
        }
    }
}

// Inputs that would read without end, block, or claim more than any real one are not worked
// through. A scenario that is a device or a pipe stops the run. A module, a stand-in picture or a
// text that is no file, far too large, or a picture of 8192 by 8192 in a kilobyte is refused as
// damaged (a refused picture ends the program with its error box, as a missing one does), a text of
// 5 MiB of line breaks is read no further than a limit, and the debug output says why.
TEST(Inputs, ThatNeverEndOrClaimMoreThanAnyRealOneAreNotWorkedThrough) {
    for (const char* scenario : {"/dev/zero", "pipe.txt"}) {
        e2e::Options o;
        o.env["QUILLBROOK_SCENARIO"] = scenario;
        o.prepare = [](const e2e::fs::path& dir) { ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0600), 0); };
        o.killAfterSeconds = 300;
        const e2e::Run r = e2e::run(o);
        EXPECT_EQ(r.exitCode, 2) << scenario;
        EXPECT_EQ(r.stderrText, std::string("scenario ") + scenario + ": cannot read: not a regular file\n");
    }

    const std::string picture = hugePictureInAKilobyte();
    const struct {
        const char* what;
        std::string scenario;
        std::function<void(const e2e::fs::path&)> make;
        std::string debug;
        int frames;
    } cases[] = {
        {"a module of /dev/zero", "at 5 close\n",
         [](const e2e::fs::path& dir) { e2e::fs::create_symlink("/dev/zero", dir / "Brimvale2.mod"); },
         "fopen: \"Brimvale2.mod\" refused: not a regular file", 5},
        {"a module of 65 MiB", "at 5 close\n",
         [](const e2e::fs::path& dir) {
             std::ofstream(dir / "Brimvale2.mod") << "M.K.";
             e2e::fs::resize_file(dir / "Brimvale2.mod", 65u << 20);  // sparse: no disk used
         },
         "MIDASloadModule: refused: cannot read \"Brimvale2.mod\": larger than 67108864 bytes", 5},
        {"a picture of /dev/zero", "fail no-resource:IDB_BITMAP1\nat 5 close\n",
         [](const e2e::fs::path& dir) { e2e::fs::create_symlink("/dev/zero", dir / "IDB_BITMAP1"); },
         "LoadImageA: IDB_BITMAP1 refused: not a regular file", 0},
        {"a picture of 8192x8192 in 1080 bytes", "fail no-resource:IDB_BITMAP1\nat 5 close\n",
         [&picture](const e2e::fs::path& dir) { std::ofstream(dir / "IDB_BITMAP1", std::ios::binary) << picture; },
         "LoadImageA: IDB_BITMAP1 refused: larger than any display mode", 0},
        {"a text file that is a folder", "at 5 close\n",
         [](const e2e::fs::path& dir) {
             e2e::fs::remove(dir / "Pelmora.dat");
             e2e::fs::create_directory(dir / "Pelmora.dat");
         },
         "fopen: \"Pelmora.dat\" refused: a folder", 5},
        {"a text of 5 MiB of line breaks", "at 5 close\n",
         [](const e2e::fs::path& dir) {
             std::ofstream(dir / "Pelmora.dat", std::ios::binary) << std::string(5u << 20, '\n') + std::string(704, 'A');
         },
         "fopen: a text file read no further than 4194304 bytes", 5},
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
        EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.dump();
        EXPECT_EQ(r.frames(), c.frames) << c.what;
        EXPECT_FALSE(r.trace.empty()) << c.what;
        if (!r.trace.empty()) {
            EXPECT_EQ(r.trace.back(), "exit 0") << c.what << "\n" << r.dump();
        }
    }
}

// A module of a kilobyte that declares 2 GiB once unpacked is refused before it costs more than a
// little: the run peaks within 64 MiB of a run with the real module (it peaked at 2 GiB).
TEST(Inputs, AModuleThatDeclaresGigabytesCostsLittle) {
    e2e::Options real;
    real.scenario = "at 5 close\n";
    const e2e::Run withReal = e2e::run(real);
    ASSERT_EQ(withReal.exitCode, 0) << withReal.dump();
    const long realKib = e2e::childrenPeakKib();

    e2e::Options packed = real;
    packed.withModule = false;
    packed.files["Brimvale2.mod"] = e2e::packedModule();
    packed.env["QUILLBROOK_DEBUG"] = "1";
    packed.killAfterSeconds = 300;
    const e2e::Run r = e2e::run(packed);
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    EXPECT_TRUE(r.has("sound MIDASloadModule \"Brimvale2.mod\" -> 0")) << r.dump();
    EXPECT_TRUE(contains(r.stderrText, "MIDASloadModule: refused: \"Brimvale2.mod\" asks for more than 32 MB to load"))
        << r.stderrText;
    EXPECT_EQ(r.frames(), 5);
    EXPECT_LT(e2e::childrenPeakKib(), realKib + 64 * 1024) << "with the real module: " << realKib << " KiB";
}

// A capture repeated at one frame into one file is written once (a thousand of them took minutes).
TEST(Inputs, ACaptureRepeatedAtOneFrameIsWrittenOnce) {
    e2e::Options o;
    for (int i = 0; i < 490; ++i) o.scenario += "at 2 capture c.png\n";
    o.scenario += "at 2 capture d.png\nat 3 capture c.png\nat 4 close\n";
    const e2e::Run r = e2e::run(o);
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    EXPECT_EQ(r.count("capture c.png"), 2) << r.dump();
    EXPECT_EQ(r.count("capture d.png"), 1);
    EXPECT_TRUE(e2e::fs::exists(r.dir / "c.png"));
}
