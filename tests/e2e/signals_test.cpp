// Endings by signal, end to end: an interrupt, a termination or a hang-up in the middle of a run
// leaves every file it was writing whole.
#include <chrono>
#include <thread>

#include "tests/e2e/harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::bytesOf;
using e2e::u32;

}  // namespace

// A signal in the middle of a recording leaves a WAV whose header says what it holds, and no
// capture half written.
TEST(Signals, AnInterruptATerminationOrAHangUpLeavesWholeFiles) {
    std::string scenario;
    for (int frame = 1; frame <= 20000; frame += 2) scenario += "at " + std::to_string(frame) + " capture c.png\n";
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        e2e::Options o;
        o.scenario = scenario;
        o.maxFrames = 20000;
        o.env["QUILLBROOK_WAV"] = "music.wav";
        o.killAfterSeconds = 300;
        o.whileRunning = [sig](pid_t pid, const fs::path& dir) {
            std::error_code ec;
            for (int i = 0; i < 6000 && !(fs::exists(dir / "c.png", ec) && fs::file_size(dir / "music.wav", ec) > 200000);
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            kill(pid, sig);
        };
        const e2e::Run r = e2e::run(o);
        EXPECT_EQ(r.exitCode, 128 + sig) << sig << "\n" << r.dump();
        const std::string wav = bytesOf(r.dir / "music.wav");
        ASSERT_GT(wav.size(), 200000u) << sig;
        EXPECT_EQ(u32(wav, 4), wav.size() - 8) << sig;
        EXPECT_EQ(u32(wav, 40), wav.size() - 44) << sig;
        EXPECT_EQ(u32(wav, 40) % 4, 0u) << sig;
        EXPECT_EQ(e2e::partFiles(r.dir), std::vector<std::string>{}) << sig;
    }
}
