#pragma once
// The portal's single-page front-end (one page, one script, one style sheet) built into the executable;
// a file is read from the web folder on disk only when its built-in copy is missing.
#include <functional>
#include <string>
#include <vector>

#include "http/uHuxHttp.h"

struct TMervishPortalWebFile {
    std::string Path;          // request path that selects the file
    std::string FileName;      // name in the web folder
    std::string ResourceName;  // name of the built-in copy
    std::string ContentType;
};

// The built-in files, in the order they are searched.
const std::vector<TMervishPortalWebFile>& MervishPortalWebFiles();

// True with the file's response when the path ("/index.html" standing for "/", ASCII case ignored)
// names a built-in file whose content was found; false with a cleared response otherwise.
bool ServeWebFile(const std::string& path, THuxHttpResponse& response);
// A fresh copy of the built-in file of that name; false when there is none.
bool LoadWebResource(const std::string& name, TBytes& bytes);
// <executable folder>/web when it exists, else the first existing "Base/MervishPortal/web" or
// "MervishPortal/web" below the executable's folder or one of its four parents, else the first.
std::string WebFolder();
// The bytes without a leading UTF-8 byte-order mark.
TBytes StripUtf8Bom(const TBytes& bytes);

// The same choices, with the built-in files and the executable's folder given (tests use them).
using TWebResourceLoader = std::function<bool(const std::string& name, TBytes& bytes)>;
bool ServeWebFileFrom(const std::string& path, const TWebResourceLoader& loader, const std::string& webFolder,
                      THuxHttpResponse& response);
std::string WebFolderFor(const std::string& exeFolder);
