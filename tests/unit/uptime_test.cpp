// The program's clock over a long uptime: timeGetTime counts from the kit's start, not from the
// machine's boot, so the 32-bit float seconds that the animation works in step by every millisecond
// for the first 2^14 s (4 h 33 min) of a run, however long the machine has been up.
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

// What a clock counted from the start buys: the animation takes its seconds from the clock as a
// float (milliseconds times 0.001), and every millisecond moves them until 2^14 s (4 h 33 min);
// counted from a boot three weeks ago they would move only every eighth of a second.
TEST(Uptime, FloatSecondsStepByTheMillisecondOnlyForTheFirstHours) {
    // How many different values the seconds take over the second of clock that starts at `ms`.
    auto steps = [](std::uint32_t ms) {
        int distinct = 0;
        for (std::uint32_t t = ms; t < ms + 1000; ++t)
            distinct += static_cast<float>(t) * 0.001f != static_cast<float>(t + 1) * 0.001f;
        return distinct;
    };
    const struct {
        std::uint32_t ms;
        int steps;
    } cases[] = {
        {0, 1000},
        {3600000, 1000},                // an hour in
        {16382000, 1000},               // a second before 2^14 s (4 h 33 min)
        {16384000, 512},                // the second after it
        {21u * 24 * 3600 * 1000, 8},    // three weeks after a boot
    };
    for (const auto& c : cases) EXPECT_EQ(steps(c.ms), c.steps) << c.ms << " ms";
}

}  // namespace
