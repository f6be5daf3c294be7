// Endings by signal, end to end: an interrupt, a termination or a hang-up in the middle of a run
// leaves every file it was writing whole.
#include <fcntl.h>
#include <sys/ioctl.h>

#include <chrono>
#include <thread>

#include "tests/e2e/capture.h"
#include "tests/e2e/harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::bytesOf;
using e2e::u32;

// A pipe for a run's standard error, both ends closed on exec; the run reopens the write end by
// this name.
struct ErrorPipe {
    int read = -1, write = -1;
    ErrorPipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) read = fds[0], write = fds[1];
    }
    ~ErrorPipe() {
        closeRead();
        closeWrite();
    }
    std::string name() const { return "/dev/fd/" + std::to_string(write); }
    void closeRead() {
        if (read >= 0) close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0) close(write);
        write = -1;
    }
    // Reads `count` bytes (fewer at the end), as `head -c` does before it leaves.
    void take(std::size_t count) {
        char buffer[256];
        for (std::size_t got = 0; got < count;) {
            const ssize_t n = ::read(read, buffer, std::min(sizeof buffer, count - got));
            if (n <= 0) break;
            got += std::size_t(n);
        }
    }
};

// Whether the WAV's header says the size the file has.
void expectWholeWav(const fs::path& path) {
    const std::string wav = bytesOf(path);
    ASSERT_GT(wav.size(), 44u) << path;
    EXPECT_EQ(u32(wav, 4), wav.size() - 8) << path;
    EXPECT_EQ(u32(wav, 40), wav.size() - 44) << path;
}

}  // namespace

// A signal in the middle of a recording leaves a WAV whose header says what it holds, and no
// capture half written.
TEST(Signals, AnInterruptATerminationOrAHangUpLeavesWholeFiles) {
    std::string scenario;
    for (int frame = 1; frame <= 1000; frame += 2) scenario += "at " + std::to_string(frame) + " capture c.png\n";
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

// A trace and a recording whose reader leaves (`2>&1 | head -c 20000`): the closed pipe is a write
// error, not an ending; the WAV is finished whole and the exit status says the trace failed (4).
TEST(Signals, AClosedPipeIsAWriteErrorForTheIntro) {
    const fs::path dir = e2e::freshDir("");
    for (const char* name : {"Pelmora.dat", "Brimvale2.mod"}) fs::copy_file(fs::path(QUILL_DATA_DIR) / name, dir / name);
    ErrorPipe errors;
    e2e::Launch l;
    l.exe = QUILLBROOK_EXE;
    l.dir = dir;
    l.unset = {"QUILLBROOK_DEBUG", "QUILLBROOK_SCENARIO", "QUILLBROOK_HARDWARE"};
    l.env = {{"QUILLBROOK_BACKEND", "headless"}, {"QUILLBROOK_TRACE", "-"}, {"QUILLBROOK_WAV", "music.wav"},
             {"QUILLBROOK_MAX_FRAMES", "1000"}};
    l.stderrName = errors.name();
    l.killAfterSeconds = 300;
    const pid_t pid = e2e::launch(l);
    errors.closeWrite();
    errors.take(2000);
    errors.closeRead();
    EXPECT_EQ(e2e::waitExit(pid), 4);
    expectWholeWav(dir / "music.wav");
}

#if defined(QUILLBROOK_CAPTURE_EXE)
using namespace e2e::capture;

// The capture's own messages to a pipe that closes early: the recording is finished and kept as if
// nothing had happened (the run once died of SIGPIPE, leaving its staging folder and locks).
TEST(Signals, AClosedPipeCostsTheCaptureOnlyItsMessages) {
    const fs::path dir = e2e::freshDir("");
    ErrorPipe errors;
    const pid_t pid = launch({"--frames", "60", "--out", "F", "--video", "p.mp4"}, dir, {}, errors.name());
    errors.closeWrite();
    errors.take(20);
    errors.closeRead();
    EXPECT_EQ(e2e::waitExit(pid), 0);
    EXPECT_TRUE(fs::exists(dir / "F" / "frame-000060.png"));
    expectWholeWav(dir / "F" / "music.wav");
    EXPECT_GT(fs::file_size(dir / "p.mp4"), 0u);
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// Started with hang-ups ignored (nohup), the capture keeps ignoring them and records every frame.
TEST(Signals, AHangUpIgnoredAtTheStartStaysIgnored) {
    const fs::path dir = e2e::freshDir("");
    e2e::Launch l;
    l.exe = "/bin/sh";
    l.args = {"-c", "trap '' HUP; exec \"$0\" \"$@\"", QUILLBROOK_CAPTURE_EXE, "--frames", "150", "--no-audio", "--out", "o"};
    l.dir = dir;
    l.unset = {"QUILLBROOK_TRACE", "QUILLBROOK_SCENARIO", "QUILLBROOK_WAV", "QUILLBROOK_MAX_FRAMES"};
    l.killAfterSeconds = 300;
    const pid_t pid = e2e::launch(l);
    ASSERT_TRUE(waitFor([&] { return !stagingOf(dir, "o").empty(); }));
    kill(pid, SIGHUP);
    EXPECT_EQ(e2e::waitExit(pid), 0) << e2e::readAll(dir / "stderr.txt");
    CaptureRun recorded;
    recorded.out = dir / "o";
    EXPECT_EQ(recorded.files(), frameNames(150));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// An interrupt while the run waits on a full pipe (its trace to a standard error nobody reads)
// ends it at once, keeping what it recorded: it once resumed the wait for good.
TEST(Signals, AnInterruptEndsAWaitAtOnce) {
    const fs::path dir = e2e::freshDir("");
    ErrorPipe errors;
    ASSERT_GE(fcntl(errors.write, F_SETPIPE_SZ, 4096), 0);
    Limits traced;
    traced.env["QUILLBROOK_TRACE"] = "-";
    const pid_t pid = launch({"--frames", "100000", "--every", "100", "--no-audio", "--out", "o"}, dir, traced,
                             errors.name());
    errors.closeWrite();
    // Nearly full: the next line or two do not fit, and the run waits in its write.
    int queued = 0;
    const bool full = waitFor([&] { return ioctl(errors.read, FIONREAD, &queued) == 0 && queued >= 3584; });
    if (!full) kill(pid, SIGKILL);
    ASSERT_TRUE(full) << queued << " bytes queued";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, SIGTERM);
    int status = 0;
    const bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "still waiting a minute after the interrupt";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    EXPECT_TRUE(fs::exists(dir / "o" / "frame-000001.png"));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}
#endif
