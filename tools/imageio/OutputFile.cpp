/*
 * Writes output so that a regular file is replaced only by a complete result. open picks one of
 * three routes: standard output, an existing special file written in place, or a temporary file
 * beside the target. write fills whichever is open, and commit finishes it, renaming a temporary
 * over the target. A failed write or commit, another open or destruction before commit discards
 * the temporary. The names of temporaries are also kept in a table that a signal handler uses to
 * remove them.
 */
#include "imageio/OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace karvex::tools {

namespace {

// Links followed before a path counts as a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;
// By default these signals end the process without running destructors, so abandon would not get
// to remove the temporary.
constexpr int kRemovalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The temporary files that a signal removes. The handler only reads these; the slots are
// changed with the removal signals blocked, so it never sees half a name.
constexpr int kSlots = 16;
// A signal handler must not allocate memory, so the names sit in fixed arrays.
char gTemporaries[kSlots][PATH_MAX];
volatile sig_atomic_t gUsed[kSlots];

void removeTemporaries(int signal) {
    for (int i = 0; i < kSlots; ++i) {
        if (gUsed[i]) {
            ::unlink(gTemporaries[i]);
        }
    }
    // The signal is blocked while its handler runs, so raise only leaves it pending. The default
    // action ends the process when the handler returns, and the parent sees which signal it was.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Blocks the removal signals in the calling thread and then restores the earlier mask, so blocks
// can nest: the one in registerTemporary leaves the signals blocked for the one in open.
class SignalBlock {
public:
    SignalBlock() {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int signal : kRemovalSignals) {
            sigaddset(&blocked, signal);
        }
        pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    }
    ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t previous;
};

void installHandlers() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (int signal : kRemovalSignals) {
            struct sigaction current {};
            sigaction(signal, nullptr, &current);
            // A signal the caller ignores stays ignored (nohup, a shell's background job).
            if (current.sa_handler == SIG_IGN) {
                continue;
            }
            struct sigaction action {};
            action.sa_handler = removeTemporaries;
            sigemptyset(&action.sa_mask);
            // Blocks the other removal signals too, so a second one cannot interrupt the removal.
            for (int other : kRemovalSignals) {
                sigaddset(&action.sa_mask, other);
            }
            sigaction(signal, &action, nullptr);
        }
    });
}

// A name that does not fit a slot is still written; only its removal on a signal is lost.
int registerTemporary(const std::string& path) {
    // The name and its closing null must fit, so PATH_MAX - 1 characters are the most a slot
    // takes.
    if (path.size() >= PATH_MAX) {
        return -1;
    }
    installHandlers();
    SignalBlock block;
    for (int i = 0; i < kSlots; ++i) {
        if (!gUsed[i]) {
            std::memcpy(gTemporaries[i], path.c_str(), path.size() + 1);
            gUsed[i] = 1;
            return i;
        }
    }
    // With all slots in use, the file is treated like one whose name does not fit.
    return -1;
}

void unregisterTemporary(int slot) {
    if (slot >= 0) {
        SignalBlock block;
        gUsed[slot] = 0;
    }
}

std::string systemError(const std::string& what, const std::string& path) {
    return what + " \"" + path + "\": " + std::strerror(errno);
}

// Whether the file's permission bits let this process write it. Privilege is not counted: a
// read-only file stays read-only for every user of the tools.
bool writableByMode(const struct stat& info) {
    // Only the first class that matches counts, as in the kernel: an owner of a file with mode
    // 0464 is refused although its group may write.
    if (info.st_uid == ::geteuid()) {
        return (info.st_mode & S_IWUSR) != 0;
    }
    bool inGroup = info.st_gid == ::getegid();
    const int count = ::getgroups(0, nullptr);
    if (!inGroup && count > 0) {
        std::vector<gid_t> groups(static_cast<size_t>(count));
        const int got = ::getgroups(count, groups.data());
        // A failed getgroups gives -1, which std::max turns into an empty range.
        inGroup = std::find(groups.begin(), groups.begin() + std::max(got, 0), info.st_gid) !=
                  groups.begin() + std::max(got, 0);
    }
    return (info.st_mode & (inGroup ? S_IWGRP : S_IWOTH)) != 0;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Follows symbolic links to the name they end at, which may not exist yet.
bool followLinks(const std::string& path, std::string& target, std::string& error) {
    std::string current = path;
    // Up to 40 links are followed, and the last round only checks that the name reached is no
    // link. A 41st link ends in the error.
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat info {};
        // A name that lstat cannot find ends the search too, so a link to a file not yet created
        // yields that file's name.
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            target = current;
            return true;
        }
        char link[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), link, sizeof(link) - 1);
        if (length < 0) {
            error = systemError("cannot read the link", current);
            return false;
        }
        const std::string next(link, static_cast<size_t>(length));
        const size_t slash = current.rfind('/');
        // A relative link counts from the folder that holds it: "a/b/link" pointing to "../c"
        // becomes "a/b/../c".
        current = next[0] == '/' || slash == std::string::npos
                      ? next
                      : current.substr(0, slash + 1) + next;
    }
    error = "too many levels of symbolic links in \"" + path + "\"";
    return false;
}

} // namespace

