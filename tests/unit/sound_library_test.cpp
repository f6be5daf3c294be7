// The sound library as the program drives it: the call sequence and its trace, the restart of the
// software fallback, injected failures with their texts, and modules that cannot be loaded.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "kitinternal.h"
#include "midas.h"
#include "services/faults.h"
#include "services/objects.h"
#include "services/trace.h"
#include "sound/errors.h"
#include "sound/stream.h"
#include "tests/unit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kModule = std::string(QUILL_DATA_DIR) + "/Brimvale2.mod";

class SoundLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        kit::selectBackend("headless");
        kit::clearFaults();
        kit::setTraceOutput((dir_ / "trace.txt").c_str());
    }
    void TearDown() override {
        MIDASclose();
        kit::setTraceOutput(nullptr);
        kit::clearFaults();
    }

    std::vector<std::string> Trace() const {
        std::ifstream in(dir_ / "trace.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return (dir_ / name).string();
    }
    // The loudest sample of a short pull, as the audio thread would take it.
    static int Loudest(int frames = 4410) {
        std::vector<std::int16_t> out(2 * frames, 1234);
        sound::pullSamples(nullptr, out.data(), frames);
        int peak = 0;
        for (std::int16_t v : out) peak = std::max(peak, std::abs(int{v}));
        return peak;
    }

    kit::testing::TempDir temp_{"quill-sound"};
    const fs::path& dir_ = temp_.path();
};

TEST_F(SoundLibrary, PlaysInTheProgramsOrderAndTracesEveryCall) {
    ASSERT_EQ(MIDASstartup(), 1);
    ASSERT_EQ(MIDASinit(), 1);
    EXPECT_EQ(kit::liveObjects("audio"), 1);
    EXPECT_EQ(Loudest(), 0) << "an open stream is silent before background play";
    EXPECT_EQ(MIDASstartBackgroundPlay(0), 1);
    EXPECT_EQ(Loudest(), 0) << "background play without a module is silent";
    MIDASmodule module = MIDASloadModule(kModule.c_str());
    ASSERT_EQ(module, 1u);
    EXPECT_EQ(kit::liveObjects("module"), 1);
    EXPECT_EQ(MIDASplayModule(module, 1), 1u);
    EXPECT_GT(Loudest(), 1000);
    EXPECT_EQ(MIDASstopBackgroundPlay(), 1);
    EXPECT_EQ(Loudest(), 0);
    EXPECT_EQ(MIDASclose(), 1);
    EXPECT_EQ(kit::liveObjects("audio"), 0);
    EXPECT_EQ(kit::liveObjects("module"), 0);

    const std::vector<std::string> expected = {
        "sound MIDASstartup -> 1",
        "sound MIDASinit -> 1",
        "sound MIDASstartBackgroundPlay 0 -> 1",
        "sound MIDASloadModule \"" + kModule + "\" -> 1",
        "sound MIDASplayModule 1 1 -> 1",
        "sound MIDASstopBackgroundPlay -> 1",
        "sound MIDASclose -> 1",
    };
    EXPECT_EQ(Trace(), expected);
}

TEST_F(SoundLibrary, SecondStartupWithoutCloseStartsAfresh) {
    ASSERT_EQ(MIDASstartup(), 1);
    ASSERT_EQ(MIDASinit(), 1);
    ASSERT_EQ(MIDASstartBackgroundPlay(0), 1);
    ASSERT_EQ(MIDASloadModule(kModule.c_str()), 1u);
    ASSERT_EQ(MIDASplayModule(1, 1), 1u);

    // The software fallback: start-up and init again, with no close in between.
    EXPECT_EQ(MIDASstartup(), 1);
    EXPECT_EQ(MIDASinit(), 1);
    EXPECT_EQ(kit::liveObjects("audio"), 1);
    EXPECT_EQ(kit::liveObjects("module"), 0);
    EXPECT_EQ(Loudest(), 0);

    EXPECT_EQ(MIDASstartBackgroundPlay(0), 1);
    EXPECT_EQ(MIDASloadModule(kModule.c_str()), 1u);
    EXPECT_EQ(MIDASloadModule(kModule.c_str()), 2u);
    EXPECT_EQ(MIDASplayModule(2, 1), 1u);
    EXPECT_GT(Loudest(), 1000);
    EXPECT_EQ(MIDASplayModule(3, 1), 0u);
    EXPECT_EQ(MIDASgetLastError(), sound::errBadModule);
}

