// The runtime's generator and text-mode files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "crt.h"
#include "services/debug.h"
#undef rand
#undef srand
#undef fopen

namespace crt {
namespace {

std::uint32_t randState = 1;

// A text file is read no further than this, far beyond any real text: a file of nothing but line
// breaks (which fill no cell of a page) would otherwise be read to its end, however large.
constexpr std::uint64_t maxTextBytes = 4u << 20;

// A text-mode stream over a binary one: CR LF reads as LF, and a Ctrl-Z byte ends the file.
struct TextStream {
    std::FILE* file;
    bool ended = false;
    int pending = -1;  // a byte read ahead after a CR
    std::uint64_t consumed = 0;
};

int nextByte(TextStream* s) {
    if (s->pending >= 0) {
        int c = s->pending;
        s->pending = -1;
        return c;
    }
    return std::fgetc(s->file);
}

ssize_t textRead(void* cookie, char* buf, size_t size) {
    auto* s = static_cast<TextStream*>(cookie);
    size_t n = 0;
    while (n < size && !s->ended) {
        if (s->consumed >= maxTextBytes) {
            kit::debugLine("fopen: a text file read no further than %u bytes", unsigned(maxTextBytes));
            s->ended = true;
            break;
        }
        int c = nextByte(s);
        ++s->consumed;
        if (c == EOF || c == 0x1A) {
            s->ended = true;
            break;
        }
        if (c == '\r') {
            int d = nextByte(s);
            if (d == '\n') {
                c = '\n';
            } else if (d != EOF) {
                s->pending = d;
            }
        }
        buf[n++] = static_cast<char>(c);
    }
    return static_cast<ssize_t>(n);
}

ssize_t textWrite(void* cookie, const char* buf, size_t size) {
    auto* s = static_cast<TextStream*>(cookie);
    size_t n = 0;
    for (; n < size; ++n) {
        if (buf[n] == '\n' && std::fputc('\r', s->file) == EOF) break;
        if (std::fputc(buf[n], s->file) == EOF) break;
    }
    return static_cast<ssize_t>(n);
}

int textClose(void* cookie) {
    auto* s = static_cast<TextStream*>(cookie);
    int r = std::fclose(s->file);
    delete s;
    return r;
}

// The runtime the program was written for opens files, never folders, pipes or devices: a folder
// fails to open, and nothing waits for a writer or reads without end. Opened without blocking,
// checked, then read and written as usual.
std::FILE* openRegular(const char* name, const std::string& mode) {
    const bool update = mode.find('+') != std::string::npos;
    int flags = update ? O_RDWR : O_WRONLY;
    if (mode[0] == 'r') flags = update ? O_RDWR : O_RDONLY;
    if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
    if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
    const int fd = open(name, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat file = {};
    if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = S_ISDIR(file.st_mode) ? EISDIR : EACCES;
        kit::debugLine("fopen: \"%s\" refused: %s", name, S_ISDIR(file.st_mode) ? "a folder" : "not a regular file");
        close(fd);
        errno = error;
        return nullptr;
    }
    std::FILE* stream = fdopen(fd, mode.c_str());
    if (stream == nullptr) close(fd);
    return stream;
}

}  // namespace

int Rand() {
    randState = randState * 214013u + 2531011u;
    return static_cast<int>((randState >> 16) & 0x7FFF);
}

void Srand(unsigned seed) { randState = seed; }

std::FILE* Fopen(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    std::string plain;
    bool text = false;
    for (const char* m = mode; *m; ++m) {
        if (*m == 't')
            text = true;
        else
            plain += *m;
    }
    if (plain.find('b') == std::string::npos) plain += 'b';
    std::FILE* file = openRegular(name, plain);
    if (!file || !text) return file;
    cookie_io_functions_t io = {textRead, textWrite, nullptr, textClose};
    auto* cookie = new TextStream{file};
    std::FILE* stream = fopencookie(cookie, plain.c_str(), io);
    if (!stream) {
        std::fclose(file);
        delete cookie;
    }
    return stream;
}

}  // namespace crt
