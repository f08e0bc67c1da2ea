/*
 * Checks the portal's built-in web content and the rules for serving it. Embedded file tables must
 * keep each file's bytes exactly, and lookups use the exact name. Built-in web files must match
 * the sources' web folder. ServeWebFileFrom asks the resource loader first and then the disk
 * folder. WebFolderFor searches upward from the program's folder. StripUtf8Bom removes only a
 * complete leading mark. TempTree gives each test its own temporary directory, which is deleted
 * when the test ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/FileUtils.h"
#include "portal/EmbeddedFiles.h"
#include "portal/uMervishPortalWebContent.h"

extern const TEmbeddedFile TestEmbeddedFiles[];

namespace {

// Copies the characters into TBytes so that expected bodies can be compared byte for byte with
// responses.
TBytes Bytes(std::string_view text) {
    return TBytes(text.begin(), text.end());
}

// The constructor creates a uniquely named directory under /tmp and the destructor removes it with
// all its contents. Make creates every folder of a relative path under that root and returns the
// full path.
class TempTree {
public:
    TempTree() {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/quill-web-XXXXXX";
        FRoot = mkdtemp(pattern);
    }
    ~TempTree() { std::filesystem::remove_all(FRoot); }
    std::string Make(const std::string& relative) {
        std::string path = JoinPath(FRoot, relative);
        ForceDirectories(path);
        return path;
    }
    const std::string& Root() const { return FRoot; }

private:
    std::string FRoot;
};

TEST(EmbeddedFiles, KeepTheFilesBytesExactlyAndLeaveMissingOnesOut) {
    const TEmbeddedFile* binary = FindEmbeddedFile(TestEmbeddedFiles, "BINARY");
    ASSERT_NE(binary, nullptr);
    std::string expected =
        ReadFileBytes(std::string(QUILL_TEST_DATA) + "/portal/fixtures/embedding/embedded.bin");
    // The data carries no terminating zero, so the string is built from Data and Size. Zero bytes
    // inside the file are compared too.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(binary->Data), binary->Size), expected);
    const TEmbeddedFile* empty = FindEmbeddedFile(TestEmbeddedFiles, "EMPTY");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Size, 0u);
    EXPECT_EQ(FindEmbeddedFile(TestEmbeddedFiles, "MISSING"), nullptr);
    // Names match exactly: "binary" is not found even though "BINARY" is.
    EXPECT_EQ(FindEmbeddedFile(TestEmbeddedFiles, "binary"), nullptr);
}

TEST(WebContent, BuiltInFilesAreTheWebFolderOfTheSources) {
    for (const auto& file : MervishPortalWebFiles()) {
        const std::string source = std::string(QUILL_TEST_DATA) + "/../web/" + file.FileName;
        TBytes bytes;
        // A built-in resource exists exactly when the matching source file exists beside the
        // tests.
        ASSERT_EQ(LoadWebResource(file.ResourceName, bytes), FileExists(source)) << file.FileName;
        THuxHttpResponse response;
        bool served = ServeWebFile(file.Path, response);
        if (!FileExists(source)) {
            EXPECT_FALSE(served) << file.Path;  // no built-in copy and no web folder beside the tests
            EXPECT_EQ(response.Status, 0);
            continue;
        }
        EXPECT_EQ(bytes, Bytes(ReadFileBytes(source)));
        ASSERT_TRUE(served);
        // The raw resource keeps any byte order mark, as the previous check shows, but the served
        // body has it stripped.
        EXPECT_EQ(response.Body, StripUtf8Bom(bytes));
    }
}

TEST(WebContent, ServesBuiltInCopiesFirstThenTheWebFolder) {
    TempTree tree;
    const std::string folder = tree.Make("web");
    WriteFileAtomic(JoinPath(folder, "app.js"),
                    "\xEF\xBB\xBF"
                    "console.log(1);");
    WriteFileAtomic(JoinPath(folder, "index.html"), "<p>z dysku</p>");
    // Only the index page exists as a resource, and its text differs from the disk copy. A served
    // "<html></html>" therefore shows that the resource wins. app.js can come only from the
    // folder, and its leading mark must be stripped.
    const std::map<std::string, std::string> resources = {{"PORTALWEB_INDEX", "\xEF\xBB\xBF<html></html>"}};
    TWebResourceLoader loader = [&](const std::string& name, TBytes& bytes) {
        auto it = resources.find(name);
        if (it == resources.end()) return false;
        bytes = Bytes(it->second);
        return true;
    };
    // "/" maps to the index page, and names match regardless of case. A trailing slash, a
    // subfolder path, an empty path or a file found nowhere is refused.
    struct Case {
        const char* Path;
        const char* Body;  // null: not served
        const char* ContentType;
    } cases[] = {
        {"/", "<html></html>", "text/html; charset=utf-8"},
        {"/index.html", "<html></html>", "text/html; charset=utf-8"},
        {"/INDEX.HTML", "<html></html>", "text/html; charset=utf-8"},
        {"/App.JS", "console.log(1);", "text/javascript; charset=utf-8"},
        {"/app.css", nullptr, ""},
        {"/favicon.ico", nullptr, ""},
        {"/app.js/", nullptr, ""},
        {"/web/app.js", nullptr, ""},
        {"", nullptr, ""},
    };
    for (const auto& c : cases) {
        THuxHttpResponse response;
        // The status is preset to a nonzero value, so a refusal must actively reset it to 0.
        response.Status = 123;
        bool served = ServeWebFileFrom(c.Path, loader, folder, response);
        ASSERT_EQ(served, c.Body != nullptr) << c.Path;
        if (!served) {
            EXPECT_EQ(response.Status, 0) << c.Path;
            EXPECT_TRUE(response.Headers.empty() && response.Body.empty()) << c.Path;
            continue;
        }
        EXPECT_EQ(response.Status, 200);
        EXPECT_EQ(response.ContentType, c.ContentType) << c.Path;
        EXPECT_EQ(response.Body, Bytes(c.Body)) << c.Path;
        // Every served file carries exactly two headers in this order. Only their values are
        // checked.
        ASSERT_EQ(response.Headers.size(), 2u);
        EXPECT_EQ(response.Headers[0].Value, "no-cache");
        EXPECT_EQ(response.Headers[1].Value, "nosniff");
    }
    THuxHttpResponse response;
    // app.js has no resource, so when the folder does not exist there is nothing to serve.
    EXPECT_FALSE(ServeWebFileFrom("/app.js", loader, JoinPath(tree.Root(), "none"), response));
}

TEST(WebContent, WebFolderBesideTheProgramOrUpToFourFoldersAbove) {
    TempTree tree;
    // When no web folder exists anywhere, the result is the path of a web folder beside the
    // program.
    const std::string exe = tree.Make("a/b/c/d/e/f");
    const std::string candidate = JoinPath(exe, "web");
    EXPECT_EQ(WebFolderFor(exe), candidate);
    tree.Make("a/MervishPortal/web");  // six folders up: too far
    EXPECT_EQ(WebFolderFor(exe), candidate);
    const std::string plain = tree.Make("a/b/MervishPortal/web");
    // A trailing slash on the program's folder does not change the search.
    EXPECT_EQ(WebFolderFor(exe + "/"), plain);
    const std::string base = tree.Make("a/b/Base/MervishPortal/web");
    // At the same level, Base/MervishPortal/web is preferred over MervishPortal/web.
    EXPECT_EQ(WebFolderFor(exe), base);
    const std::string nearer = tree.Make("a/b/c/d/MervishPortal/web");
    // A match closer to the program beats a farther one.
    EXPECT_EQ(WebFolderFor(exe), nearer);
    tree.Make("a/b/c/d/e/f/web");
    // An existing web folder beside the program beats every folder found above it.
    EXPECT_EQ(WebFolderFor(exe), candidate);
}

TEST(WebContent, StripUtf8BomOnlyRemovesAWholeMark) {
    // Only the complete three-byte mark at the very start is removed. Two bytes of it, a mark
    // after other text, and empty input all come back unchanged.
    EXPECT_EQ(StripUtf8Bom(Bytes("\xEF\xBB\xBF")), TBytes());
    EXPECT_EQ(StripUtf8Bom(Bytes("\xEF\xBB\xBF"
                                 "a")),
              Bytes("a"));
    EXPECT_EQ(StripUtf8Bom(Bytes("\xEF\xBB")), Bytes("\xEF\xBB"));
    EXPECT_EQ(StripUtf8Bom(Bytes("a\xEF\xBB\xBF")), Bytes("a\xEF\xBB\xBF"));
    EXPECT_EQ(StripUtf8Bom(TBytes()), TBytes());
}

}  // namespace
