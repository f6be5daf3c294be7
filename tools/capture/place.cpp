// Where a recording goes: a staging folder beside the target with a name of its own, a lock file
// beside it that one run at a time holds, and the move into place at the end.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cctype>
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

// The lock file as this run made it, or as a run before it made it: a plain file of ours with no
// other name. Anything else in its place (a link, a pipe, someone's file) is never written to.
int openLock(const std::string& path) {
    const int made = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (made >= 0 || errno != EEXIST) return made;
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP ? (errno = EEXIST, -1) : -1;
    struct stat held;
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_nlink != 1 || held.st_uid != geteuid() ||
        held.st_size > 64) {
        close(fd);
        errno = EEXIST;
        return -1;
    }
    return fd;
}

// Locks `path` against other runs. The file is removed when released, so a lock taken on a file
// that another run has just removed is taken again on the new one.
bool lock(Place* p, std::string* error) {
    for (;;) {
        const int fd = openLock(p->lockPath);
        if (fd < 0 && errno == EEXIST)
            return fail(error, fs::path(p->lockPath).filename().string() + " beside " + p->shown +
                                   " is not a lock that quillbrook-capture made; remove it or choose another place");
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
        if (fstat(fd, &held) == 0 && lstat(p->lockPath.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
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

// A staging folder that a run into `name` made: the fixed part and mkdtemp's six characters (and
// ".old" for an old recording moved aside), nothing more, so that another target's files never match.
bool stagingOf(const std::string& entry, const std::string& name) {
    const std::string prefix = "." + name + ".part-";
    if (entry.rfind(prefix, 0) != 0) return false;
    const std::string rest = entry.substr(prefix.size());
    if (rest.size() != 6 && !(rest.size() == 10 && rest.compare(6, 4, ".old") == 0)) return false;
    for (int i = 0; i < 6; ++i)
        if (!std::isalnum(static_cast<unsigned char>(rest[i]))) return false;
    return true;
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
        // The folders made here go again if the run fails: the first missing one and all below it.
        fs::path first = parent;
        while (first.has_parent_path() && first.parent_path() != first && !fs::exists(first.parent_path(), ec))
            first = first.parent_path();
        fs::create_directories(parent, ec);
        if (ec) return fail(error, "cannot create the folder for " + p->shown + ": " + ec.message());
        p->madeFolder = first.string();
    }
    p->lockPath = (parent / ("." + name + ".lock")).string();
    if (!lock(p, error) || !checkTarget(*p, error)) {
        placeDiscard(p);
        return false;
    }
    // What a killed run into this same place left: no run can be writing there now that this one
    // holds the lock. Folders only; a link of that name is removed, never followed.
    for (const fs::directory_entry& entry : fs::directory_iterator(parent, ec))
        if (stagingOf(entry.path().filename().string(), name) && entry.is_directory(ec) && !entry.is_symlink(ec))
            fs::remove_all(entry.path(), ec);
    std::string staging = (parent / ("." + name + ".part-XXXXXX")).string();
    if (mkdtemp(staging.data()) == nullptr) {
        const int why = errno;
        placeDiscard(p);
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
    if (ok) p->madeFolder.clear();  // the recording lives in them now
    placeDiscard(p);  // the staging folder now holds the old recording, or nothing
    return ok || fail(error, "cannot move the recording into " + p->shown + ": " + std::strerror(why));
}

void placeDiscard(Place* p) {
    std::error_code ec;
    // Again while workers still finish files in it (an end at once from another thread).
    for (int tries = 0; tries < 10 && !p->staging.empty() && fs::exists(p->staging, ec); ++tries)
        fs::remove_all(p->staging, ec);
    p->staging.clear();
    unlock(p);
    // The folders this run made for the target, where nothing else has been put in them since.
    if (!p->madeFolder.empty()) {
        for (fs::path folder = fs::path(p->target).parent_path();; folder = folder.parent_path()) {
            if (!fs::remove(folder, ec) || folder == p->madeFolder || !folder.has_parent_path()) break;
        }
        p->madeFolder.clear();
    }
}

}  // namespace capture
