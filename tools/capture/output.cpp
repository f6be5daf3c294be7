// The output folder: frames and music written under temporary names and renamed once whole, and
// the temporaries removed on any failure or interruption.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "backend/headless/headless.h"
#include "tools/capture/capture.h"

namespace capture {
namespace {

namespace fs = std::filesystem;

std::string outDir;   // absolute
std::string shownDir; // as the user wrote it, for messages
// Plain buffers, so that a signal handler can remove them.
char frameTemps[maxWriters][4096];
char wavTemp[4096];

bool fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

std::string shown(const std::string& name) {
    return shownDir + (shownDir.empty() || shownDir.back() == '/' ? "" : "/") + name;
}

template <std::size_t N>
void keep(char (&buffer)[N], const std::string& path) {
    std::snprintf(buffer, N, "%s", path.c_str());
}

// stb's PNG writer does not report a failed write, so a full disk shows as a file cut short: a whole
// PNG ends with its IEND chunk.
bool wholePng(const std::string& path) {
    static const unsigned char iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    unsigned char tail[12];
    const bool ok = std::fseek(f, -12, SEEK_END) == 0 && std::fread(tail, 1, 12, f) == 12 &&
                    std::memcmp(tail, iend, 12) == 0;
    std::fclose(f);
    return ok;
}

std::uint32_t get32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void onSignal(int sig) {
    removeTemporaries();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

bool prepareOutput(const std::string& dir, std::string* error) {
    std::error_code ec;
    shownDir = dir;
    fs::path path = fs::absolute(dir, ec);
    if (ec) return fail(error, "cannot use the output folder " + dir + ": " + ec.message());
    if (!fs::is_directory(path, ec)) {
        fs::create_directories(path, ec);
        if (ec) return fail(error, "cannot create the output folder " + dir + ": " + ec.message());
    }
    outDir = path.lexically_normal().string();
    while (outDir.size() > 1 && outDir.back() == '/') outDir.pop_back();
    std::string probe = outDir + "/.quillbrook-capture-XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd < 0) return fail(error, "cannot write in the output folder " + dir + ": " + std::strerror(errno));
    close(fd);
    unlink(probe.c_str());
    keep(wavTemp, outDir + "/.music.wav.part");
    return true;
}

std::string framePath(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", index);
    return outDir + "/" + name;
}

std::string wavPath() { return outDir + "/music.wav"; }
std::string wavTempPath() { return wavTemp; }

bool writeFrame(const kit::Frame& frame, int index, int slot, std::string* error) {
    char (&frameTemp)[4096] = frameTemps[slot];
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", index);
    const std::string temp = outDir + "/." + name + ".part";
    keep(frameTemp, temp);
    errno = 0;
    bool ok = kit::headless::writePng(frame, temp.c_str());
    const int writeError = errno;
    ok = ok && wholePng(temp);
    if (ok && std::rename(temp.c_str(), framePath(index).c_str()) != 0) {
        const int renameError = errno;
        unlink(temp.c_str());
        frameTemp[0] = '\0';
        return fail(error, "cannot write " + shown(name) + ": " + std::strerror(renameError));
    }
    if (!ok) {
        unlink(temp.c_str());
        frameTemp[0] = '\0';
        return fail(error, "cannot write " + shown(name) + ": " + (writeError != 0 ? std::strerror(writeError) : "write error"));
    }
    frameTemp[0] = '\0';
    return true;
}

bool finishWav(std::uint64_t ms, bool* present, double* seconds, std::string* error) {
    *present = false;
    *seconds = 0;
    std::FILE* f = std::fopen(wavTemp, "r+b");
    if (f == nullptr) {
        if (errno == ENOENT) return true;  // the intro played no music
        return fail(error, "cannot read the recorded music " + shown("music.wav") + ": " + std::strerror(errno));
    }
    unsigned char header[44];
    bool ok = std::fread(header, 1, sizeof header, f) == sizeof header && std::memcmp(header, "RIFF", 4) == 0 &&
              std::memcmp(header + 8, "WAVEfmt ", 8) == 0 && get16(header + 20) == 1 && get16(header + 22) == 2 &&
              get16(header + 34) == 16 && std::memcmp(header + 36, "data", 4) == 0 && get32(header + 24) > 0;
    long fileSize = -1;
    if (ok && std::fseek(f, 0, SEEK_END) == 0) fileSize = std::ftell(f);
    const std::uint64_t dataBytes = ok ? get32(header + 40) : 0;
    if (!ok || fileSize < 44 || std::uint64_t(fileSize) != 44 + dataBytes) {
        std::fclose(f);
        return fail(error, "the recorded music " + shown("music.wav") + " is incomplete (was the disk full?)");
    }
    const std::uint32_t rate = get32(header + 24);
    const std::uint64_t wantBytes = std::uint64_t(rate) * ms / 1000 * 4;
    if (dataBytes < wantBytes) {
        std::fclose(f);
        char message[160];
        std::snprintf(message, sizeof message, "the recorded music is %.3f s long but the frames last %.3f s",
                      double(dataBytes / 4) / rate, double(ms) / 1000);
        return fail(error, message);
    }
    if (dataBytes > wantBytes) {  // samples pulled for frames past the last one recorded
        unsigned char size[4];
        put32(size, static_cast<std::uint32_t>(36 + wantBytes));
        ok = std::fseek(f, 4, SEEK_SET) == 0 && std::fwrite(size, 4, 1, f) == 1;
        put32(size, static_cast<std::uint32_t>(wantBytes));
        ok = ok && std::fseek(f, 40, SEEK_SET) == 0 && std::fwrite(size, 4, 1, f) == 1 && std::fflush(f) == 0 &&
             ftruncate(fileno(f), static_cast<off_t>(44 + wantBytes)) == 0;
    }
    const int closeError = std::fclose(f) != 0 ? errno : 0;
    if (!ok || closeError != 0)
        return fail(error, "cannot write " + shown("music.wav") + ": " + std::strerror(closeError != 0 ? closeError : errno));
    if (std::rename(wavTemp, wavPath().c_str()) != 0)
        return fail(error, "cannot write " + shown("music.wav") + ": " + std::strerror(errno));
    *present = true;
    *seconds = double(wantBytes / 4) / rate;
    return true;
}

void removeStale(int written, bool keepWav) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(outDir, ec)) {
        const std::string name = entry.path().filename().string();
        // frame-NNNNNN.png, six digits or more, as framePath writes them
        if (name.size() < 16 || name.compare(0, 6, "frame-") != 0 || name.compare(name.size() - 4, 4, ".png") != 0)
            continue;
        const std::string digits = name.substr(6, name.size() - 10);
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
        if (std::stoi(digits) > written) fs::remove(entry.path(), ec);
    }
    if (!keepWav) fs::remove(wavPath(), ec);
}

void removeTemporaries() {
    for (const char* frameTemp : frameTemps)
        if (frameTemp[0] != '\0') unlink(frameTemp);
    if (wavTemp[0] != '\0') unlink(wavTemp);
}

void cleanUpOnSignals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, onSignal);
}

}  // namespace capture
