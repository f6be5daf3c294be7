// Whole files into memory.
#pragma once
#include <string>

namespace kit {

// Reads a whole file; false with errno set when it cannot be read (a folder included).
bool readFile(const std::string& path, std::string* bytes);

}  // namespace kit
