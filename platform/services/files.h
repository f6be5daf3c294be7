// Whole files into memory.
#pragma once
#include <cstddef>
#include <string>

namespace kit {

// Reads a whole regular file of at most `limit` bytes (by default 16 MiB), opened without waiting (a
// pipe with no writer does not block). False with errno set and, when asked, the reason in words: a
// missing or unreadable file, a folder, a pipe or a device (which could read without end), a larger file.
bool readFile(const std::string& path, std::string* bytes, std::size_t limit = 16u << 20,
              std::string* reason = nullptr);

// True when two paths name one file: the same device and inode where both exist, otherwise the same
// path once the folder it lies in is resolved (a file not made yet is named through any link to its folder).
bool sameFile(const std::string& a, const std::string& b);

}  // namespace kit
