// The optional last step: frames and music into one video file with ffmpeg, when it is installed.
// Nothing else needs ffmpeg.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tools/capture/capture.h"

extern char** environ;

namespace capture {
namespace {

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

bool makeVideo(const std::string& dir, const std::string& frameRate, bool withMusic, const std::string& file,
               std::string* error) {
    if (!onPath("ffmpeg")) {
        *error = "--video needs ffmpeg, which is not installed (apt-get install ffmpeg); the frames" +
                 std::string(withMusic ? " and music.wav" : "") + " are in " + dir;
        return false;
    }
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                     "-framerate", frameRate, "-i", dir + "/frame-%06d.png"};
    if (withMusic) args.insert(args.end(), {"-i", dir + "/music.wav"});
    // H.264 in 4:2:0 needs even sides; a window's client area may be odd.
    args.insert(args.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    if (withMusic) args.insert(args.end(), {"-c:a", "aac", "-shortest"});
    args.push_back(file);

    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawnError = posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ);
    if (spawnError != 0) {
        *error = std::string("cannot start ffmpeg: ") + std::strerror(spawnError);
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    unlink(file.c_str());  // whatever ffmpeg left is not a whole video
    *error = "ffmpeg could not make " + file + " (" +
             (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status)) : std::string("killed")) + ")";
    return false;
}

}  // namespace capture
