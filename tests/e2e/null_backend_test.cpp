// The null backend, the template a port starts from: with no window, no sound and no input the whole
// intro runs on the real clock to its frame limit and ends as if its window had been closed.
#include "tests/e2e/harness.h"

TEST(NullBackend, RunsTheIntroToItsFrameLimitAndEndsWithZero) {
    e2e::Options o;
    o.maxFrames = 60;
    o.env = {{"QUILLBROOK_BACKEND", "null"}};
    o.killAfterSeconds = 60;  // a backend that never delivers its close request would run for ever
    const e2e::Run r = e2e::run(o);
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    EXPECT_EQ(r.stderrText, "");
    // The program went all the way: no prompt could be shown (an empty slot answers at once), the
    // music loaded and played to a silent output, and the close at the limit ended it.
    EXPECT_EQ(r.count("msgbox"), 0) << r.dump();
    EXPECT_TRUE(r.has("sound MIDASloadModule \"Brimvale2.mod\" -> 1")) << r.dump();
    EXPECT_EQ(r.trace.empty() ? "" : r.trace.back(), "exit 0") << r.dump();
}
