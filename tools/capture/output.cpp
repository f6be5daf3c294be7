// The recording folder's files: frames as PNG files that are checked to be whole, and the music
// that the backend records as a WAV file, trimmed to the frames and read while it grows.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backend/headless/headless.h"
#include "tools/capture/capture.h"

namespace capture {
namespace {

// Always returns false, so a caller can set the message and leave in one statement, as in "return
// ok || fail(...)".
bool fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

// stb's PNG writer does not report a failed write, so a full disk shows as a file cut short: a whole
// PNG ends with its IEND chunk.
bool wholePng(const std::string& path) {
    static const unsigned char iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    unsigned char tail[12];
    // In a file of fewer than 12 bytes the seek itself fails, so an empty or tiny file counts as
    // cut short too.
    const bool ok = std::fseek(f, -12, SEEK_END) == 0 && std::fread(tail, 1, 12, f) == 12 &&
                    std::memcmp(tail, iend, 12) == 0;
    std::fclose(f);
    return ok;
}

// Least significant byte first, as WAV stores numbers. The top byte is made unsigned before its
// shift, since a value of 128 or more would not fit a signed int.
std::uint32_t get32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

bool writeFrame(const kit::Frame& frame, const std::string& dir, int index, std::string* error) {
    // Index 7 gives "frame-000007.png". recordingFile() in place.cpp accepts this pattern, so a
    // change here must be made there too, or an old recording can no longer be replaced.
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", index);
    const std::string path = dir + "/" + name;
    // Cleared so that the message cannot blame an error left by some earlier call; if it is still
    // 0 afterwards, the text falls back to "write error".
    errno = 0;
    const bool ok = kit::headless::writePng(frame, path.c_str()) && wholePng(path);
    return ok || fail(error, std::string("cannot write ") + name + ": " + (errno != 0 ? std::strerror(errno) : "write error"));
}

// Checks the finished file, then cuts it to `ms`. A missing file is a success with `*present`
// false; `*present` turns true only once the file is checked, trimmed and closed.
bool finishWav(const std::string& path, std::uint64_t ms, bool* present, double* seconds, std::string* error) {
    *present = false;
    *seconds = 0;
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    if (f == nullptr) {
        if (errno == ENOENT) return true;  // the intro played no music
        return fail(error, std::string("cannot read the recorded music: ") + std::strerror(errno));
    }
    unsigned char header[44];
    // Only the plain layout passes, with the data chunk header at byte 36 and samples from byte
    // 44, because the trimming below writes to fixed offsets. The rate is a divisor later, so it
    // must not be 0.
    bool ok = std::fread(header, 1, sizeof header, f) == sizeof header && std::memcmp(header, "RIFF", 4) == 0 &&
              std::memcmp(header + 8, "WAVEfmt ", 8) == 0 && get16(header + 20) == 1 && get16(header + 22) == 2 &&
              get16(header + 34) == 16 && std::memcmp(header + 36, "data", 4) == 0 && get32(header + 24) > 0;
    long fileSize = -1;
    if (ok && std::fseek(f, 0, SEEK_END) == 0) fileSize = std::ftell(f);
    const std::uint64_t dataBytes = ok ? get32(header + 40) : 0;
    if (!ok || fileSize < 44 || std::uint64_t(fileSize) != 44 + dataBytes) {
        std::fclose(f);
        return fail(error, "the recorded music is incomplete (was the disk full?)");
    }
    const std::uint32_t rate = get32(header + 24);
    // Dividing before the multiplication by 4 keeps whole sample frames: 44100 Hz and 1001 ms give
    // 44144 frames, so 176576 bytes.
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
        // The RIFF size leaves out its own first 8 bytes, hence 36 of the 44 header bytes plus the
        // data.
        put32(size, static_cast<std::uint32_t>(36 + wantBytes));
        ok = std::fseek(f, 4, SEEK_SET) == 0 && std::fwrite(size, 4, 1, f) == 1;
        put32(size, static_cast<std::uint32_t>(wantBytes));
        ok = ok && std::fseek(f, 40, SEEK_SET) == 0 && std::fwrite(size, 4, 1, f) == 1 && std::fflush(f) == 0 &&
             ftruncate(fileno(f), static_cast<off_t>(44 + wantBytes)) == 0;
    }
    // Buffered data may fail to reach the disk only at the close, so its result counts as well.
    const int closeError = std::fclose(f) != 0 ? errno : 0;
    if (!ok || closeError != 0)
        return fail(error, std::string("cannot write music.wav: ") + std::strerror(closeError != 0 ? closeError : errno));
    *present = true;
    *seconds = double(wantBytes / 4) / rate;
    return true;
}

WavReader::~WavReader() {
    if (fd_ >= 0) close(fd_);
}

// Returns only what earlier calls have not; `limit` counts sample frames from the start of the
// music. With 1000 done, 1400 in the file and a limit of 1500, it gives 400 frames, which is 800
// values. True with no samples means nothing new yet.
bool WavReader::read(std::uint64_t limit, std::vector<std::int16_t>* samples, std::string* error) {
    samples->clear();
    if (fd_ < 0) {
        fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return true;  // the music has not started
    }
    struct stat st;
    if (fstat(fd_, &st) != 0 || st.st_size < 44) return true;
    if (!checked_) {
        unsigned char header[44];
        checked_ = pread(fd_, header, sizeof header, 0) == sizeof header && std::memcmp(header, "RIFF", 4) == 0 &&
                   get16(header + 20) == 1 && get16(header + 22) == 2 && get16(header + 34) == 16 &&
                   get32(header + 24) == std::uint32_t(musicRate);
        if (!checked_) return fail(error, "the recorded music is not 16-bit stereo PCM at 44.1 kHz");
    }
    // The backend appends through a buffer, so the file may end inside a sample frame.
    const std::uint64_t upTo = std::min((std::uint64_t(st.st_size) - 44) / 4, limit);
    // Also guards the unsigned subtraction below, which would wrap if the limit were under
    // `done_`.
    if (upTo <= done_) return true;
    samples->resize((upTo - done_) * 2);
    const std::size_t bytes = samples->size() * 2;
    if (pread(fd_, samples->data(), bytes, off_t(44 + done_ * 4)) != ssize_t(bytes))
        return fail(error, std::string("cannot read the recorded music: ") + std::strerror(errno));
    // Advanced only after a complete read, so a failed one skips no samples.
    done_ = upTo;
    return true;
}

}  // namespace capture
