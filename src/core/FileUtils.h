#pragma once
// File helpers shared by the units that keep files: whole-file reads, crash-safe replacement, and the
// path operations the units name. Paths use "/"; names compare by the platform's rules (case matters).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Exception.h"

// A failed file operation; Code() is the errno.
class EInOutError : public Exception {
public:
    EInOutError(std::string message, int code) : Exception(std::move(message)), FCode(code) {}
    const char* ClassName() const noexcept override { return "EInOutError"; }
    int Code() const noexcept { return FCode; }

private:
    int FCode;
};

bool FileExists(const std::string& path);  // a regular file (or a link to one)
bool DirectoryExists(const std::string& path);
// Creates the folder and its missing parents; true when it exists afterwards.
bool ForceDirectories(const std::string& path);

// The whole file. Raises EInOutError "Nie można odczytać pliku "<path>": <system text>".
std::string ReadFileBytes(const std::string& path);

// Replaces `path` with `data` so that a reader sees the old file or the complete new one: writes
// path + ".tmp", flushes it to disk, renames it over `path` and flushes the folder. Returns 0 or the
// errno of the failing step; the temporary file never stays behind.
int TryWriteFileAtomic(const std::string& path, std::string_view data, unsigned mode = 0644);
// The same, raising EInOutError "Nie można zapisać pliku "<path>": <system text>" on failure.
void WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode = 0644);

std::string ExtractFileName(std::string_view path);  // "a/b/c.txt" -> "c.txt"
std::string ExtractFileDir(std::string_view path);   // "a/b/c.txt" -> "a/b" ("" without a folder)
std::string ExtractFileExt(std::string_view path);   // ".txt" ("" without one)
std::string ChangeFileExt(std::string_view path, std::string_view ext);
// a + "/" + b, with no second "/" when a already ends with one; a alone when b is empty; b when a is.
std::string JoinPath(std::string_view a, std::string_view b);
// The path without trailing "/" ("/" itself stays).
std::string ExcludeTrailingPathDelimiter(std::string_view path);
// An absolute, normalised path (no "." or ".." parts); the file need not exist.
std::string ExpandFileName(std::string_view path);
// The running executable's full path (/proc/self/exe).
std::string ExeFileName();
