// Where a recording goes: a staging folder beside the target with a name of its own, a lock file
// beside it that one run at a time holds, and the move into place at the end.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/capture/capture.h"

namespace capture {
namespace {

namespace fs = std::filesystem;

bool fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

// A folder may be replaced only when it holds a recording and nothing else: frame files and music.wav.
bool recordingFile(const std::string& name) {
    if (name == "music.wav") return true;
    if (name.size() < 16 || name.compare(0, 6, "frame-") != 0 || name.compare(name.size() - 4, 4, ".png") != 0)
        return false;
    return name.find_first_not_of("0123456789", 6) == name.size() - 4;
}

bool checkTarget(Place& p, std::string* error) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(p.target, ec);
    if (!fs::exists(status)) return true;
    p.existed = true;
    if (!p.folder) {
        if (fs::is_directory(status)) return fail(error, p.shown + " is a folder; name a file to record into");
        return true;
    }
    if (!fs::is_directory(status)) return fail(error, "the output folder " + p.shown + " is not a folder");
    std::string others;
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(p.target, ec)) {
        const std::string name = entry.path().filename().string();
        if (recordingFile(name) && entry.is_regular_file(ec)) continue;
        if (++count <= 3) others += (others.empty() ? "" : ", ") + name;
    }
    if (ec) return fail(error, "cannot read the output folder " + p.shown + ": " + ec.message());
    if (count > 0)
        return fail(error, "the output folder " + p.shown + " holds more than a recording (" + others +
                               (count > 3 ? ", ..." : "") + "), and a new recording replaces it as a whole;"
                               " choose a new or empty folder");
    return true;
}

// Locks `path` against other runs. The file is removed when released, so a lock taken on a file
// that another run has just removed is taken again on the new one.
bool lock(Place* p, std::string* error) {
    for (;;) {
        const int fd = open(p->lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return fail(error, "cannot write beside " + p->shown + ": " + std::strerror(errno));
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            char pid[32] = {};
            const ssize_t n = pread(fd, pid, sizeof pid - 1, 0);
            close(fd);
            const std::string who = n > 0 ? " (process " + std::string(pid, std::strcspn(pid, "\n")) + ")" : "";
            return fail(error, "another quillbrook-capture" + who + " is recording into " + p->shown +
                                   "; wait for it to end or choose another place");
        }
        struct stat held, named;
        if (fstat(fd, &held) == 0 && stat(p->lockPath.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev) {
            const std::string pid = std::to_string(getpid()) + "\n";
            if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
                // the number is only for the message of a run that is refused
            }
            p->lockFd = fd;
            return true;
        }
        close(fd);
    }
}

void unlock(Place* p) {
    if (p->lockFd < 0) return;
    unlink(p->lockPath.c_str());
    close(p->lockFd);
    p->lockFd = -1;
}

}  // namespace

std::string Place::work() const { return folder ? staging : staging + "/" + fs::path(target).filename().string(); }

bool placeOpen(Place* p, std::string* error) {
    std::error_code ec;
    fs::path target = fs::absolute(p->shown, ec).lexically_normal();
    if (!ec && target.filename().empty()) target = target.parent_path();  // "out/"
    if (ec || target.filename().empty() || target.filename() == "..")
        return fail(error, "cannot record into " + p->shown + ": name a " + (p->folder ? "folder" : "file"));
    p->target = target.string();
    const fs::path parent = target.parent_path();
    const std::string name = target.filename().string();
    if (!fs::is_directory(parent, ec)) {
        fs::create_directories(parent, ec);
        if (ec) return fail(error, "cannot create the folder for " + p->shown + ": " + ec.message());
    }
    p->lockPath = (parent / ("." + name + ".lock")).string();
    if (!lock(p, error)) return false;
    if (!checkTarget(*p, error)) {
        unlock(p);
        return false;
    }
    // What a killed run left: no run can be writing there now that this one holds the lock.
    const std::string leftover = "." + name + ".part-";
    for (const fs::directory_entry& entry : fs::directory_iterator(parent, ec))
        if (entry.path().filename().string().rfind(leftover, 0) == 0) fs::remove_all(entry.path(), ec);
    std::string staging = (parent / (leftover + "XXXXXX")).string();
    if (mkdtemp(staging.data()) == nullptr) {
        const int why = errno;
        unlock(p);
        return fail(error, "cannot write beside " + p->shown + ": " + std::strerror(why));
    }
    // mkdtemp makes it private; the recording it becomes gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(staging.c_str(), 0777 & ~mask);
    p->staging = staging;
    return true;
}

bool placeCommit(Place* p, std::string* error) {
    std::error_code ec;
    bool ok = true;
    if (!p->folder) {
        ok = std::rename(p->work().c_str(), p->target.c_str()) == 0;
    } else if (std::rename(p->staging.c_str(), p->target.c_str()) == 0) {
        p->staging.clear();  // there was no folder, or an empty one
    } else if (errno == ENOTEMPTY || errno == EEXIST) {
        // Both names stay valid throughout: the old recording goes aside and the new one takes its name.
        ok = renameat2(AT_FDCWD, p->staging.c_str(), AT_FDCWD, p->target.c_str(), RENAME_EXCHANGE) == 0;
        if (!ok && (errno == EINVAL || errno == ENOSYS)) {
            const std::string aside = p->staging + ".old";
            ok = std::rename(p->target.c_str(), aside.c_str()) == 0;
            ok = ok && std::rename(p->staging.c_str(), p->target.c_str()) == 0;
            fs::remove_all(aside, ec);
            if (ok) p->staging.clear();
        }
    } else {
        ok = false;
    }
    const int why = errno;
    placeDiscard(p);  // the staging folder now holds the old recording, or nothing
    return ok || fail(error, "cannot move the recording into " + p->shown + ": " + std::strerror(why));
}

void placeDiscard(Place* p) {
    std::error_code ec;
    if (!p->staging.empty()) fs::remove_all(p->staging, ec);
    p->staging.clear();
    unlock(p);
}

}  // namespace capture
