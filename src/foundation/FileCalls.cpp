/*
 * Implements the process-wide file-call interface over POSIX calls, reporting each failure through
 * a return value and a TFileFault or error text instead of an exception. A descriptor guard closes
 * every opened file on each way out. Small helpers retry interrupted writes, reads and
 * truncations. The object in force is held by a shared pointer inside a function-local static;
 * FileCalls hands out a reference to it and SetFileCalls swaps it, so a reference taken before a
 * swap may outlive its object.
 */
#include "foundation/FileCalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/Exception.h"
#include "core/FileUtils.h"
#include "core/Format.h"

namespace fs = std::filesystem;

namespace {

// Closes the descriptor on every path out.
class TFd {
public:
    explicit TFd(int AFd) : FFd(AFd) {}
    // A negative descriptor marks a failed open, so nothing is closed for it.
    ~TFd() {
        if (FFd >= 0) ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    bool Valid() const { return FFd >= 0; }

private:
    int FFd;
};

// The number of bytes written: ASize, or fewer with the cause in errno.
size_t WriteAll(int AFd, const char* AData, size_t ASize) {
    // Loops until every byte is out and retries an interrupted call. A write that reports zero
    // bytes sets EIO, so the caller still finds a cause in errno. Example: asking for 10 bytes
    // when the first write takes 6 and the second fails returns 6.
    size_t done = 0;
    while (done < ASize) {
        ssize_t written = ::write(AFd, AData + done, ASize - done);
        if (written < 0 && errno == EINTR) continue;
        if (written == 0) errno = EIO;
        if (written <= 0) break;
        done += static_cast<size_t>(written);
    }
    return done;
}

// Retries while the truncation is interrupted; true only when the file was actually cut.
bool TruncateTo(int AFd, off_t ALength) {
    int result;
    do result = ::ftruncate(AFd, ALength);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// Copies in 64 KiB reads until end of file. Returns false on a read error or any short write, with
// errno left by the failing call.
bool CopyContents(int ASource, int ATarget) {
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(ASource, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (WriteAll(ATarget, buffer, static_cast<size_t>(got)) != static_cast<size_t>(got)) return false;
    }
}

// Fills the fault and returns false, so a caller can end with return Fail(...).
bool Fail(TFileFault& AFault, int ACode, std::string AText) {
    AFault.Code = ACode;
    AFault.Text = std::move(AText);
    return false;
}

// Another writer's lock reads as the sharing violation the log's readers know.
bool OpenFailed(TFileFault& AFault, const std::string& APath, int ACode) {
    // EWOULDBLOCK comes from the non-blocking flock in AppendToFile; every other code gets the
    // message for its errno.
    std::string reason = ACode == EWOULDBLOCK ? SysErrorMessage(32) : ErrnoMessage(ACode);
    return Fail(AFault, ACode, Format("Nie można otworzyć pliku \"%s\". %s", APath, reason));
}

// A function-local static, so the default object exists on first use whatever the order of static
// initialization.
std::shared_ptr<IFileCalls>& CallsInForce() {
    static std::shared_ptr<IFileCalls> calls = std::make_shared<IFileCalls>();
    return calls;
}

}  // namespace

bool WaitingCannotCure(int ACode) {
    return ACode == ENOSPC || ACode == EDQUOT || ACode == EROFS || ACode == EFBIG;
}

bool IFileCalls::FileExists(const std::string& APath) {
    return ::FileExists(APath);
}

bool IFileCalls::DirectoryExists(const std::string& APath) {
    return ::DirectoryExists(APath);
}

// create_directories reports no error when the folder is already there, so success is judged by
// DirectoryExists afterwards. When the path exists as a file and no error was set, the fault is
// ENOTDIR.
bool IFileCalls::ForceDirectories(const std::string& APath, TFileFault& AFault) {
    if (APath.empty()) return Fail(AFault, ENOENT, ErrnoMessage(ENOENT));
    std::error_code error;
    fs::create_directories(APath, error);
    if (::DirectoryExists(APath)) return true;
    int code = error ? error.value() : ENOTDIR;
    return Fail(AFault, code, ErrnoMessage(code));
}

int64_t IFileCalls::FileSize(const std::string& APath) {
    struct stat info {};
    // Folders, devices and other non-regular entries count as missing.
    if (::stat(APath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<int64_t>(info.st_size);
}

std::vector<std::string> IFileCalls::FileNames(const std::string& AFolder) {
    std::vector<std::string> names;
    std::error_code error;
    // Iteration ends at the first error, so a folder that fails part way gives the names read so
    // far. Entries whose type cannot be read are skipped.
    for (fs::directory_iterator it(AFolder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError)) names.push_back(it->path().filename().string());
    }
    return names;
}

bool IFileCalls::RenameFile(const std::string& AFrom, const std::string& ATo, TFileFault& AFault) {
    if (::rename(AFrom.c_str(), ATo.c_str()) == 0) return true;
    int code = errno;
    return Fail(AFault, code, ErrnoMessage(code));
}

// O_EXCL makes an existing ATo fail rather than be overwritten, and the new file takes the
// source's permission bits. The copy is synced before success. On a copy or sync failure the
// message is taken from errno before ATo is removed.
bool IFileCalls::CopyNewFile(const std::string& AFrom, const std::string& ATo, std::string& AError) {
    TFd source(::open(AFrom.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!source.Valid() || ::fstat(source.Get(), &info) != 0) {
        AError = ErrnoMessage(errno);
        return false;
    }
    TFd target(::open(ATo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777));
    if (!target.Valid()) {
        AError = ErrnoMessage(errno);
        return false;
    }
    if (CopyContents(source.Get(), target.Get()) && ::fsync(target.Get()) == 0) return true;
    AError = ErrnoMessage(errno);
    ::unlink(ATo.c_str());
    return false;
}

// The exclusive create proves that the folder accepts a new file; the guard closes the descriptor
// after the unlink.
bool IFileCalls::ProbeNewFile(const std::string& APath) {
    TFd probe(::open(APath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!probe.Valid()) return false;
    ::unlink(APath.c_str());
    return true;
}

bool IFileCalls::AppendToFile(const std::string& APath, const std::string& APrefixWhenEmpty,
                              const std::string& APrefixOtherwise, const std::string& ABytes,
                              TFileFault& AFault) {
    // O_APPEND puts every write at the current end of the file.
    TFd file(::open(APath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!file.Valid()) return OpenFailed(AFault, APath, errno);
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting; the lock goes
    // with the descriptor when the guard closes it.
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) return OpenFailed(AFault, APath, errno);
    struct stat info {};
    // The size read here, after the lock is taken, chooses the prefix and is the length to cut
    // back to.
    if (::fstat(file.Get(), &info) != 0) return OpenFailed(AFault, APath, errno);
    // One write, so a reader never sees the mark or the break without its line.
    std::string data = (info.st_size == 0 ? APrefixWhenEmpty : APrefixOtherwise) + ABytes;
    size_t written = WriteAll(file.Get(), data.data(), data.size());
    if (written == data.size()) return true;
    // errno is kept before the truncation can change it. Example: a 120-byte file and a 40-byte
    // write stopping after 15 bytes: the file is cut back to 120. If that cut fails, the 15 bytes
    // stay and FragmentLeft is set.
    int code = errno;
    // A line cut short would run into the next one: back to the length before this write.
    if (written > 0 && !TruncateTo(file.Get(), info.st_size)) AFault.FragmentLeft = true;
    return Fail(AFault, code, Format("Błąd zapisu pliku \"%s\". %s", APath, ErrnoMessage(code)));
}

void IFileCalls::SleepMs(int AMilliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds));
}

IFileCalls& FileCalls() {
    return *CallsInForce();
}

void SetFileCalls(std::shared_ptr<IFileCalls> ACalls) {
    // Null installs a fresh default object rather than leaving nothing in force.
    CallsInForce() = ACalls ? std::move(ACalls) : std::make_shared<IFileCalls>();
}
