#pragma once
// The file calls of the data-folder rules and the logger, behind one process-wide interface so tests can
// inject a busy file, a folder that refuses writes or a failed copy (tests run as root, where chmod
// proves nothing). The default is the real file system. Failures are returned, never raised; an error
// text is the system's Polish sentence.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Why a file call failed.
struct TFileFault {
    std::string Text;           // the system's sentence; may be empty where the caller words its own
    int Code = 0;               // the failed call's errno (EWOULDBLOCK: another writer holds the file)
    bool FragmentLeft = false;  // AppendToFile only: part of the bytes stays at the end of the file
};

// True for the causes that no pause can cure: the disk or the quota is full, the file system is
// read-only, the file has reached the size limit. Another writer's lock is not one of them.
bool WaitingCannotCure(int ACode);

class IFileCalls {
public:
    virtual ~IFileCalls() = default;
    virtual bool FileExists(const std::string& APath);
    virtual bool DirectoryExists(const std::string& APath);
    // Creates the folder with every missing parent; true when it exists afterwards.
    virtual bool ForceDirectories(const std::string& APath, TFileFault& AFault);
    // The size in bytes, or -1 when the file does not exist or cannot be examined.
    virtual int64_t FileSize(const std::string& APath);
    // The names (no folder) of the regular files in the folder; empty when it cannot be read.
    virtual std::vector<std::string> FileNames(const std::string& AFolder);
    virtual bool RenameFile(const std::string& AFrom, const std::string& ATo, TFileFault& AFault);
    // Copies AFrom to ATo; fails when ATo already exists. Leaves no partial ATo behind.
    virtual bool CopyNewFile(const std::string& AFrom, const std::string& ATo, std::string& AError);
    // Creates APath exclusively (failing when it exists) and removes it again at once.
    virtual bool ProbeNewFile(const std::string& APath);
    // Opens APath for appending (creating it), held exclusively against other writers that lock it the
    // same way; writes APrefixWhenEmpty when the file is empty, else APrefixOtherwise, then ABytes, in one
    // write. A write that fails part way is cut back to the file's length before it; only when that cut
    // fails too is AFault.FragmentLeft set.
    virtual bool AppendToFile(const std::string& APath, const std::string& APrefixWhenEmpty,
                              const std::string& APrefixOtherwise, const std::string& ABytes,
                              TFileFault& AFault);
    virtual void SleepMs(int AMilliseconds);
};

// The calls in force; never null.
IFileCalls& FileCalls();
// Replaces the calls (tests); null puts the real file system back. Not for use while other threads run.
void SetFileCalls(std::shared_ptr<IFileCalls> ACalls);
