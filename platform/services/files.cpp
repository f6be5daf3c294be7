// Whole files into memory.
#include "services/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kit {
namespace {

bool refuse(int error, const char* why, std::string* reason) {
    if (reason != nullptr) *reason = why != nullptr ? why : std::strerror(error);
    errno = error;
    return false;
}

}  // namespace

bool readFile(const std::string& path, std::string* bytes, std::size_t limit, std::string* reason) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(errno, nullptr, reason);
    struct stat file = {};
    const bool known = fstat(fd, &file) == 0;
    const int statError = errno;
    const bool regular = known && S_ISREG(file.st_mode);
    const bool fits = regular && std::uint64_t(file.st_size) <= limit;
    std::string data;
    if (fits) data.resize(std::size_t(file.st_size));
    std::size_t got = 0;
    int readError = 0;
    while (fits && got < data.size()) {  // a file that grows meanwhile is read as it was measured
        const ssize_t n = read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            readError = n < 0 ? errno : 0;
            break;
        }
        got += std::size_t(n);
    }
    close(fd);
    if (!known) return refuse(statError, nullptr, reason);
    if (S_ISDIR(file.st_mode)) return refuse(EISDIR, nullptr, reason);
    if (!regular) return refuse(EINVAL, "not a regular file", reason);
    if (!fits) return refuse(EFBIG, ("larger than " + std::to_string(limit) + " bytes").c_str(), reason);
    if (readError != 0) return refuse(readError, nullptr, reason);
    data.resize(got);  // a file that shrank meanwhile
    bytes->append(data);
    return true;
}

namespace {

// The absolute path of `path` with its folder resolved; the last name is kept as written, since the
// file may not exist yet. Empty when the folder cannot be resolved.
std::string resolved(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char* real = realpath(folder.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string whole = real;
    std::free(real);
    if (name.empty() || name == ".") return whole;
    return (whole == "/" ? "" : whole) + "/" + name;
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first = {}, second = {};
    if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    const std::string ra = resolved(a);
    return !ra.empty() && ra == resolved(b);
}

}  // namespace kit
