// The module player over libopenmpt: a small ProTracker module built here loads, sounds, and keeps
// playing past its end; anything that is not a module is refused with a reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "backend/module.h"
#include "tests/unit/temp_dir.h"


namespace {

// One pattern of 64 rows that strikes a looped square wave on its first row: about 7.7 seconds
// at the default speed, after which the song would end if it did not repeat.
std::vector<std::uint8_t> MakeModule() {
    std::vector<std::uint8_t> m(20 + 31 * 30 + 2 + 128 + 4, 0);
    std::memcpy(m.data(), "test song", 9);
    std::uint8_t* sample = m.data() + 20;
    std::memcpy(sample, "square", 6);
    sample[22] = 0, sample[23] = 32;  // length in words
    sample[25] = 64;                  // volume
    sample[26] = 0, sample[27] = 0;   // loop start
    sample[28] = 0, sample[29] = 32;  // loop length in words
    m[20 + 31 * 30] = 1;              // song length
    m[20 + 31 * 30 + 1] = 127;
    std::memcpy(m.data() + 20 + 31 * 30 + 2 + 128, "M.K.", 4);
    std::vector<std::uint8_t> pattern(64 * 4 * 4, 0);
    const int period = 428;
    pattern[0] = static_cast<std::uint8_t>(period >> 8);  // sample 1: high nibble 0
    pattern[1] = period & 0xFF;
    pattern[2] = 0x10;  // sample 1: low nibble, no effect
    m.insert(m.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < 64; ++i) m.push_back(i < 32 ? 100 : static_cast<std::uint8_t>(-100));
    return m;
}

class ModulePlayer : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    static bool Sounds(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (samples[i] != 0) return true;
        return false;
    }
    kit::testing::TempDir temp_{"quill-module"};
    const std::string dir_ = temp_.path().string();
};

TEST_F(ModulePlayer, PlaysAndRepeatsPastTheEnd) {
    std::string error;
    kit::Module* module = kit::moduleLoad(Write("song.mod", MakeModule()).c_str(), &error);
    ASSERT_NE(module, nullptr) << error;
    const int rate = 8000;
    std::vector<std::int16_t> samples(rate * 2);
    for (int second = 0; second < 10; ++second) {
        ASSERT_EQ(kit::moduleRender(module, rate, samples.data(), rate), rate) << second;
        if (second == 0 || second == 9) {
            EXPECT_TRUE(Sounds(samples, 0, samples.size())) << second;
        }
    }
    kit::moduleFree(module);
}

TEST_F(ModulePlayer, NonModulesAreRefusedWithAReason) {
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o', '\n'};
    const struct {
        const char* what;
        std::string path;
        const char* reason;
    } cases[] = {
        {"missing", dir_ + "/none.mod", "No such file or directory"},
        {"empty", Write("empty.mod", {}), "is empty"},
        {"text", Write("text.mod", text), "is not a module"},
        {"directory", dir_, "Is a directory"},
        {"device, read without end", "/dev/zero", "not a regular file"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(kit::moduleLoad(c.path.c_str(), &error), nullptr) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST_F(ModulePlayer, RenderWithoutAModuleGivesSilence) {
    std::vector<std::int16_t> samples(64, 7);
    EXPECT_EQ(kit::moduleRender(nullptr, 44100, samples.data(), 32), 0);
    EXPECT_FALSE(Sounds(samples, 0, samples.size()));
}

}  // namespace
