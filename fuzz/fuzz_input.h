// What the fuzz targets share: the input written as a file (the code under test reads files by
// name), in a folder of this process's own that goes when the process ends.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline const char* inputFolder() {
    // A plain array: it must outlive the exit handler that removes the folder.
    static char folder[] = "/tmp/quill-fuzz-XXXXXX";
    static const bool made = [] {
        if (mkdtemp(folder) == nullptr) std::abort();
        std::atexit([] { std::filesystem::remove_all(folder); });
        return true;
    }();
    (void)made;
    return folder;
}

// The bytes as the file NAME in the folder; its full path.
inline std::string writeInput(const std::uint8_t* data, std::size_t size, const char* name) {
    std::string path = std::string(inputFolder()) + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    return path;
}

}  // namespace fuzz
