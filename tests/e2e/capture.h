// quillbrook-capture run in a folder of its own, and what its tests read back: the files it left,
// the messages it wrote, PNG sizes and WAV fields.
#pragma once
#ifdef QUILLBROOK_CAPTURE_EXE
#include <chrono>
#include <set>
#include <thread>

#include "tests/e2e/harness.h"

namespace e2e::capture {

using e2e::readAll;

struct CaptureRun {
    int exitCode = -1;
    std::string stderrText;
    fs::path out;  // the output folder the run was given

    // Lines of standard error that the tool wrote itself (progress lines aside).
    std::vector<std::string> messages() const {
        std::vector<std::string> lines;
        std::istringstream in(stderrText);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("quillbrook-capture:", 0) == 0) lines.push_back(line);
        return lines;
    }
    std::set<std::string> files() const {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(out, ec)) names.insert(entry.path().filename().string());
        return names;
    }
};

struct Limits {
    long fileSizeLimit = 0;  // bytes; 0: none. The tool itself must take a write past it as a full disk.
    std::string path;        // PATH for the tool; "": inherited
    std::map<std::string, std::string> env;  // extra environment
    unsigned killAfterSeconds = 0;           // a run that never ends is killed (SIGALRM) after this long; 0: never
};

// Starts the tool in `dir`, its standard error into `stderrName` there.
inline pid_t launch(std::vector<std::string> args, const fs::path& dir, const Limits& limits = {},
                    const std::string& stderrName = "stderr.txt") {
    e2e::Launch l;
    l.exe = QUILLBROOK_CAPTURE_EXE;
    l.args = std::move(args);
    l.dir = dir;
    l.unset = {"QUILLBROOK_TRACE", "QUILLBROOK_SCENARIO", "QUILLBROOK_WAV",
               "QUILLBROOK_MAX_FRAMES", "QUILLBROOK_DEBUG", "QUILLBROOK_HARDWARE"};
    l.env = limits.env;
    if (!limits.path.empty()) l.env["PATH"] = limits.path;
    l.stderrName = stderrName;
    l.fileSizeLimit = limits.fileSizeLimit;
    l.ignoreFileSizeSignal = false;  // the tool must take a file-size limit as a full disk by itself
    l.killAfterSeconds = limits.killAfterSeconds;
    return e2e::launch(l);
}

// Waits for a launched run; `out` is its output folder.
inline CaptureRun finish(pid_t pid, const fs::path& dir, const fs::path& out,
                         const std::string& stderrName = "stderr.txt") {
    CaptureRun r;
    r.out = out;
    r.exitCode = e2e::waitExit(pid);
    r.stderrText = e2e::readAll(dir / stderrName);
    return r;
}

// Runs the tool in a fresh folder with `out` as its output folder (relative to that folder).
inline CaptureRun capture(std::vector<std::string> args, const std::string& runName, const Limits& limits = {}) {
    const fs::path dir = e2e::freshDir(runName);
    return finish(launch(std::move(args), dir, limits), dir, dir / "out");
}

// A fresh folder holding the intro's data files, for runs that read them from where they run.
inline fs::path dataFolder() {
    const fs::path dir = e2e::freshDir("");
    fs::copy_file(fs::path(QUILL_DATA_DIR) / "Pelmora.dat", dir / "Pelmora.dat");
    if (fs::exists(fs::path(QUILL_DATA_DIR) / "Brimvale2.mod"))
        fs::copy_file(fs::path(QUILL_DATA_DIR) / "Brimvale2.mod", dir / "Brimvale2.mod");
    return dir;
}

// Every name under `dir` (folders end with /) but the run's standard error, so that leftovers show.
inline std::set<std::string> tree(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        if (name == "stderr.txt") continue;
        names.insert(name + (entry.is_directory() && !entry.is_symlink() ? "/" : ""));
    }
    return names;
}

// Names in `dir` that a run uses for itself: its staging folders and locks.
inline std::vector<std::string> leftovers(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".part") != std::string::npos || name.find(".lock") != std::string::npos) names.push_back(name);
    }
    return names;
}

// Waits until `ready` holds (a run got so far), for at most a minute.
template <typename Ready>
inline bool waitFor(Ready ready) {
    for (int i = 0; i < 6000; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The staging folder of a run into `dir`/`name`, or "" before it exists.
inline fs::path stagingOf(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().filename().string().rfind("." + name + ".part-", 0) == 0) return entry.path();
    return {};
}


inline std::uint32_t bigEndian(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint8_t(b[at + 1]) << 16 | std::uint8_t(b[at + 2]) << 8 |
           std::uint8_t(b[at + 3]);
}
inline std::uint32_t littleEndian(const std::string& b, std::size_t at, int bytes = 4) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | std::uint8_t(b[at + i]);
    return v;
}

// Width and height from a PNG's IHDR chunk; {0, 0} when the file is not a whole PNG.
inline std::pair<int, int> pngSize(const fs::path& path) {
    const std::string b = readAll(path);
    if (b.size() < 45 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || b.compare(12, 4, "IHDR") != 0 ||
        b.compare(b.size() - 8, 4, "IEND") != 0)
        return {0, 0};
    return {int(bigEndian(b, 16)), int(bigEndian(b, 20))};
}

inline std::set<std::string> frameNames(int count) {
    std::set<std::string> names;
    char name[32];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(name, sizeof name, "frame-%06d.png", i);
        names.insert(name);
    }
    return names;
}

}  // namespace e2e::capture
#endif
