// The program's clock over a long uptime: timeGetTime counts from the kit's start, not from the
// machine's boot, so the 32-bit float seconds that the animation works in step by every millisecond
// for the first 2^24 ms (4.66 hours) of a run, however long the machine has been up.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <fstream>

#include "backend/backend.h"
#include "windows.h"

namespace {

double machineUptimeSeconds() {
    std::ifstream in("/proc/uptime");
    double seconds = 0;
    in >> seconds;
    return seconds;
}

TEST(Uptime, TheRealClockCountsFromTheKitsStartNotFromTheMachines) {
    if (machineUptimeSeconds() < 120.0) GTEST_SKIP() << "the machine has only just started";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    kit::selectBackend("sdl");
    ASSERT_TRUE(kit::backend().init());
    // A minute is far more than any start takes, and far less than the machine has been up.
    EXPECT_LT(timeGetTime(), 60000u);
    kit::backend().shutdown();
}

}  // namespace
