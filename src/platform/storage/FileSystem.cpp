/*
 * Locates the assets and data folders, reads files up to a size limit, and replaces files so that
 * a reader opening one gets the old content or the new, not a mix. A folder set by the caller wins
 * over the default, which is worked out again at each request; one mutex guards both settings. A
 * write goes to a temporary file beside the target, is flushed to disk, and is then renamed over
 * the target. removeStaleTemporaryFiles() clears what interrupted writes left behind, and
 * setAside() moves a file out of the way under a new name.
 */
#include "platform/storage/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// A static inside a function is built on first use, so the path functions also work while other
// globals are still being initialised.
std::mutex& pathMutex() {
    static std::mutex m;
    return m;
}
std::string& assetsOverride() {
    static std::string s;
    return s;
}
std::string& writableOverride() {
    static std::string s;
    return s;
}

// Keeps a lone "/" as the root, while "a/b//" becomes "a/b".
std::string stripTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// stat() follows symbolic links, so a link to a folder counts as a folder.
bool isDirectory(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string executableDir() {
    char buf[4096];
    // readlink() adds no terminator, so one byte of the buffer is held back for it.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return {};
    buf[n] = '\0';
    return FileSystem::parentPath(buf);
}

// A relative XDG_DATA_HOME is ignored and HOME is tried next. With neither usable the result is
// empty, which getWritablePath() passes on as failure.
std::string defaultWritablePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return FileSystem::joinPath(xdg, "tessaly");
    const char* home = std::getenv("HOME");
    if (home && *home) return FileSystem::joinPath(FileSystem::joinPath(home, ".local/share"), "tessaly");
    return {};
}

std::string defaultAssetsPath() {
    std::string exe = executableDir();
    if (exe.empty()) return {};
    // Tried in this order relative to the executable, so the working folder plays no part; the
    // first that is a folder wins.
    for (const char* candidate : {"assets", "../share/games/tessaly", "../assets"}) {
        std::string p = FileSystem::joinPath(exe, candidate);
        if (isDirectory(p)) return p;
    }
    return {};
}

// write() may take only part of the data: if 4096 of 10000 bytes go out, the loop goes on with the
// other 5904. On failure errno is left for the caller's message.
bool writeAll(int fd, const std::string& data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

std::string errnoText(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

} // namespace

// An empty string removes the override and brings the default back.
void FileSystem::setAssetsPath(const std::string& dir) {
    std::lock_guard<std::mutex> lock(pathMutex());
    assetsOverride() = dir.empty() ? dir : stripTrailingSlash(dir);
}

void FileSystem::setWritablePath(const std::string& dir) {
    std::lock_guard<std::mutex> lock(pathMutex());
    writableOverride() = dir.empty() ? dir : stripTrailingSlash(dir);
}

std::string FileSystem::getAssetsPath() {
    {
        std::lock_guard<std::mutex> lock(pathMutex());
        if (!assetsOverride().empty()) return assetsOverride();
    }
    return defaultAssetsPath();
}

// Creates the folder if needed, so a non-empty result is a folder that existed at the time of the
// call.
std::string FileSystem::getWritablePath() {
    std::string dir;
    {
        std::lock_guard<std::mutex> lock(pathMutex());
        dir = writableOverride();
    }
    if (dir.empty()) dir = defaultWritablePath();
    if (dir.empty() || !makeDirectories(dir)) return {};
    return dir;
}

std::string FileSystem::fullPathForAsset(const std::string& relative) {
    return joinPath(getAssetsPath(), relative);
}

std::string FileSystem::fullPathForWritable(const std::string& name) {
    // Without a data folder there is no place to write: never fall back to the working folder.
    std::string dir = getWritablePath();
    return dir.empty() ? std::string() : joinPath(dir, name);
}

bool FileSystem::readFile(const std::string& path, std::string& out, std::string* error,
                          size_t maxBytes) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // Without O_NONBLOCK, opening a named pipe would wait for a writer forever.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(errnoText("cannot open", path));
    struct stat st {};
    // Examines the open descriptor rather than the path, so the checks hold for the very file that
    // is read, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        // The message is built before close(), which may overwrite errno.
        std::string why = errnoText("cannot examine", path);
        ::close(fd);
        return fail(why);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        const char* kind = S_ISDIR(st.st_mode)    ? "a folder"
                           : S_ISFIFO(st.st_mode) ? "a named pipe"
                           : S_ISSOCK(st.st_mode) ? "a socket"
                           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                        : "not a plain file";
        return fail(path + " is " + kind + ", not a file");
    }
    // Refuses a file early by its reported size; one of exactly maxBytes is still accepted.
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        return fail(path + " is larger than " + std::to_string(maxBytes) + " bytes");
    }
    std::string data;
    char chunk[16384];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::string why = errnoText("cannot read", path);
            ::close(fd);
            return fail(why);
        }
        if (n == 0) break;
        // A file still growing while it is read is held to the same bound.
        if (data.size() + size_t(n) > maxBytes) {
            ::close(fd);
            return fail(path + " is larger than " + std::to_string(maxBytes) + " bytes");
        }
        data.append(chunk, size_t(n));
    }
    ::close(fd);
    // out is assigned only here, so a failed read leaves the caller's string as it was.
    out = std::move(data);
    return true;
}

