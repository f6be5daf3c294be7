// Runs the real quillbrook on the headless backend with a scenario, in a folder of its own, and
// hands back its exit code, its trace and any frames it captured.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

struct Run {
    int exitCode = -1;
    std::vector<std::string> trace;
    std::string stderrText;
    fs::path dir;

    // Lines that start with the prefix.
    std::vector<std::string> lines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (auto& l : trace)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    int count(const std::string& prefix) const { return static_cast<int>(lines(prefix).size()); }
    bool has(const std::string& line) const {
        for (auto& l : trace)
            if (l == line) return true;
        return false;
    }
    // Index of the first line starting with prefix at or after `from`, or -1.
    int find(const std::string& prefix, int from = 0) const {
        for (int i = from; i < static_cast<int>(trace.size()); ++i)
            if (trace[i].rfind(prefix, 0) == 0) return i;
        return -1;
    }
    int frames() const { return count("frame "); }
    std::string dump() const {
        std::string s;
        for (auto& l : trace) s += l + "\n";
        return s + "--- stderr ---\n" + stderrText;
    }
};

struct Options {
    std::string scenario;
    int maxFrames = 0;  // 0: the backend's default
    bool withText = true;
    bool withModule = true;
    std::map<std::string, std::string> env;  // extra environment
    std::map<std::string, std::string> files;  // extra files in the working folder: name -> bytes
    std::function<void(const fs::path& dir)> prepare;  // called on the working folder before the run
    long long fileSizeLimit = 0;  // no file may grow beyond this many bytes (a full disk); 0: none
    unsigned killAfterSeconds = 0;  // a run that never ends is killed (SIGALRM) after this long; 0: never
    std::function<void(pid_t pid, const fs::path& dir)> whileRunning;  // called once the run has started
};

// A whole file's bytes ("" when it cannot be read).
inline std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A little-endian 32-bit number at `at` (a WAV header's sizes).
inline std::uint32_t u32(const std::string& b, std::size_t at) {
    return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8 | std::uint8_t(b[at + 2]) << 16 |
           std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline fs::path freshDir(const std::string& name) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    static int runs = 0;  // several runs in one test each get a folder
    std::string id = name.empty() ? std::string(info->test_suite_name()) + "." + info->name() : name;
    id += "." + std::to_string(++runs);
    for (char& c : id)
        if (c == '/') c = '_';
    fs::path dir = fs::path(QUILL_BINARY_DIR) / "e2e-runs" / id;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Names in `dir` that a capture writes under before it is whole.
inline std::vector<std::string> partFiles(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".capture-", 0) == 0 || name.find(".part") != std::string::npos) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One process of the program or of a tool, started in a folder of its own.
struct Launch {
    std::string exe;
    std::vector<std::string> args;
    fs::path dir;                                   // its working folder
    std::vector<std::string> unset;                 // variables taken out of its environment
    std::map<std::string, std::string> env;         // then these set
    std::string stderrName = "stderr.txt";          // its standard error, in `dir`
    long long fileSizeLimit = 0;  // no file may grow beyond this many bytes (a full disk); 0: none
    bool ignoreFileSizeSignal = true;  // false: the process must ignore SIGXFSZ itself to see EFBIG
    unsigned killAfterSeconds = 0;  // killed (SIGALRM) after this long; 0: never
};

inline pid_t launch(const Launch& l) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(l.dir.c_str()) != 0) _exit(127);
    for (const std::string& name : l.unset) unsetenv(name.c_str());
    for (auto& [k, v] : l.env) setenv(k.c_str(), v.c_str(), 1);
    if (!freopen(l.stderrName.c_str(), "w", stderr)) _exit(127);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);  // as from a terminal, whatever ran the tests
    // Ignored, a write past the limit fails with EFBIG, as on a full disk.
    signal(SIGXFSZ, l.fileSizeLimit > 0 && l.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
    if (l.fileSizeLimit > 0) {
        const rlimit limit = {rlim_t(l.fileSizeLimit), rlim_t(l.fileSizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    if (l.killAfterSeconds > 0) alarm(l.killAfterSeconds);
    std::vector<char*> argv = {const_cast<char*>(l.exe.c_str())};
    for (const std::string& a : l.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(l.exe.c_str(), argv.data());
    _exit(127);
}

// Waits for a launched process: its exit code, or 128 and the signal that ended it.
inline int waitExit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline Run run(const Options& o) {
    Run r;
    r.dir = freshDir("");
    if (o.withText) fs::copy_file(fs::path(QUILL_DATA_DIR) / "Pelmora.dat", r.dir / "Pelmora.dat");
    if (o.withModule && fs::exists(fs::path(QUILL_DATA_DIR) / "Brimvale2.mod"))
        fs::copy_file(fs::path(QUILL_DATA_DIR) / "Brimvale2.mod", r.dir / "Brimvale2.mod");
    for (auto& [name, bytes] : o.files) std::ofstream(r.dir / name, std::ios::binary) << bytes;
    std::ofstream(r.dir / "scenario.txt") << o.scenario;
    if (o.prepare) o.prepare(r.dir);

    Launch l;
    l.exe = QUILLBROOK_EXE;
    l.dir = r.dir;
    l.unset = {"QUILLBROOK_DEBUG", "QUILLBROOK_WAV", "QUILLBROOK_HARDWARE"};
    l.env = {{"QUILLBROOK_BACKEND", "headless"}, {"QUILLBROOK_SCENARIO", "scenario.txt"},
             {"QUILLBROOK_TRACE", "trace.txt"}};
    if (o.maxFrames > 0) l.env["QUILLBROOK_MAX_FRAMES"] = std::to_string(o.maxFrames);
    for (auto& [k, v] : o.env) l.env[k] = v;
    l.fileSizeLimit = o.fileSizeLimit;
    l.killAfterSeconds = o.killAfterSeconds;
    const pid_t pid = launch(l);
    if (o.whileRunning) o.whileRunning(pid, r.dir);
    r.exitCode = waitExit(pid);
    std::ifstream t(r.dir / "trace.txt");
    for (std::string line; std::getline(t, line);) r.trace.push_back(line);
    r.stderrText = readAll(r.dir / "stderr.txt");
    return r;
}

}  // namespace e2e
