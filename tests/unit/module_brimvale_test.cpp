// The intro's own module: it is heard through the sound library for every second of its first
// minute, it never clips, and the generator makes it again byte for byte from its score.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "midas.h"
#include "sound/stream.h"
#include "tests/unit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Checks the song from three sides: the samples the sound library mixes from it, the file's own
// bytes with what libopenmpt reads from them, and the file the generator writes from the score.
// The first test starts the library, then loads and plays the module, and only then pulls samples,
// measuring them one second at a time. The generator tests are built only where QUILL_MODGEN_EXE
// is defined, and keep their output and error text in a temporary directory.
const std::string kModule = std::string(QUILL_DATA_DIR) + "/Brimvale2.mod";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(BrimvaleModule, SoundsEverySecondOfItsFirstMinuteWithoutClipping) {
    kit::selectBackend("headless");
    ASSERT_EQ(MIDASstartup(), 1);
    ASSERT_EQ(MIDASinit(), 1);
    ASSERT_EQ(MIDASstartBackgroundPlay(0), 1);
    MIDASmodule module = MIDASloadModule(kModule.c_str());
    ASSERT_NE(module, 0u);
    ASSERT_NE(MIDASplayModule(module, 1), 0u);

    // Pulled in the small pieces an audio device asks for.
    const int rate = sound::kRate, piece = 1024;
    // Two samples to a frame: pullSamples counts frames, so the write position moves by 2 * done
    // while the loop counts done. The last piece is cut to rate - done frames and ends exactly at
    // the buffer's end.
    std::vector<std::int16_t> second(2 * rate);
    for (int s = 0; s < 60; ++s) {
        for (int done = 0; done < rate; done += piece)
            sound::pullSamples(nullptr, second.data() + 2 * done, std::min(piece, rate - done));
        double energy = 0.0;
        int peak = 0;
        for (std::int16_t v : second) {
            energy += double(v) * v;
            peak = std::max(peak, std::abs(int{v}));
        }
        // The 1e-12 keeps log10 away from zero: a silent second comes out at -240 dB and fails the
        // lower bound instead of giving minus infinity.
        const double rmsDb = 20.0 * std::log10(std::sqrt(energy / second.size()) / 32768.0 + 1e-12);
        EXPECT_GT(rmsDb, -30.0) << "second " << s;
        EXPECT_LT(rmsDb, -10.0) << "second " << s;
        EXPECT_LT(peak, 32767) << "second " << s;
    }
    MIDASclose();
}

TEST(BrimvaleModule, IsAFourChannelProTrackerSongOf70To100Seconds) {
    const std::string bytes = ReadAll(kModule);
    // 1084 is the header before the patterns: 20 for the title, 31 * 30 for the samples, 2 + 128
    // for the order, 4 for the tag. Stopping here on a short or unreadable file also keeps
    // substr(1080) within the string.
    ASSERT_GT(bytes.size(), 1084u);
    EXPECT_EQ(bytes.substr(1080, 4), "M.K.");
    openmpt_module* song = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(openmpt_module_get_num_channels(song), 4);
    const double seconds = openmpt_module_get_duration_seconds(song);
    EXPECT_GE(seconds, 70.0);
    EXPECT_LE(seconds, 100.0);
    openmpt_module_destroy(song);
}

#ifdef QUILL_MODGEN_EXE
class ModuleGenerator : public ::testing::Test {
protected:
    // Runs the generator; its exit status, with what it said on standard error in *said.
    int Run(const fs::path& score, const fs::path& out, std::string* said) const {
        const std::string command = std::string("'") + QUILL_MODGEN_EXE + "' '" + score.string() + "' '" +
                                    out.string() + "' 2>'" + (dir_ / "said.txt").string() + "'";
        const int status = std::system(command.c_str());
        *said = ReadAll(dir_ / "said.txt");
        // A status that is not a normal exit becomes -1, which matches neither the 0 nor the 1 the
        // tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    kit::testing::TempDir temp_{"quill-modgen"};
    const fs::path& dir_ = temp_.path();
};

TEST_F(ModuleGenerator, MakesTheShippedModuleAgainByteForByte) {
    std::string said;
    ASSERT_EQ(Run(fs::path(QUILL_SOURCE_DIR) / "tools/music/brimvale.score", dir_ / "out.mod", &said), 0) << said;
    const std::string made = ReadAll(dir_ / "out.mod");
    // The sizes are compared apart so that a difference in length shows as two numbers; the
    // contents go through EXPECT_TRUE, which does not print both binary strings.
    EXPECT_EQ(made.size(), ReadAll(kModule).size());
    EXPECT_TRUE(made == ReadAll(kModule)) << "data/Brimvale2.mod is not what tools/music/brimvale.score makes";
}

TEST_F(ModuleGenerator, NamesTheLineOfAScoreMistake) {
    const std::string head = "instrument 01 lead 40 \"Lead\"\ntrack t 16\n00 C-2 01\n";
    const struct {
        const char* what;
        std::string score;
        const char* message;
    } cases[] = {
        {"note", head + "04 H-2 01\n", "line 4: bad note \"H-2\""},
        {"row", head + "16 C-2 01\n", "line 4: row \"16\" out of range"},
        {"track", head + "pattern 00 t u - -\norder 00\n", "line 4: no track \"u\""},
        {"rows", head + "track v 24\npattern 00 t v - -\norder 00\n", "line 5: \"v\" is not a whole part of 64 rows"},
        {"instrument", head + "04 C-2 02\npattern 00 t - - -\norder 00\n", "instrument 2 is used but not defined"},
        {"voice", "instrument 01 harp 40 \"Harp\"\npattern 00 - - - -\norder 00\n", "no voice \"harp\""},
    };
    for (const auto& c : cases) {
        // The temporary stream closes at the end of the statement, so the score is complete on
        // disk before the generator opens it.
        std::ofstream(dir_ / "bad.score") << c.score;
        std::string said;
        EXPECT_EQ(Run(dir_ / "bad.score", dir_ / "bad.mod", &said), 1) << c.what;
        EXPECT_NE(said.find(c.message), std::string::npos) << c.what << ": " << said;
    }
}
#endif

}  // namespace