bool OutputFile::namesStandardOutput(const std::string& path) {
    if (path == skStandardOutput) {
        return true;
    }
    // Also matches when standard output is redirected to the very file that path names; the bytes
    // then go into that redirection and no rename takes place.
    struct stat named {};
    struct stat output {};
    return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &output) == 0 &&
           sameFile(named, output);
}

OutputFile::~OutputFile() {
    abandon();
}

void OutputFile::abandon() {
    if (fd >= 0 && !standardOutput) {
        ::close(fd);
    }
    if (!temporary.empty()) {
        ::unlink(temporary.c_str());
        // The slot is freed after the unlink, so a signal in between still finds the name.
        // Removing it twice does no harm.
        unregisterTemporary(slot);
    }
    fd = -1;
    standardOutput = false;
    temporary.clear();
    slot = -1;
}

bool OutputFile::open(const std::string& path, std::string& error) {
    // Drops unfinished output from an earlier open, so one object can be used again.
    abandon();
    name = path;
    destination = path;
    if (path.empty()) {
        error = "empty output path";
        return false;
    }
    if (namesStandardOutput(path)) {
        fd = STDOUT_FILENO;
        standardOutput = true;
        return true;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode)) {
            error = "\"" + path + "\" is a folder";
            return false;
        }
        // The path exists and is no regular file, so it is neither created nor replaced. Opening a
        // FIFO waits here for a reader.
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            error = systemError("cannot open", path);
            return false;
        }
        return true;
    }

    std::string target;
    if (!followLinks(path, target, error)) {
        return false;
    }
    // A replaced file keeps its permissions; a new one gets those of a plain creation.
    mode_t mode = 0;
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        // A rename needs write permission on the folder, not on the file it replaces, so a
        // read-only file has to be refused here.
        if (!writableByMode(existing)) {
            error = "\"" + path + "\" is read-only; it stays as it is";
            return false;
        }
        mode = existing.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // The temporary lies in the target's folder because rename cannot cross file systems. mkostemp
    // replaces the X characters in pattern with the name it created.
    std::string pattern = target + ".XXXXXX";
    {
        // The name is registered before a signal can end the process with the file there.
        SignalBlock block;
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            error = systemError("cannot create a temporary file beside", target);
            return false;
        }
        temporary = pattern;
        slot = registerTemporary(pattern);
    }
    destination = target;
    // mkostemp creates the file readable and writable by its owner alone, so the intended mode is
    // set here.
    if (::fchmod(fd, mode) != 0) {
        error = systemError("cannot write", name);
        abandon();
        return false;
    }
    return true;
}

bool OutputFile::write(const uint8_t* data, size_t size, std::string& error) {
    if (fd < 0) {
        error = "output \"" + name + "\" is not open";
        return false;
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            // The message is built before abandon, whose system calls may change errno.
            error = systemError("cannot write", name);
            abandon();
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

bool OutputFile::commit(std::string& error) {
    if (fd < 0) {
        error = "output \"" + name + "\" is not open";
        return false;
    }
    if (standardOutput) {
        // Standard output stays open for the rest of the process; the object only lets go of it.
        fd = -1;
        standardOutput = false;
        return true;
    }
    if (temporary.empty()) {
        const int closed = ::close(fd);
        fd = -1;
        if (closed != 0) {
            error = systemError("cannot write", name);
            return false;
        }
        return true;
    }
    // The content is forced to disk before the rename, so the target's name does not move to data
    // that is still unwritten.
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    fd = -1;
    if (!synced || !closed) {
        error = systemError("cannot write", name);
        abandon();
        return false;
    }
    if (std::rename(temporary.c_str(), destination.c_str()) != 0) {
        error = systemError("cannot put the finished output in place of", name);
        abandon();
        return false;
    }
    // Freed only after the rename: a signal in between tries to remove a name that is already
    // gone, and the finished file stays.
    unregisterTemporary(slot);
    temporary.clear();
    slot = -1;
    return true;
}

} // namespace karvex::tools
