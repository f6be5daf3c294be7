// The SDL backend's sound: through SDL's device (a silent one where the machine has no card), and
// through a PulseAudio server's own stream where one answers, with what is queued there dropped at every
// change of what plays.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <dlfcn.h>
#include <pulse/simple.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/sdl_fixture.h"
#include "tests/unit/temp_dir.h"

extern char** environ;

namespace {

using namespace sdltest;

struct Pulled {
    std::atomic<int> calls{0};
    std::atomic<int> frames{0};
    std::atomic<bool> locked{false};         // the test holds the audio lock
    std::atomic<int> pulledWhileLocked{0};
    std::atomic<int> pulledAfterClose{0};
    std::atomic<bool> closed{false};
};
void pullInto(void* user, std::int16_t* out, int frames) {
    auto* p = static_cast<Pulled*>(user);
    if (p->locked) p->pulledWhileLocked++;
    if (p->closed) p->pulledAfterClose++;
    for (int i = 0; i < frames * 2; ++i) out[i] = std::int16_t(i & 1 ? -1000 : 1000);
    p->frames += frames;
    p->calls++;
}
// Waits until the pull has run `target` times, for at most 3 s.
bool pulledUpTo(const Pulled& p, int target) {
    for (int i = 0; i < 300 && p.calls < target; ++i) SDL_Delay(10);
    return p.calls >= target;
}

TEST(SdlAudio, PullsStereoUntilClosedAndLocksOutThePull) {
    chooseVideoDriver();
    ASSERT_TRUE(sdl().init());
    Pulled pulled;
    // With no sound card this goes through SDL's silent driver, which still pulls in real time.
    ASSERT_TRUE(sdl().openAudio(44100, pullInto, &pulled));
    ASSERT_TRUE(pulledUpTo(pulled, 2));
    EXPECT_GT(pulled.frames.load(), 0);

    // The pull never runs while the lock is held: flagged from inside the pull, the flag raised after
    // the lock is taken and lowered before it is given back; the device then goes on pulling.
    sdl().lockAudio();
    pulled.locked = true;
    const int locked = pulled.calls;
    pulled.locked = false;
    sdl().unlockAudio();
    ASSERT_TRUE(pulledUpTo(pulled, locked + 2));
    EXPECT_EQ(pulled.pulledWhileLocked.load(), 0);

    // Closed, the stream is out of the device's reach at once: the callback (which runs under the
    // device's lock) can no longer reach the pull once closeAudio has returned.
    sdl().lockAudio();
    sdl().closeAudio();
    pulled.closed = true;
    sdl().unlockAudio();
    EXPECT_EQ(kit::sdl::state().pull, nullptr);
    const int closed = pulled.calls;

    // The next stream at the same rate plays on the same device: no new device, no start-up gap.
    const SDL_AudioDeviceID device = kit::sdl::state().audio;
    pulled.closed = false;
    ASSERT_TRUE(sdl().openAudio(44100, pullInto, &pulled));
    EXPECT_EQ(kit::sdl::state().audio, device);
    ASSERT_TRUE(pulledUpTo(pulled, closed + 2));
    EXPECT_EQ(pulled.pulledAfterClose.load(), 0);
    sdl().closeAudio();
    sdl().shutdown();
    forgetVideoDriver();
}


// A PulseAudio server of the test's own with a null sink, as a desktop's sound server would be; not
// ready where pulseaudio is not installed. Clients find it through PULSE_SERVER while it lives.
class PrivateSoundServer {
public:
    PrivateSoundServer() : dir_("kit-pulse") {
        const std::string dir = dir_.path();
        const std::string socket = dir + "/native";
        std::vector<std::string> args = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                         "--use-pid-file=no", "--load=module-null-sink sink_name=kit",
                                         "--load=module-native-protocol-unix socket=" + socket};
        std::vector<std::string> env = {"HOME=" + dir, "XDG_RUNTIME_DIR=" + dir, "PULSE_RUNTIME_PATH=" + dir};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("HOME=", 0) != 0 && std::string(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0)
                env.push_back(*e);
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        for (std::string& e : env) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        const std::string log = dir + "/pulse.log";
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        if (posix_spawnp(&pid_, "pulseaudio", &files, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&files);
        // Ready once its socket is there (a few hundred milliseconds; up to 10 s on a loaded machine).
        for (int i = 0; pid_ > 0 && i < 1000 && access(socket.c_str(), F_OK) != 0; ++i) usleep(10000);
        if (pid_ > 0 && access(socket.c_str(), F_OK) == 0) {
            setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
            ready_ = true;
        }
    }
    ~PrivateSoundServer() {
        unsetenv("PULSE_SERVER");
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    bool ready() const { return ready_; }

private:
    kit::testing::TempDir dir_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// The null sink's monitor, recorded from before the kit's stream opens: every frame the server plays.
class Recorder {
public:
    Recorder() {
        library_ = dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library_) return;
        auto open = reinterpret_cast<decltype(&pa_simple_new)>(dlsym(library_, "pa_simple_new"));
        read_ = reinterpret_cast<decltype(&pa_simple_read)>(dlsym(library_, "pa_simple_read"));
        free_ = reinterpret_cast<decltype(&pa_simple_free)>(dlsym(library_, "pa_simple_free"));
        if (!open || !read_ || !free_) return;
        pa_sample_spec spec{PA_SAMPLE_S16NE, 44100, 2};
        pa_buffer_attr attr{std::uint32_t(-1), std::uint32_t(-1), std::uint32_t(-1), std::uint32_t(-1), 4096};
        // The server's socket is there a moment before it takes clients: asked again for up to 5 s.
        for (int i = 0; i < 100 && !stream_; ++i) {
            int error = 0;
            stream_ = open(nullptr, "kit test", PA_STREAM_RECORD, "kit.monitor", "monitor", &spec, nullptr, &attr, &error);
            if (!stream_) usleep(50000);
        }
        if (!stream_) return;
        running_ = true;
        reader_ = std::thread([this] {
            std::vector<std::int16_t> block(2048);
            int error = 0;
            while (running_ && read_(stream_, block.data(), block.size() * 2, &error) >= 0) {
                std::lock_guard<std::mutex> hold(lock_);
                frames_.insert(frames_.end(), block.begin(), block.end());
            }
        });
    }
    ~Recorder() {
        running_ = false;
        if (reader_.joinable()) reader_.join();  // the monitor runs on: the next read returns
        if (stream_) free_(stream_);
        if (library_) dlclose(library_);
    }
    bool ok() const { return stream_ != nullptr; }
    // The recorded frames whose left sample is `left` and right sample its negation.
    int count(std::int16_t left) {
        std::lock_guard<std::mutex> hold(lock_);
        int n = 0;
        for (std::size_t i = 0; i + 1 < frames_.size(); i += 2) n += frames_[i] == left && frames_[i + 1] == -left;
        return n;
    }

private:
    void* library_ = nullptr;
    decltype(&pa_simple_read) read_ = nullptr;
    decltype(&pa_simple_free) free_ = nullptr;
    pa_simple* stream_ = nullptr;
    std::atomic<bool> running_{false};
    std::thread reader_;
    std::mutex lock_;
    std::vector<std::int16_t> frames_;
};

// A steady tone whose level the test changes under the audio lock, as the program changes the music.
struct Tone {
    std::atomic<std::int16_t> level{1000};
    std::atomic<int> framesAtFirstLevel{0};
};
void pullTone(void* user, std::int16_t* out, int frames) {
    auto* tone = static_cast<Tone*>(user);
    const std::int16_t level = tone->level;
    for (int i = 0; i < frames; ++i) {
        out[2 * i] = level;
        out[2 * i + 1] = std::int16_t(-level);
    }
    if (level == 1000) tone->framesAtFirstLevel += frames;
}

TEST(SdlAudio, PlaysThroughTheSoundServersStreamAndDropsItsQueueAtEveryChange) {
    PrivateSoundServer server;
    if (!server.ready()) GTEST_SKIP() << "no pulseaudio to start";
    Recorder recorder;
    ASSERT_TRUE(recorder.ok()) << "cannot record the null sink's monitor";
    chooseVideoDriver();
    ASSERT_TRUE(sdl().init());
    Tone tone;
    ASSERT_TRUE(sdl().openAudio(44100, pullTone, &tone));
    EXPECT_TRUE(kit::sdl::pulseRunning());
    EXPECT_EQ(kit::sdl::state().audio, 0u) << "the music went through SDL's device";

    // Playing, with the server's queue (about half a second) filled.
    for (int i = 0; i < 500 && recorder.count(1000) < 44100; ++i) SDL_Delay(10);
    ASSERT_GE(recorder.count(1000), 44100) << "the first tone was not heard";

    // A change under the lock: what the server still has queued of the first tone is never played, and
    // the second is heard. Without the drop every frame pulled would be played, in order.
    sdl().lockAudio();
    tone.level = 3000;
    const int pulledFirst = tone.framesAtFirstLevel;
    sdl().unlockAudio();
    for (int i = 0; i < 500 && recorder.count(3000) < 4410; ++i) SDL_Delay(10);
    EXPECT_GE(recorder.count(3000), 4410) << "the second tone was not heard";
    const int playedFirst = recorder.count(1000);
    EXPECT_LT(playedFirst, pulledFirst - 4410) << "less than 100 ms of the queued tone was dropped";

    sdl().closeAudio();
    sdl().shutdown();
    forgetVideoDriver();
}

}  // namespace