bool FileSystem::fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Works upwards to the nearest existing folder, then creates on the way back: with only /a
// present, /a/b/c makes /a/b first. A relative name without a slash has no parent and is made
// directly.
bool FileSystem::makeDirectories(const std::string& dir) {
    if (dir.empty()) return false;
    if (isDirectory(dir)) return true;
    std::string parent = parentPath(dir);
    if (!parent.empty() && parent != dir && !isDirectory(parent) && !makeDirectories(parent))
        return false;
    // Another thread or process may create the folder between the check and mkdir(), so EEXIST is
    // a success if a folder is there.
    return ::mkdir(dir.c_str(), 0755) == 0 || (errno == EEXIST && isDirectory(dir));
}

// Until the rename succeeds the file at path is untouched, and each failure removes the temporary
// file. That file lies in the same folder because rename() cannot cross file systems.
bool FileSystem::writeFileAtomically(const std::string& path, const std::string& data,
                                     std::string* error) {
    if (path.empty()) {
        if (error) *error = "no file to write to (the data folder could not be made)";
        return false;
    }
    static std::atomic<unsigned> counter{0};
    // A name of our own per write, so two threads (or a stale file from a killed run) never
    // share a temporary file.
    std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        ::unlink(tmp.c_str());
        return false;
    };

    // O_TRUNC empties a leftover file that has the same name because its process id was used
    // again.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(errnoText("cannot create", tmp));
    if (!writeAll(fd, data)) {
        std::string why = errnoText("cannot write", tmp);
        ::close(fd);
        return fail(why);
    }
    // Flushed before the rename; otherwise a power cut could leave the new name pointing at data
    // that never reached the disk.
    if (::fsync(fd) != 0) {
        std::string why = errnoText("cannot flush", tmp);
        ::close(fd);
        return fail(why);
    }
    // close() can still report a delayed write error, so it is checked before the old file is
    // replaced.
    if (::close(fd) != 0) return fail(errnoText("cannot close", tmp));
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(errnoText("cannot replace", path));

    // The rename itself lives in the folder: flush the folder so it survives a power cut too.
    std::string dir = parentPath(path);
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new content is already in place, so a folder that cannot be opened does not turn the
    // write into a failure.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

int FileSystem::removeStaleTemporaryFiles(const std::string& path) {
    const std::string dir = parentPath(path);
    // For /data/save.json the prefix is "save.json.tmp-", so temporary files of other targets are
    // left alone.
    const std::string prefix = path.substr(dir.empty() ? 0 : dir.size() + 1) + ".tmp-";
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return 0;
    int removed = 0;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // The name is <file>.tmp-<pid>-<n>: a writer that is still alive may be using it.
        long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // Signal 0 sends nothing and only tests whether the process exists; EPERM means it does,
        // under another user. This process's own files are kept for the same reason.
        if (pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM)) continue;
        if (::unlink(joinPath(dir, name).c_str()) == 0) ++removed;
    }
    ::closedir(d);
    return removed;
}

std::string FileSystem::setAside(const std::string& path) {
    const std::string stem = path + ".unreadable-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string target = stem;
    // rename() would overwrite an existing target, and two calls within one second share a stem,
    // so "-1", "-2" and so on are tried until a name is free.
    for (int n = 1; fileExists(target); ++n) target = stem + "-" + std::to_string(n);
    return std::rename(path.c_str(), target.c_str()) == 0 ? target : std::string();
}

std::string FileSystem::joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (name.empty()) return dir;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// "/a/b" gives "/a", "/a" gives "/", and "a" gives an empty string, which callers that open the
// folder turn into ".".
std::string FileSystem::parentPath(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace platform
