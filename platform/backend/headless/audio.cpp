// The audio stream at the virtual clock's pace: every presented frame pulls exactly the samples
// that its clock step is worth (a running total, so no rounding drifts), into a WAV file or nowhere.
// Once recording has started it goes on in silence while the stream is closed, so the file stays
// in step with the frames.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backend/headless/internal.h"
#include "services/trace.h"

namespace kit::headless {
namespace {

static_assert(std::endian::native == std::endian::little, "WAV samples are written as they lie in memory");

constexpr int chunkFrames = 4096;
// Sound that no file records is heard by no one: a frame pulls at most this much of it, however far
// the clock steps, as a device's buffer would hold no more.
constexpr std::uint64_t unrecordedLimitMs = 1000;

std::recursive_mutex audioMutex;  // the program may lock while it presents
AudioPull pull = nullptr;
void* pullUser = nullptr;
int rate = 0;
std::uint64_t elapsedMs = 0;   // since the samples' count started
std::uint64_t framesDone = 0;  // sample frames produced since then
std::vector<std::int16_t> samples;

std::string wavPath;
std::FILE* wav = nullptr;
int wavRate = 0;
std::uint64_t wavBytes = 0;
bool wavTried = false;

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(std::uint8_t* p, std::uint16_t v) { p[0] = v & 0xFF, p[1] = v >> 8; }

// Ends the recording so that the file says what it holds, whatever reached the disk: its header is
// set from the file's real size (a sample frame cut short dropped), and a file that did not even get
// its header is removed. False with errno set when a write or the close failed.
bool closeWav() {
    if (wav == nullptr) return true;
    errno = 0;
    bool ok = std::fflush(wav) == 0;
    int error = errno;
    const int fd = dup(fileno(wav));
    signalWav(fd);  // the header is set below; until then a signal sets it from this descriptor
    if (std::fclose(wav) != 0 && ok) ok = false, error = errno;
    wav = nullptr;
    struct stat file;
    if (fd >= 0 && fstat(fd, &file) == 0 && S_ISREG(file.st_mode)) {
        if (file.st_size < 44) {
            unlink(wavPath.c_str());
        } else {
            const std::uint64_t data = std::min<std::uint64_t>((file.st_size - 44) & ~3ull, wavBytes);
            std::uint8_t size[4];
            put32(size, static_cast<std::uint32_t>(36 + data));
            bool fixed = pwrite(fd, size, 4, 4) == 4;
            put32(size, static_cast<std::uint32_t>(data));
            fixed = fixed && pwrite(fd, size, 4, 40) == 4 && ftruncate(fd, off_t(44 + data)) == 0;
            if (!fixed && ok) ok = false, error = errno;
        }
    }
    signalWav(-1);
    if (fd >= 0) close(fd);
    errno = error;
    return ok;
}

void wavFailed(const char* what) {
    std::fprintf(stderr, "headless: %s %s: %s; the recording stops here\n", what, wavPath.c_str(),
                 errno != 0 ? std::strerror(errno) : "error");
    noteOutputFailed();
    closeWav();
}

// The recording ends as the run does; a close that fails is said like any other write.
void endWav() {
    if (wav != nullptr && !closeWav()) {
        std::fprintf(stderr, "headless: cannot write %s: %s\n", wavPath.c_str(),
                     errno != 0 ? std::strerror(errno) : "error");
        noteOutputFailed();
    }
}

// Writes the sizes into the header so that the file is complete as it stands.
void patchWav() {
    if (wav == nullptr) return;
    std::uint8_t size[4];
    put32(size, static_cast<std::uint32_t>(36 + wavBytes));
    bool ok = std::fseek(wav, 4, SEEK_SET) == 0 && std::fwrite(size, 4, 1, wav) == 1;
    put32(size, static_cast<std::uint32_t>(wavBytes));
    ok = ok && std::fseek(wav, 40, SEEK_SET) == 0 && std::fwrite(size, 4, 1, wav) == 1;
    ok = ok && std::fseek(wav, 0, SEEK_END) == 0 && std::fflush(wav) == 0;
    if (!ok) wavFailed("cannot finish");
}

void finishWav() {
    std::lock_guard<std::recursive_mutex> hold(audioMutex);
    patchWav();
    endWav();
}

void startWav(int sampleRate) {
    wavTried = true;
    static bool finishAtExit = false;  // a program that ends without shutdown still leaves a whole file
    if (!finishAtExit) finishAtExit = std::atexit(finishWav) == 0;
    errno = 0;
    // Opened without waiting: a pipe that no one reads would hold the run.
    const int fd = open(wavPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    const int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) wav = fdopen(fd, "wb");
    if (wav == nullptr) {
        if (fd >= 0) close(fd);
        return wavFailed("cannot create");
    }
    signalWav(fileno(wav));
    std::uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    put32(header + 16, 16);
    put16(header + 20, 1);  // PCM
    put16(header + 22, 2);
    put32(header + 24, static_cast<std::uint32_t>(sampleRate));
    put32(header + 28, static_cast<std::uint32_t>(sampleRate) * 4);
    put16(header + 32, 4);
    put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    if (std::fwrite(header, sizeof header, 1, wav) != 1) return wavFailed("cannot write");
    wavRate = sampleRate;
    wavBytes = 0;
}

void appendWav(const std::int16_t* data, int frames) {
    if (wav == nullptr) return;
    const std::size_t bytes = std::size_t(frames) * 4;
    errno = 0;
    if (wavBytes + bytes > 0xFFFFFFFFull - 36) return wavFailed("file too long:");
    if (std::fwrite(data, 1, bytes, wav) != bytes) return wavFailed("cannot write");
    wavBytes += bytes;
}

}  // namespace

void resetAudio(const std::string& path) {
    finishAudio();
    std::lock_guard<std::recursive_mutex> hold(audioMutex);
    wavPath = path;
    wavTried = false;
}

void advanceAudio(std::uint32_t milliseconds) {
    std::lock_guard<std::recursive_mutex> hold(audioMutex);
    if (pull == nullptr && wav == nullptr) return;
    elapsedMs += milliseconds;
    const std::uint64_t target = std::uint64_t(rate) * elapsedMs / 1000;
    std::uint64_t owed = target - framesDone;
    framesDone = target;
    if (wav == nullptr) owed = std::min<std::uint64_t>(owed, std::uint64_t(rate) * unrecordedLimitMs / 1000);
    if (samples.size() < std::size_t(chunkFrames) * 2) samples.resize(std::size_t(chunkFrames) * 2);
    while (owed > 0) {
        const int frames = static_cast<int>(owed < std::uint64_t(chunkFrames) ? owed : chunkFrames);
        if (pull != nullptr)
            pull(pullUser, samples.data(), frames);
        else
            std::memset(samples.data(), 0, std::size_t(frames) * 4);
        appendWav(samples.data(), frames);
        owed -= frames;
    }
}

bool openAudio(int sampleRate, AudioPull pullFunction, void* user) {
    if (sampleRate <= 0 || pullFunction == nullptr) return false;
    std::lock_guard<std::recursive_mutex> hold(audioMutex);
    if (wav != nullptr && wavRate != sampleRate) {
        errno = 0;
        wavFailed("the stream's rate changed while recording");
    }
    if (wav == nullptr) {  // a new count of samples; a recording at this rate just carries on
        rate = sampleRate;
        elapsedMs = 0;
        framesDone = 0;
        if (!wavPath.empty() && !wavTried) startWav(sampleRate);
    }
    pull = pullFunction;
    pullUser = user;
    return true;
}

void closeAudio() {
    std::lock_guard<std::recursive_mutex> hold(audioMutex);
    pull = nullptr;
    pullUser = nullptr;
    patchWav();
}

void finishAudio() {
    std::lock_guard<std::recursive_mutex> hold(audioMutex);
    closeAudio();
    endWav();
    samples = std::vector<std::int16_t>();
    rate = 0;
    elapsedMs = 0;
    framesDone = 0;
}

const std::string& wavFile() { return wavPath; }

void lockAudio() { audioMutex.lock(); }
void unlockAudio() { audioMutex.unlock(); }

}  // namespace kit::headless
