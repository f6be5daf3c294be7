// The QUILLBROOK_* settings: read together, and only when asked to read them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "services/settings.h"

namespace {

TEST(Settings, ReadOnceUntilReadAgain) {
    setenv("QUILLBROOK_TRACE", "t.txt", 1);
    setenv("QUILLBROOK_DEBUG", "", 1);  // set, even empty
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

}  // namespace
