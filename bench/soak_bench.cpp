// The soak: the whole intro on the headless backend for 200,000 frames (and a short 10,000), with
// surfaces lost every 1,000 frames, a resize every 5,000, a switch between full screen and a window
// every 7,000 and the firework stopped or started every 3,000. It runs in a child process of its
// own, samples the resident memory as frames are presented, and checks that after the warm-up it
// grows by less than 1 MiB and that the trace shows every rebuild restarting the music.
//
// It is run only when asked for by name, so that the figures' table is never measured beside it:
//   build/quill_bench --benchmark_filter=soak/200000     (or soak/10000, which scripts/test runs)
// Its figures are printed on standard output as one "soak:" line.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/soak_scenario.h"
#include "backend/backend.h"
#include "backend/headless/headless.h"
#include "kitmain.h"

// The program's entry point (shell/app.h declares it too, but with the program's runtime macros).
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

namespace {

namespace fs = std::filesystem;

constexpr long kAllowedGrowthKiB = 1024;
constexpr int kWarmUp = 30000;
constexpr int kSampleEvery = 1000;

// What the child process hands back.
struct Sampled {
    int frames = 0;
    int exitCode = -1;
    long warmKiB = 0;  // resident memory at the end of the warm-up
    long endKiB = 0;   // at the last frame
    long maxKiB = 0;   // the most at any sample after the warm-up
};

long residentKiB() {
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return -1;
    const bool read = std::fscanf(f, "%ld %ld", &pages, &resident) == 2;
    std::fclose(f);
    return read ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// Runs in the child, with every presented frame: reads the memory at the samples, allocating nothing.
struct Sampler {
    int warmUp = 0;
    int frames = 0;
    Sampled result;
};
Sampler sampler;

void sampleFrame(const kit::Frame&, void*) {
    const int n = kit::headless::presentedFrames();
    if (n != sampler.warmUp && n != sampler.frames && n % kSampleEvery != 0) return;
    const long kib = residentKiB();
    if (n == sampler.warmUp) sampler.result.warmKiB = kib;
    if (n > sampler.warmUp) sampler.result.maxKiB = std::max(sampler.result.maxKiB, kib);
    if (n == sampler.frames) sampler.result.endKiB = kib;
}

// The intro in a folder of its own holding the two data files from beside this program.
Sampled runChild(int frames, int warmUp, const fs::path& dir) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("QUILLBROOK_TRACE", "trace.txt", 1);
        unsetenv("QUILLBROOK_DEBUG");
        kit::selectBackend("headless");
        kit::headless::HeadlessConfig config;
        config.scenario = soakScenario(frames);
        config.scenarioName = "soak";
        config.maxFrames = frames + 10;
        config.wavPath = "";
        kit::headless::configure(config);
        sampler.warmUp = warmUp;
        sampler.frames = frames;
        kit::headless::setFrameSink(sampleFrame, nullptr);
        sampler.result.exitCode = KitRunProgram(WinMain, 0, nullptr);
        sampler.result.frames = kit::headless::presentedFrames();
        const bool sent = write(channel[1], &sampler.result, sizeof sampler.result) == sizeof sampler.result;
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    Sampled result;
    const bool got = pid > 0 && read(channel[0], &result, sizeof result) == sizeof result;
    close(channel[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) result.exitCode = -1;
    return result;
}

// "" when the trace is as it should be, else what is wrong. `rebuilds` counts the sound library's
// closes before the last: each is a rebuild, and each must be followed by the music playing again.
std::string checkTrace(const fs::path& file, int* rebuilds) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("frame ", 0) != 0) lines.push_back(line);  // 200,000 of those say nothing here
    std::vector<std::size_t> closes;
    int switches = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == "sound MIDASclose -> 1") closes.push_back(i);
        if (lines[i] == "input key alt+return") ++switches;
        if (lines[i].rfind("msgbox", 0) == 0) return "a message box: " + lines[i];
        if (lines[i].rfind("live ", 0) == 0) return "left alive at the end: " + lines[i];
        if (lines[i].rfind("debug \"DestroyObjects", 0) == 0) return "a stop found references left";
    }
    if (lines.empty() || lines.back() != "exit 0") return "the run did not end with exit 0";
    *rebuilds = closes.empty() ? 0 : static_cast<int>(closes.size()) - 1;
    if (*rebuilds < switches) return "fewer rebuilds than switches between full screen and a window";
    for (std::size_t k = 0; k + 1 < closes.size(); ++k) {
        const auto from = lines.begin() + static_cast<long>(closes[k]);
        const auto to = lines.begin() + static_cast<long>(closes[k + 1]);
        if (std::find(from, to, "sound MIDASplayModule 1 1 -> 1") == to)
            return "rebuild " + std::to_string(k + 1) + " did not restart the music";
    }
    return "";
}

