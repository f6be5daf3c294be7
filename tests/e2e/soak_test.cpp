// A short soak: 10,000 frames with surfaces lost every 1,000, a resize every 5,000, a switch between
// full screen and a window every 7,000 and the firework stopped and started every 3,000. Every
// rebuild restarts the music, nothing fails, and nothing is left alive at the end. (The long soak,
// with its memory figures, is the benchmark bench/soak_bench.cpp.)
#include <algorithm>

#include "tests/e2e/harness.h"
#include "tests/soak_scenario.h"

namespace {

constexpr int kFrames = 10000;

}  // namespace

TEST(Soak, TenThousandFramesOfRebuildsAndLossesRestartTheMusicEachTimeAndLeakNothing) {
    e2e::Options o;
    o.scenario = soakScenario(kFrames);
    o.maxFrames = kFrames + 10;
    e2e::Run r = e2e::run(o);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.frames(), kFrames);
    EXPECT_EQ(r.count("msgbox"), 0);
    EXPECT_EQ(r.count("input lose-surfaces"), kFrames / 1000);
    EXPECT_EQ(r.trace.back(), "exit 0");
    EXPECT_EQ(r.count("live "), 0) << "objects left alive";
    EXPECT_EQ(r.count("debug \"DestroyObjects"), 0) << "a stop found references left";

    // Every close of the sound library but the last is a rebuild, and the music plays again
    // before the next close. The switch into a window and the resize in it each rebuilt.
    std::vector<int> closes;
    for (int i = 0; i < static_cast<int>(r.trace.size()); ++i)
        if (r.trace[i] == "sound MIDASclose -> 1") closes.push_back(i);
    ASSERT_EQ(closes.size(), 3u);
    for (std::size_t k = 0; k + 1 < closes.size(); ++k) {
        const int replay = r.find("sound MIDASplayModule 1 1 -> 1", closes[k]);
        EXPECT_GT(replay, closes[k]);
        EXPECT_LT(replay, closes[k + 1]) << "rebuild " << k + 1 << " did not restart the music";
    }
}
