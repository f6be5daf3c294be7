// The folder an installed intro runs in. The intro opens Pelmora.dat for update, though it only
// reads it, and a read-only file does not open that way: the package's own copy, read-only for
// every user, would show no text. So an installed intro runs in a folder of the user's own,
// $XDG_CACHE_HOME/quillbrook (~/.cache/quillbrook), holding a copy of the packaged text and a link
// to the packaged music; where that cannot be written, $XDG_RUNTIME_DIR/quillbrook, and else a
// private temporary folder removed at exit. The quillbrook launcher prepares the same folders the
// same way.
//
// The folder is the user's, so anything may lie at its names: nothing there is ever opened or
// followed. The copy is written under an exclusive name of its own that no one can guess and
// renamed over whatever is there; a folder there is refused, not followed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tools/capture/capture.h"

namespace capture {
namespace {

namespace fs = std::filesystem;

std::string privateFolder;  // made by this run, removed at exit

void removePrivateFolder() {
    std::error_code ec;
    fs::remove_all(privateFolder, ec);
}

void refuseFolder(const fs::path& path) {
    std::fprintf(stderr, "quillbrook-capture: %s is a folder, not the intro's file: it is left as it is and not used\n",
                 path.c_str());
}

// Writes all of `size` bytes of `data` to `fd`.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The packaged text, read whole; false where it is not a regular file.
bool readPackaged(const fs::path& path, std::string* text) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[65536];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text->append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return ok;
}

// `dir`/Pelmora.dat becomes a copy of `text` that the user can write.
bool placeText(const fs::path& dir, const std::string& text) {
    std::string part = (dir / ".Pelmora.dat.XXXXXX").string();
    const int fd = mkstemp(part.data());  // exclusive, of an unpredictable name, never a link
    if (fd < 0) return false;
    bool ok = writeAll(fd, text.data(), text.size());
    ok = close(fd) == 0 && ok;
    const fs::path target = dir / "Pelmora.dat";
    if (ok && rename(part.c_str(), target.c_str()) == 0) return true;
    if (ok && errno == EISDIR) refuseFolder(target);
    unlink(part.c_str());
    return false;
}

// `dir`/Brimvale2.mod becomes a link to `music`, unless it is one already.
bool placeLink(const fs::path& dir, const fs::path& music) {
    const fs::path target = dir / "Brimvale2.mod";
    std::error_code ec;
    if (fs::read_symlink(target, ec) == music) return true;
    // mkstemp only finds an unpredictable name; symlink() then takes it exclusively.
    std::string part = (dir / ".Brimvale2.mod.XXXXXX").string();
    const int fd = mkstemp(part.data());
    if (fd < 0) return false;
    close(fd);
    unlink(part.c_str());
    if (symlink(music.c_str(), part.c_str()) != 0) return false;
    if (rename(part.c_str(), target.c_str()) == 0) return true;
    if (errno == EISDIR) refuseFolder(target);
    unlink(part.c_str());
    return false;
}

bool prepare(const fs::path& dir, const std::string& text, const fs::path& music) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    return !ec && placeText(dir, text) && placeLink(dir, music);
}

}  // namespace

std::string userRunFolder(const std::string& dataFolder) {
    std::error_code ec;
    const fs::path data = fs::weakly_canonical(dataFolder, ec);
    std::string text;
    if (ec || !readPackaged(data / "Pelmora.dat", &text)) return "";
    const fs::path music = data / "Brimvale2.mod";

    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    fs::path shared[2];
    if (cache != nullptr && cache[0] == '/') shared[0] = fs::path(cache) / "quillbrook";
    else if (home != nullptr && home[0] == '/') shared[0] = fs::path(home) / ".cache" / "quillbrook";
    if (runtime != nullptr && runtime[0] == '/') shared[1] = fs::path(runtime) / "quillbrook";
    for (const fs::path& dir : shared)
        if (!dir.empty() && prepare(dir, text, music)) return dir.string();

    const char* tmp = std::getenv("TMPDIR");
    std::string made = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/quillbrook.XXXXXX";
    if (mkdtemp(made.data()) != nullptr) {
        privateFolder = made;
        std::atexit(removePrivateFolder);
        if (prepare(made, text, music)) return made;
    }
    std::fprintf(stderr, "quillbrook-capture: no folder can be written (the cache, "
                         "$XDG_RUNTIME_DIR, a temporary folder): the intro runs without its text\n");
    return "";
}

}  // namespace capture