TEST_F(SoundLibrary, FailuresGiveZeroAndAReadableText) {
    const struct {
        kit::Fault fault;
        std::int32_t code;
        std::int32_t lastError;
        const char* text;
    } cases[] = {
        {kit::Fault::SoundStartup, 0, sound::errStartup, "Sound library could not be started"},
        {kit::Fault::SoundStartup, 2, 2, "Out of memory"},
        {kit::Fault::SoundInit, 0, sound::errSoundDevice, "Sound device could not be initialised"},
        {kit::Fault::SoundInit, static_cast<std::int32_t>(0x80004005), sound::errSoundDevice, "Sound device could not be initialised"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kit::faultKind(c.fault).name) + " " + std::to_string(c.code));
        kit::setTraceOutput((dir_ / "trace.txt").c_str());
        kit::addFault(c.fault, c.code, 1);
        const bool atStartup = c.fault == kit::Fault::SoundStartup;
        EXPECT_EQ(MIDASstartup(), atStartup ? 0 : 1);
        if (!atStartup) {
            EXPECT_EQ(MIDASinit(), 0);
        }
        // What the program does next: read the error, show its text, close.
        EXPECT_EQ(MIDASgetLastError(), c.lastError);
        EXPECT_STREQ(MIDASgetErrorMessage(c.lastError), c.text);
        EXPECT_EQ(MIDASclose(), 1);
        EXPECT_EQ(kit::liveObjects("audio"), 0);

        std::vector<std::string> expected = {"sound MIDASstartup -> " + std::string(atStartup ? "0" : "1")};
        if (!atStartup) expected.push_back("sound MIDASinit -> 0");
        expected.push_back("sound MIDASgetLastError -> " + std::to_string(c.lastError));
        expected.push_back("sound MIDASgetErrorMessage " + std::to_string(c.lastError) + " -> \"" + c.text + "\"");
        expected.push_back("sound MIDASclose -> 1");
        EXPECT_EQ(Trace(), expected);
    }
    EXPECT_STREQ(MIDASgetErrorMessage(77), "Unknown error");
    EXPECT_STREQ(MIDASgetErrorMessage(-1), "Unknown error");
    // Each fault was used up: the library starts again.
    EXPECT_EQ(MIDASstartup(), 1);
    EXPECT_EQ(MIDASinit(), 1);
}

TEST_F(SoundLibrary, CallsOutOfOrderFailWithTheirReason) {
    EXPECT_EQ(MIDASinit(), 0);
    EXPECT_STREQ(MIDASgetErrorMessage(MIDASgetLastError()), "Sound library has not been started");
    ASSERT_EQ(MIDASstartup(), 1);
    EXPECT_EQ(MIDASloadModule(kModule.c_str()), 0u);
    EXPECT_EQ(MIDASstartBackgroundPlay(0), 0);
    EXPECT_STREQ(MIDASgetErrorMessage(MIDASgetLastError()), "Sound library has not been initialised");
    ASSERT_EQ(MIDASinit(), 1);
    EXPECT_EQ(MIDASplayModule(0, 1), 0u);
    EXPECT_STREQ(MIDASgetErrorMessage(MIDASgetLastError()), "Invalid module handle");
    // Stopping what never started is harmless.
    EXPECT_EQ(MIDASstopBackgroundPlay(), 1);
}

TEST_F(SoundLibrary, LoadRefusesWhatIsNotAWholeModule) {
    std::ifstream in(kModule, std::ios::binary);
    const std::string song((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(song.size(), 20000u);
    std::string garbage;
    std::uint32_t state = 12345;
    for (int i = 0; i < 4000; ++i) garbage += static_cast<char>((state = state * 1103515245u + 12345u) >> 24);

    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing", (dir_ / "none.mod").string()},
        {"empty", Write("empty.mod", "")},
        {"header cut", Write("header.mod", song.substr(0, 600))},
        {"patterns cut", Write("patterns.mod", song.substr(0, 2000))},
        {"samples cut", Write("samples.mod", song.substr(0, song.size() - 1))},
        {"garbage", Write("garbage.mod", garbage)},
        {"text", Write("text.mod", "This is not music.\r\n")},
        {"directory", dir_.string()},
    };
    ASSERT_EQ(MIDASstartup(), 1);
    ASSERT_EQ(MIDASinit(), 1);
    for (const auto& c : cases) {
        EXPECT_EQ(MIDASloadModule(c.path.c_str()), 0u) << c.what;
        EXPECT_STREQ(MIDASgetErrorMessage(MIDASgetLastError()), "Module file could not be loaded") << c.what;
    }
    EXPECT_EQ(kit::liveObjects("module"), 0);
    EXPECT_EQ(MIDASloadModule(Write("whole.mod", song).c_str()), 1u);
}

// Loads the module again and again while another thread swaps it with a pipe; exits 0 when loads
// went through (a load that waited on the pipe is ended by the alarm instead).
[[noreturn]] void LoadWhileSwapping(const fs::path& song, const fs::path& other) {
    alarm(60);
    if (MIDASstartup() != 1 || MIDASinit() != 1) _exit(2);
    std::atomic<bool> done = false;
    std::thread swapper([&] {
        while (!done) renameat2(AT_FDCWD, song.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    });
    for (int i = 1; i <= 2000; ++i) {
        MIDASloadModule(song.c_str());  // loaded, or refused as no file: either, at once
        if (i % 25 == 0) MIDASclose(), MIDASstartup(), MIDASinit();  // modules go with the library
    }
    done = true;
    swapper.join();
    // Whichever name the module has now, it still loads.
    const fs::path now = fs::is_regular_file(song) ? song : other;
    const int code = MIDASloadModule(now.c_str()) != 0 ? 0 : 10 + MIDASgetLastError();
    std::fflush(nullptr);
    _exit(code);
}

// A pipe swapped in for the module between any two steps of its loading (another program renaming
// files under it) is refused, never waited on: the file is opened once, without blocking, and what
// was opened is what is checked and played.
TEST_F(SoundLibrary, APipeSwappedInForTheModuleNeverBlocks) {
    const fs::path song = dir_ / "song.mod", other = dir_ / "other";
    fs::copy_file(kModule, song);
    ASSERT_EQ(mkfifo(other.c_str(), 0600), 0);
    EXPECT_EXIT(LoadWhileSwapping(song, other), ::testing::ExitedWithCode(0), "");
}

}  // namespace
