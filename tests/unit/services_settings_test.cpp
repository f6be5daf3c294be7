// The QUILLBROOK_* settings: read together, and only when asked to read them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "services/settings.h"

namespace {

TEST(Settings, ReadOnceUntilReadAgain) {
    setenv("QUILLBROOK_TRACE", "t.txt", 1);
    setenv("QUILLBROOK_DEBUG", "1", 1);
    setenv("QUILLBROOK_HARDWARE", "1", 1);
    setenv("QUILLBROOK_MAX_FRAMES", "ten", 1);
    kit::readSettings();
    const kit::Settings& s = kit::settings();
    EXPECT_EQ(s.trace, "t.txt");
    EXPECT_TRUE(s.debug);
    EXPECT_TRUE(s.hardware);
    EXPECT_EQ(s.maxFrames, "ten");

    setenv("QUILLBROOK_HARDWARE", "yes", 1);  // only 1 offers the device
    unsetenv("QUILLBROOK_DEBUG");
    EXPECT_TRUE(kit::settings().hardware) << "the environment is not read again by itself";
    kit::readSettings();
    EXPECT_FALSE(kit::settings().hardware);
    EXPECT_FALSE(kit::settings().debug);

    for (const char* name : {"QUILLBROOK_TRACE", "QUILLBROOK_HARDWARE", "QUILLBROOK_MAX_FRAMES"}) unsetenv(name);
    kit::readSettings();
    EXPECT_EQ(kit::settings().trace, "");
}

// Debug output only when asked for in so many words; set to 0, no or nothing, it stays off.
TEST(Settings, DebugOnlyWhenSwitchedOn) {
    const struct {
        const char* value;
        bool on;
    } cases[] = {{"1", true}, {"yes", true}, {"TRUE", true}, {"on", true},  {"0", false},
                 {"", false},  {"no", false}, {"false", false}, {"off", false}, {"2", false}};
    for (const auto& c : cases) {
        setenv("QUILLBROOK_DEBUG", c.value, 1);
        kit::readSettings();
        EXPECT_EQ(kit::settings().debug, c.on) << "'" << c.value << "'";
    }
    unsetenv("QUILLBROOK_DEBUG");
    kit::readSettings();
    EXPECT_FALSE(kit::settings().debug);
}

// One reading of a number for every setting and scenario word: the whole word, nothing around it.
TEST(Settings, NumbersAreTheWholeWord) {
    const struct {
        const char* word;
        bool ok;
        long long value;
    } cases[] = {
        {"5", true, 5},     {"-5", true, -5},   {"0x1F", true, 31}, {"9223372036854775807", false, 0},
        {" 5", false, 0},   {"5 ", false, 0},   {"+5", false, 0},   {"", false, 0},
        {"0x", false, 0},   {"5x", false, 0},   {"-", false, 0},    {"0x7FFFFFFFFFFFFFFF", true, 0x7FFFFFFFFFFFFFFF},
        {"0x8000000000000000", false, 0},
    };
    for (const auto& c : cases) {
        long long value = 0;
        EXPECT_EQ(kit::parseNumber(c.word, &value), c.ok) << "'" << c.word << "'";
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.word;
        }
    }
}

}  // namespace
