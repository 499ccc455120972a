#pragma once
// Where the game's files are: the read-only asset tree and the writable data directory.
//
// The asset tree is set by the command line (--assets), else found next to the executable or
// under the install prefix. The data directory is set by --data-dir, else
// $XDG_DATA_HOME/tessaly, else ~/.local/share/tessaly; it is created when first asked for.
// Writes into it go through writeFileAtomically, so a crash never leaves a torn file.
#include <cstddef>
#include <string>

namespace platform {

class FileSystem {
public:
    // Paths set here win over the defaults. An empty string goes back to the default.
    static void setAssetsPath(const std::string& dir);
    static void setWritablePath(const std::string& dir);

    // The asset tree's folder (no trailing slash); empty when none was found.
    static std::string getAssetsPath();
    // The data directory (no trailing slash), created if missing; empty if it cannot be made.
    static std::string getWritablePath();

    // assets/<relative>; the name is used as given ("soundFiles/click.mp3").
    static std::string fullPathForAsset(const std::string& relative);
    // <data dir>/<name>; empty when there is no data folder.
    static std::string fullPathForWritable(const std::string& name);

    // Reads no more than this unless asked to: our data files are far smaller.
    static constexpr size_t kMaxReadBytes = size_t(64) << 20;

    // Reads a whole plain file. Refuses (false, and why in error) a folder, a named pipe, a
    // device or anything else that is not a plain file, and a file larger than maxBytes.
    static bool readFile(const std::string& path, std::string& out, std::string* error = nullptr,
                         size_t maxBytes = kMaxReadBytes);
    static bool fileExists(const std::string& path);
    // Creates the folder and its missing parents.
    static bool makeDirectories(const std::string& dir);

    // Writes data to a temporary file beside path, flushes it to the disk, renames it over path
    // and flushes the folder: afterwards path holds either its old or its new content in full,
    // whenever the process dies. On failure path is untouched and error (if given) says why.
    static bool writeFileAtomically(const std::string& path, const std::string& data,
                                    std::string* error = nullptr);

    // Removes temporary files that writeFileAtomically left beside path when a process died
    // mid-write (those of processes still running are left alone). Returns how many went.
    static int removeStaleTemporaryFiles(const std::string& path);

    // Moves an unreadable file out of the way, beside itself as "<path>.unreadable-<time>[-n]",
    // so nothing of it is lost and the game can start afresh. Returns the new path, or empty
    // when the file could not be moved.
    static std::string setAside(const std::string& path);

    static std::string joinPath(const std::string& dir, const std::string& name);
    static std::string parentPath(const std::string& path);
};

} // namespace platform
