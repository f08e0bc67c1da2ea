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

bool WriteAll(int AFd, const char* AData, size_t ASize) {
    while (ASize > 0) {
        ssize_t written = ::write(AFd, AData, ASize);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        AData += written;
        ASize -= static_cast<size_t>(written);
    }
    return true;
}

bool CopyContents(int ASource, int ATarget) {
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(ASource, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!WriteAll(ATarget, buffer, static_cast<size_t>(got))) return false;
    }
}

std::string OpenErrorText(const std::string& APath, int AError) {
    return Format("Nie można otworzyć pliku \"%s\". %s", APath, ErrnoMessage(AError));
}

std::shared_ptr<IFileCalls>& CallsInForce() {
    static std::shared_ptr<IFileCalls> calls = std::make_shared<IFileCalls>();
    return calls;
}

}  // namespace

bool IFileCalls::FileExists(const std::string& APath) {
    return ::FileExists(APath);
}

bool IFileCalls::DirectoryExists(const std::string& APath) {
    return ::DirectoryExists(APath);
}

bool IFileCalls::ForceDirectories(const std::string& APath) {
    return ::ForceDirectories(APath);
}

int64_t IFileCalls::FileSize(const std::string& APath) {
    struct stat info {};
    if (::stat(APath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<int64_t>(info.st_size);
}

std::vector<std::string> IFileCalls::FileNames(const std::string& AFolder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(AFolder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError)) names.push_back(it->path().filename().string());
    }
    return names;
}

bool IFileCalls::RenameFile(const std::string& AFrom, const std::string& ATo, std::string& AError) {
    if (::rename(AFrom.c_str(), ATo.c_str()) == 0) return true;
    AError = ErrnoMessage(errno);
    return false;
}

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

bool IFileCalls::ProbeNewFile(const std::string& APath) {
    TFd probe(::open(APath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!probe.Valid()) return false;
    ::unlink(APath.c_str());
    return true;
}

bool IFileCalls::AppendToFile(const std::string& APath, const std::string& APrefixWhenEmpty,
                              const std::string& ABytes, std::string& AError) {
    TFd file(::open(APath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!file.Valid()) {
        AError = OpenErrorText(APath, errno);
        return false;
    }
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
        AError = Format("Nie można otworzyć pliku \"%s\". %s", APath, SysErrorMessage(32));
        return false;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        AError = OpenErrorText(APath, errno);
        return false;
    }
    // One write, so a reader never sees the mark without its line.
    std::string data = info.st_size == 0 ? APrefixWhenEmpty + ABytes : ABytes;
    if (!WriteAll(file.Get(), data.data(), data.size())) {
        AError = Format("Błąd zapisu pliku \"%s\". %s", APath, ErrnoMessage(errno));
        return false;
    }
    return true;
}

void IFileCalls::SleepMs(int AMilliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds));
}

IFileCalls& FileCalls() {
    return *CallsInForce();
}

void SetFileCalls(std::shared_ptr<IFileCalls> ACalls) {
    CallsInForce() = ACalls ? std::move(ACalls) : std::make_shared<IFileCalls>();
}
