/*
 * Wraps POSIX file calls and std::filesystem for the units that store files. Reads pull a whole
 * file through a 64 KiB buffer. Writes go through a temporary sibling that is written, synced and
 * renamed over the target, and the folder is synced afterwards. The path helpers are pure string
 * work on "/" separators, except ExpandFileName and ExeFileName, which consult the filesystem.
 * Failures are carried as errno values, which ErrnoMessage turns into the Polish text of
 * EInOutError.
 */
#include "core/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/Format.h"

namespace fs = std::filesystem;

// stat follows links, so a link to a regular file counts as a file. An empty path returns false
// before stat is called.
bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The error from create_directories is discarded, and the result comes from checking again with
// DirectoryExists. A folder that already existed therefore gives true, and a path naming a regular
// file gives false.
bool ForceDirectories(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    return DirectoryExists(path);
}

std::string ReadFileBytes(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // errno is copied before Format and ErrnoMessage run, because those calls may change it.
        const int e = errno;
        throw EInOutError(Format("Nie można odczytać pliku \"%s\": %s", path, ErrnoMessage(e)), e);
    }
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A read interrupted by a signal is retried. A read returning 0 is end of file, so an
            // empty file yields "".
            if (errno == EINTR) continue;
            const int e = errno;
            close(fd);
            throw EInOutError(Format("Nie można odczytać pliku \"%s\": %s", path, ErrnoMessage(e)), e);
        }
        data.append(buffer, size_t(n));
    }
    close(fd);
    return data;
}

namespace {

// Loops because write may accept fewer bytes than asked for. Returns 0, or the errno that stopped
// it; EINTR is retried.
int WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data.remove_prefix(size_t(n));
    }
    return 0;
}

// Syncing the folder makes the rename itself durable. A failure to open or sync the folder is not
// reported. A path without a folder, such as "data.bin", syncs ".".
void SyncFolderOf(const std::string& path) {
    std::string dir = ExtractFileDir(path);
    if (dir.empty()) dir = ".";
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

int TryWriteFileAtomic(const std::string& path, std::string_view data, unsigned mode) {
    // The temporary name is derived from the target, so "cfg.json" is written through
    // "cfg.json.tmp".
    const std::string temp = path + ".tmp";
    // A planted link in place of the temporary file must not redirect the write.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return errno;
    int error = WriteAll(fd, data);
    // fchmod applies the mode again, because the mode given to open is masked by the umask and is
    // not applied when the temporary file already exists.
    if (!error && fchmod(fd, mode) != 0) error = errno;
    if (!error && fsync(fd) != 0) error = errno;
    // close always runs, but its error counts only when no earlier step failed, so the first
    // failing errno is the one returned.
    if (close(fd) != 0 && !error) error = errno;
    if (!error && rename(temp.c_str(), path.c_str()) != 0) error = errno;
    // Any failure removes the temporary file. The target changes only through a successful rename.
    if (error) {
        unlink(temp.c_str());
        return error;
    }
    SyncFolderOf(path);
    return 0;
}

void WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode) {
    const int error = TryWriteFileAtomic(path, data, mode);
    if (error)
        throw EInOutError(Format("Nie można zapisać pliku \"%s\": %s", path, ErrnoMessage(error)), error);
}

std::string ExtractFileName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// "/x" returns "/" so the root stays a folder, and a path with no slash gives "".
std::string ExtractFileDir(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return "";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

// Only the last component is searched, so "a.b/c" gives "" and "archive.tar.gz" gives ".gz".
std::string ExtractFileExt(std::string_view path) {
    const std::string name = ExtractFileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? "" : name.substr(dot);
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder name: ChangeFileExt("a.d/f", ".x") gives
    // "a.d/f.x", not "a.x".
    const bool hasExt = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
    return std::string(hasExt ? path.substr(0, dot) : path) + std::string(ext);
}

std::string JoinPath(std::string_view a, std::string_view b) {
    if (a.empty()) return std::string(b);
    if (b.empty()) return std::string(a);
    if (a.back() == '/') return std::string(a) + std::string(b);
    return std::string(a) + "/" + std::string(b);
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
    const size_t end = path.find_last_not_of('/');
    // A path made only of slashes, such as "///", becomes "/", and an empty path stays empty.
    if (end == std::string_view::npos) return path.empty() ? "" : "/";
    return std::string(path.substr(0, end + 1));
}

std::string ExpandFileName(std::string_view path) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(std::string(path)), ec);
    // If absolute fails, the path is normalised as given.
    if (ec) p = fs::path(std::string(path));
    return p.lexically_normal().string();
}

std::string ExeFileName() {
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    // Returns an empty string when the link cannot be read.
    return ec ? std::string() : p.string();
}
