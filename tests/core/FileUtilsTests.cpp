/*
 * Checks the path and file helpers. Each writing test makes a fresh directory under /tmp through
 * TempDir, which removes it with its contents when the test ends, even after a failure. The write
 * tests pin that WriteFileAtomic writes to the target's name plus .tmp and renames that over the
 * target: no temporary file stays, a failed write keeps the old contents, and a link at the
 * temporary name is not written through.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "core/FileUtils.h"

namespace {

struct TempDir {
    std::string Path;
    TempDir() {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
        char tmpl[] = "/tmp/quill-files-XXXXXX";
        Path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(Path); }
};

}  // namespace

TEST(FileUtils, AtomicWriteReplacesAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string file = JoinPath(dir.Path, "a.ini");
    WriteFileAtomic(file, "old");
    WriteFileAtomic(file, "new", 0600);
    EXPECT_EQ(ReadFileBytes(file), "new");
    EXPECT_FALSE(FileExists(file + ".tmp"));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // Masking with 0777 keeps only the permission bits, which the second write set to 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FileUtils, FailedWriteKeepsTheOldFileAndNamesIt) {
    TempDir dir;
    const std::string file = JoinPath(dir.Path, "a.ini");
    WriteFileAtomic(file, "old");
    // A folder standing where the new file must go: the rename fails.
    const std::string blocked = JoinPath(dir.Path, "folder");
    // A non-empty directory at the target name makes the final rename fail; TryWriteFileAtomic
    // reports that as a nonzero result rather than throwing.
    ASSERT_TRUE(ForceDirectories(JoinPath(blocked, "inside")));
    EXPECT_NE(TryWriteFileAtomic(blocked, "x"), 0);
    EXPECT_FALSE(FileExists(blocked + ".tmp"));
    try {
        WriteFileAtomic(JoinPath(dir.Path, "missing/b.ini"), "x");
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find("Nie można zapisać pliku \"" + dir.Path + "/missing/b.ini\": "),
                  std::string::npos);
    }
    EXPECT_EQ(ReadFileBytes(file), "old");
    EXPECT_THROW(ReadFileBytes(JoinPath(dir.Path, "none")), EInOutError);
    // A link planted where the temporary file goes is not followed.
    const std::string victim = JoinPath(dir.Path, "victim");
    WriteFileAtomic(victim, "keep");
    std::filesystem::create_symlink(victim, file + ".tmp");
    EXPECT_NE(TryWriteFileAtomic(file, "x"), 0);
    EXPECT_EQ(ReadFileBytes(victim), "keep");
    EXPECT_EQ(ReadFileBytes(file), "old");
}

TEST(FileUtils, PathParts) {
    EXPECT_EQ(ExtractFileName("/opt/zeq/Quillmere"), "Quillmere");
    EXPECT_EQ(ExtractFileDir("/opt/zeq/Quillmere"), "/opt/zeq");
    EXPECT_EQ(ExtractFileDir("Quillmere"), "");
    // A dot in a directory name is not an extension, so the new one is appended.
    EXPECT_EQ(ChangeFileExt("/opt/zeq.d/Quillmere", ".log"), "/opt/zeq.d/Quillmere.log");
    EXPECT_EQ(ChangeFileExt("Brantoll.exe", ""), "Brantoll");
    EXPECT_EQ(ExtractFileExt("a/b.c/d"), "");
    EXPECT_EQ(JoinPath("/var/lib/", "ZEQ Software"), "/var/lib/ZEQ Software");
    EXPECT_EQ(JoinPath("/var/lib", "ZEQ Software"), "/var/lib/ZEQ Software");
    EXPECT_EQ(ExpandFileName("/a/./b/../c"), "/a/c");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/opt/zeq//"), "/opt/zeq");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter(""), "");
    EXPECT_FALSE(ExeFileName().empty());
}
