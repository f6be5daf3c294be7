// Tracker modules through libopenmpt, for the kit's sound library.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "services/debug.h"
#include "services/files.h"

namespace kit {

// Load from a file's bytes (`name` for messages), render 16-bit stereo, repeat at the end.
struct Module;
Module* moduleLoad(const std::string& data, const char* name, std::string* error);
int moduleRender(Module* module, int rate, std::int16_t* out, int frames);  // frames rendered
void moduleFree(Module* module);

// What the debug output says of a module file that was not loaded (the sound library's load says
// it, and the page's audio worklet's later verdict): `why` is the reason, e.g. notAModule's.
inline void sayModuleRefused(const std::string& why) { debugLine("MIDASloadModule: refused: %s", why.c_str()); }
// The reason for a file the player does not take, with the player's own word on it if any.
inline std::string notAModule(const char* path, const char* message) {
    std::string text = std::string("\"") + path + "\" is not a module";
    if (message != nullptr && *message != '\0') text += std::string(": ") + message;
    return text;
}

// Reads a module file whole for either player; false with *error said when it cannot be read, is
// empty, or is far larger than any real module (a damaged file, not read).
inline bool readModuleFile(const char* path, std::string* data, std::string* error) {
    constexpr std::size_t maxModuleBytes = 64u << 20;
    std::string reason;
    std::string text;
    if (path == nullptr)
        text = "no file name";
    else if (!readFile(path, data, maxModuleBytes, &reason))
        text = std::string("cannot read \"") + path + "\": " + reason;
    else if (data->empty())
        text = std::string("\"") + path + "\" is empty";
    else
        return true;
    if (error != nullptr) *error = text;
    return false;
}

// Loads a module file: read once (readModuleFile), then loaded from its bytes.
inline Module* moduleLoad(const char* path, std::string* error) {
    std::string data;
    return readModuleFile(path, &data, error) ? moduleLoad(data, path, error) : nullptr;
}

// The loop every player's moduleRender shares: `read(out, frames)` renders up to that many frames
// and returns how many (0 at the end); whatever it leaves is silence. Rates outside 8 to 192 kHz
// play nothing.
template <class Read>
int renderFrames(int rate, std::int16_t* out, int frames, Read read) {
    if (out == nullptr || frames <= 0) return 0;
    int done = 0;
    if (rate >= 8000 && rate <= 192000) {
        while (done < frames) {
            const int got = read(out + 2 * done, frames - done);
            if (got <= 0) break;
            done += got;
        }
    }
    std::memset(out + 2 * done, 0, std::size_t(frames - done) * 2 * sizeof(std::int16_t));
    return done;
}

}  // namespace kit
