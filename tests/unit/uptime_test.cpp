// The program's clock over a long uptime: timeGetTime counts from the kit's start, so the 32-bit
// float seconds that the animation works in (timeGetTime() * 0.001f) step by every millisecond on a
// machine that has been up for weeks, as long as the intro itself has run less than four hours.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>

#include "backend/backend.h"
#include "windows.h"

namespace {

float programSeconds(std::uint32_t ms) { return static_cast<float>(ms) * 0.001f; }

// The first millisecond count from `from` on at which the next millisecond reads the same in
// float seconds, or `to` when there is none before it.
std::uint32_t firstLostStep(std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t t = from; t < to; ++t)
        if (!(programSeconds(t + 1) > programSeconds(t))) return t;
    return to;
}

double machineUptimeSeconds() {
    std::ifstream in("/proc/uptime");
    double seconds = 0;
    in >> seconds;
    return seconds;
}

}  // namespace

TEST(Uptime, TheRealClockCountsFromTheKitsStartNotFromTheMachinesOrSdls) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    // SDL's own count has been running for a while before the kit starts.
    ASSERT_EQ(SDL_Init(SDL_INIT_TIMER), 0) << SDL_GetError();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_GE(SDL_GetTicks64(), 300u);

    kit::selectBackend("sdl");
    ASSERT_TRUE(kit::backend().init());
    const DWORD atStart = timeGetTime();
    EXPECT_LT(atStart, 300u) << "the count starts at the kit's start";
    if (machineUptimeSeconds() > 60.0) {
        EXPECT_LT(atStart, 30000u) << "not at the machine's";
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const DWORD later = timeGetTime();
    EXPECT_GE(later - atStart, 50u) << "it counts milliseconds";
    kit::backend().shutdown();
    SDL_Quit();
}

TEST(Uptime, FloatSecondsStepEveryMillisecondForOverFourHoursFromTheStart) {
    // 2^24 ms (4.66 hours): every count is exact in a float, and the steps stay above the float's
    // spacing up to 16384 s; within that every millisecond is a new time for the animation.
    constexpr std::uint32_t fourHoursAndAHalf = 16'380'000;
    EXPECT_EQ(firstLostStep(0, fourHoursAndAHalf), fourHoursAndAHalf);
    // Counted from a machine's boot three weeks ago, the same clock would move in steps of an
    // eighth of a second: that is what counting from the kit's start avoids.
    constexpr std::uint32_t threeWeeks = 21u * 24 * 3600 * 1000;
    EXPECT_EQ(firstLostStep(threeWeeks, threeWeeks + 1000), threeWeeks);
}