void Soak(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    // The warm-up passes every screen of the run once (the 800 by 600 window first comes at frame
    // 25,000) and ends in full screen, as the run does. A run too short for it is measured from its
    // middle, and its memory is reported but not judged: it ends in another mode than it started.
    const bool judged = frames >= 2 * kWarmUp;
    const int warmUp = judged ? kWarmUp : frames / 2;
    const fs::path dir = fs::temp_directory_path() / ("quill-soak-" + std::to_string(getpid()));
    const fs::path data = fs::read_symlink("/proc/self/exe").parent_path();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::error_code ec;
        fs::copy_file(data / "Pelmora.dat", dir / "Pelmora.dat", ec);
        fs::copy_file(data / "Brimvale2.mod", dir / "Brimvale2.mod", ec);
        state.ResumeTiming();

        const Sampled s = runChild(frames, warmUp, dir);

        state.PauseTiming();
        int rebuilds = 0;
        std::string problem = checkTrace(dir / "trace.txt", &rebuilds);
        // The end and the end of the warm-up are both full screen at 640x480: like with like.
        const long growth = s.endKiB - s.warmKiB;
        if (s.exitCode != 0) problem = "the intro did not end with exit code 0";
        else if (s.frames != frames) problem = "it presented " + std::to_string(s.frames) + " frames";
        else if (s.warmKiB <= 0 || s.endKiB <= 0) problem = "no memory samples";
        else if (problem.empty() && judged && growth >= kAllowedGrowthKiB)
            problem = "resident memory grew by " + std::to_string(growth) + " KiB after the warm-up";
        std::printf("soak: %d frames, %d rebuilds, resident %ld KiB after %d frames of warm-up, %ld KiB at the "
                    "end (%ld KiB at most), growth %ld KiB (%s): %s\n",
                    s.frames, rebuilds, s.warmKiB, warmUp, s.endKiB, s.maxKiB, growth,
                    judged ? "allowed < 1024" : "not judged: too short a run",
                    problem.empty() ? "ok" : ("FAILED: " + problem).c_str());
        std::fflush(stdout);
        state.counters["frames"] = s.frames;
        state.counters["rebuilds"] = rebuilds;
        state.counters["warm_kib"] = static_cast<double>(s.warmKiB);
        state.counters["end_kib"] = static_cast<double>(s.endKiB);
        state.counters["growth_kib"] = static_cast<double>(growth);
        fs::remove_all(dir, ec);
        state.ResumeTiming();
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            break;
        }
    }
}

// Registered only when the command line names it, so that a plain run of the figures leaves it out.
bool soakAskedFor() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    for (std::string arg; std::getline(in, arg, '\0');)
        if (arg.rfind("--benchmark_filter=", 0) == 0 && arg.find("soak") != std::string::npos) return true;
    return false;
}

const bool registered = [] {
    if (!soakAskedFor()) return false;
    benchmark::RegisterBenchmark("soak", Soak)->Arg(10000)->Arg(200000)->Iterations(1)->Repetitions(1)->Unit(
        benchmark::kSecond);
    return true;
}();

}  // namespace
