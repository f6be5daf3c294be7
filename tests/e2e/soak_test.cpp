// A short soak: 10,000 frames with surfaces lost every 1,000, a resize every 5,000, a switch between
// full screen and a window every 7,000 and the firework stopped and started every 3,000. Every
// rebuild restarts the music, nothing fails, and nothing is left alive at the end. (The long soak,
// with its memory figures, is the benchmark bench/soak_bench.cpp.)
#include <algorithm>

#include "tests/e2e/harness.h"

namespace {

constexpr int kFrames = 10000;

std::string soakScenario(int frames) {
    std::vector<std::pair<int, std::string>> events;
    for (int f = 1000; f <= frames; f += 1000) events.push_back({f, "lose-surfaces"});
    for (int f = 5000, i = 0; f <= frames; f += 5000, ++i)
        events.push_back({f, i % 2 ? "resize 640 480" : "resize 800 600"});
    for (int f = 7000; f <= frames; f += 7000) events.push_back({f, "key alt+return"});
    for (int f = 3000; f <= frames; f += 3000) events.push_back({f, "key return"});
    std::stable_sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::string text;
    for (auto& [frame, action] : events) text += "at " + std::to_string(frame) + " " + action + "\n";
    return text + "at " + std::to_string(frames) + " key escape\n";
}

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
