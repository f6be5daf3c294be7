// The runtime's generator and text-mode files.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "crt.h"
#undef rand
#undef srand
#undef fopen

namespace crt {
namespace {

std::uint32_t randState = 1;

// A text-mode stream over a binary one: CR LF reads as LF, and a Ctrl-Z byte ends the file.
struct TextStream {
    std::FILE* file;
    bool ended = false;
    int pending = -1;  // a byte read ahead after a CR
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
        int c = nextByte(s);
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
    std::FILE* file = std::fopen(name, plain.c_str());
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
