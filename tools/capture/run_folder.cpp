// The folder an installed intro runs in. The intro opens Pelmora.dat for update, though it only
// reads it, and a read-only file does not open that way: the package's own copy, read-only for
// every user, would show no text. So an installed intro runs in a folder of the user's own,
// $XDG_CACHE_HOME/quillbrook (~/.cache/quillbrook), holding a copy of the packaged text and a link
// to the packaged music. The quillbrook launcher prepares the same folder the same way.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/capture/capture.h"

namespace capture {
namespace {

namespace fs = std::filesystem;

bool sameContents(const fs::path& a, const fs::path& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    return std::equal(std::istreambuf_iterator<char>(fa), {}, std::istreambuf_iterator<char>(fb), {});
}

}  // namespace

std::string userRunFolder(const std::string& dataFolder) {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    fs::path dir;
    if (cache != nullptr && cache[0] == '/') dir = cache;
    else if (home != nullptr && home[0] == '/') dir = fs::path(home) / ".cache";
    else return "";
    dir /= "quillbrook";
    std::error_code ec;
    const fs::path data = fs::weakly_canonical(dataFolder, ec);
    fs::create_directories(dir, ec);
    if (ec) return "";

    // A changed copy, writable by the user, is renamed into place whole, so a run starting meanwhile
    // never reads half of it.
    const fs::path text = dir / "Pelmora.dat";
    if (!sameContents(data / "Pelmora.dat", text)) {
        const fs::path part = dir / (".Pelmora.dat." + std::to_string(getpid()));
        fs::copy_file(data / "Pelmora.dat", part, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::permissions(part, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
        if (!ec) fs::rename(part, text, ec);
        if (ec) {
            fs::remove(part, ec);
            return "";
        }
    }
    const fs::path music = dir / "Brimvale2.mod";
    if (fs::read_symlink(music, ec) != data / "Brimvale2.mod") {
        fs::remove(music, ec);
        fs::create_symlink(data / "Brimvale2.mod", music, ec);
        if (ec) return "";
    }
    return dir.string();
}

}  // namespace capture
