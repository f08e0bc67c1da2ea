/*
 * Serves the portal's three web files, reading each from the embedded resource table when it is
 * present there and otherwise from a web folder on disk. The folder is found beside the executable
 * or by searching it and up to four of its ancestors. ServeWebFileFrom maps the request path to an
 * entry of MervishPortalWebFiles, loads it through the given loader with the disk as fallback, and
 * strips a UTF-8 byte order mark before building the response.
 */
#include "portal/uMervishPortalWebContent.h"

#include "core/FileUtils.h"
#include "core/Text.h"
#include "portal/EmbeddedFiles.h"

// The table is scanned linearly and must end with an entry whose Name is null.
const TEmbeddedFile* FindEmbeddedFile(const TEmbeddedFile* table, std::string_view name) {
    for (; table->Name; ++table)
        if (name == table->Name) return table;
    return nullptr;
}

const std::vector<TMervishPortalWebFile>& MervishPortalWebFiles() {
    // A function-local static, built once on first call.
    static const std::vector<TMervishPortalWebFile> files = {
        {"/", "index.html", "PORTALWEB_INDEX", "text/html; charset=utf-8"},
        {"/app.js", "app.js", "PORTALWEB_APPJS", "text/javascript; charset=utf-8"},
        {"/app.css", "app.css", "PORTALWEB_APPCSS", "text/css; charset=utf-8"},
    };
    return files;
}

bool LoadWebResource(const std::string& name, TBytes& bytes) {
    const TEmbeddedFile* file = FindEmbeddedFile(PortalWebResources, name);
    if (!file) return false;
    // The embedded bytes are copied into the caller's buffer.
    bytes.assign(file->Data, file->Data + file->Size);
    return true;
}

TBytes StripUtf8Bom(const TBytes& bytes) {
    // Only a leading EF BB BF sequence is removed; other content is returned as it is.
    if (bytes.size() > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return TBytes(bytes.begin() + 3, bytes.end());
    return bytes;
}

std::string WebFolderFor(const std::string& exeFolder) {
    const std::string candidate = JoinPath(exeFolder, "web");
    // A web folder beside the executable wins. If no search hit is found, this same path is
    // returned even when it does not exist.
    if (DirectoryExists(candidate)) return candidate;
    std::string folder = exeFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Five rounds check the start folder and up to four of its ancestors, two subpaths each.
    for (int level = 0; level < 5; ++level) {
        for (const char* sub : {"Base/MervishPortal/web", "MervishPortal/web"})
            if (DirectoryExists(JoinPath(folder, sub))) return JoinPath(folder, sub);
        std::string parent = ExtractFileDir(folder);
        // The search stops at the root, where the parent is empty or equals the folder.
        if (parent.empty() || parent == folder) break;
        folder = parent;
    }
    return candidate;
}

std::string WebFolder() {
    return WebFolderFor(ExtractFileDir(ExeFileName()));
}

bool ServeWebFileFrom(const std::string& path, const TWebResourceLoader& loader, const std::string& webFolder,
                      THuxHttpResponse& response) {
    // The response is reset first, so a false return leaves an empty response.
    response = THuxHttpResponse();
    const std::string wanted = SameText(path, "/index.html") ? std::string("/") : path;
    for (const auto& file : MervishPortalWebFiles()) {
        if (!SameText(file.Path, wanted)) continue;
        TBytes content;
        // The loader's copy is used first; the disk file is read only when the loader fails, and a
        // missing file returns false.
        if (!loader(file.ResourceName, content)) {
            const std::string onDisk = JoinPath(webFolder, file.FileName);
            if (!FileExists(onDisk)) return false;
            const std::string bytes = ReadFileBytes(onDisk);
            content.assign(bytes.begin(), bytes.end());
        }
        response = FileResponse(file.ContentType, StripUtf8Bom(content));
        return true;
    }
    return false;
}

bool ServeWebFile(const std::string& path, THuxHttpResponse& response) {
    return ServeWebFileFrom(path, LoadWebResource, WebFolder(), response);
}
