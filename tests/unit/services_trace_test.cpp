// The trace and the services beside it: quoting, lines written and flushed, the live-object
// report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kitinternal.h"
#include "services/objects.h"
#include "services/trace.h"

namespace {

// Checks the trace by reading back the file it writes: tests point setTraceOutput at a path, make
// calls that trace, then compare what Lines returns. The output setting and the live-object counts
// belong to the whole process, so the fixture switches tracing off afterwards, and the counting
// test takes back what it added. Quoting is checked on its own, without a file.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

TEST(Trace, QuoteEscapesWhatWouldBreakALine) {
    const struct {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"plain text", "plain text"},
        {"two\nlines", "two\\nlines"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"back\\slash", "back\\\\slash"},
        {"tab\there\r\x01\x7f", "tab\\x09here\\x0D\\x01\\x7F"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},  // bytes above ASCII pass through
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::traceQuote(c.text), c.quoted) << c.text;
    EXPECT_EQ(kit::traceQuote(nullptr), "");
}

class TraceFile : public ::testing::Test {
protected:
    // The process id keeps test processes running at the same time from sharing a file.
    void SetUp() override { path_ = "/tmp/quill-trace-" + std::to_string(getpid()) + ".txt"; }
    void TearDown() override {
        kit::setTraceOutput(nullptr);
        std::remove(path_.c_str());
    }
    std::string path_;
};

TEST_F(TraceFile, LinesAreWrittenOnlyWhileTracing) {
    kit::setTraceOutput(nullptr);
    EXPECT_FALSE(kit::traceEnabled());
    kit::trace("lost %d", 1);
    kit::setTraceOutput(path_.c_str());
    EXPECT_TRUE(kit::traceEnabled());
    kit::trace("frame %d", 1);
    kit::trace("sound %s -> %d", "MIDASstartup", 1);
    // The output is still open here, so the lines can be read only if they were already flushed.
    // The line traced before the output was set must be absent.
    EXPECT_EQ(Lines(path_), (std::vector<std::string>{"frame 1", "sound MIDASstartup -> 1"}));  // flushed
}

TEST_F(TraceFile, LiveObjectReportTracesKindsStillAlive) {
    kit::setTraceOutput(path_.c_str());
    // Other code in the process may hold objects, so the total is checked against this baseline: 1
    // + 1 + 1 - 1 adds 2.
    const int before = kit::liveObjects(nullptr);
    kit::countObject("test-surface", 1);
    kit::countObject("test-surface", 1);
    kit::countObject("test-dc", 1);
    kit::countObject("test-dc", -1);
    EXPECT_EQ(kit::liveObjects("test-surface"), 2);
    EXPECT_EQ(kit::liveObjects("test-dc"), 0);
    EXPECT_EQ(kit::liveObjects("test-never"), 0);
    EXPECT_EQ(kit::liveObjects(nullptr), before + 2);
    kit::reportLiveObjects();
    const std::vector<std::string> lines = Lines(path_);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "live test-surface 2"), lines.end());
    // A kind whose count has returned to zero gets no line.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "live test-dc 0"), lines.end());
    kit::countObject("test-surface", -2);
}

}  // namespace
