// Endings the process can catch: an interrupt, a termination or a hang-up leaves the WAV's header
// saying what the file holds and no half-written capture behind; a file-size limit is a full disk.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "backend/headless/internal.h"

namespace kit::headless {
namespace {

volatile std::sig_atomic_t wavFd = -1;
volatile std::sig_atomic_t partNamed = 0;
char partPath[PATH_MAX];

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Only what is safe in a signal handler: the sizes from the file as it stands on disk, whole sample
// frames only; then the signal's own ending.
void onEnding(int sig) {
    const int fd = wavFd;
    struct stat file;
    if (fd >= 0 && fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_size >= 44) {
        const std::uint64_t data = std::min<std::uint64_t>((std::uint64_t(file.st_size) - 44) & ~3ull, 0xFFFFFFFFull - 36);
        std::uint8_t size[4];
        put32(size, static_cast<std::uint32_t>(36 + data));
        if (pwrite(fd, size, 4, 4) == 4) {
            put32(size, static_cast<std::uint32_t>(data));
            if (pwrite(fd, size, 4, 40) == 4 && ftruncate(fd, off_t(44 + data)) != 0) {
                // the sizes are right; a cut sample frame at the end is left to the reader
            }
        }
    }
    if (partNamed) unlink(partPath);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

void watchSignals() {
    // A write past a file-size limit then fails with EFBIG, as on a full disk, and is said as such.
    std::signal(SIGXFSZ, SIG_IGN);
    // A tool that handles these itself (ending its recording cleanly) keeps its own handlers.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now = {};
        if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
        struct sigaction ending = {};
        ending.sa_handler = onEnding;
        sigemptyset(&ending.sa_mask);
        sigaction(sig, &ending, nullptr);
    }
}

void signalWav(int fd) { wavFd = fd; }

void signalPart(const char* path) {
    partNamed = 0;
    if (path == nullptr || std::strlen(path) >= sizeof partPath) return;
    std::memcpy(partPath, path, std::strlen(path) + 1);
    partNamed = 1;
}

int makePart(char* templ) {
    // A signal between the file's making and its naming would leave it behind: the handler waits for
    // both (the program draws on one thread, so blocking them here is enough).
    sigset_t endings, before;
    sigemptyset(&endings);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&endings, sig);
    pthread_sigmask(SIG_BLOCK, &endings, &before);
    const int fd = mkostemp(templ, O_CLOEXEC);
    const int made = errno;
    if (fd >= 0) signalPart(templ);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = made;
    return fd;
}

}  // namespace kit::headless
