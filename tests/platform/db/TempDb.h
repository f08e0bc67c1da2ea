#pragma once
// A temporary folder with an SQLite file for one test; removed with the object.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/db/UniConnection.h"

class TTempFolder {
public:
    TTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quill-db-XXXXXX").string();
        Path = mkdtemp(pattern.data());
    }
    ~TTempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    std::string File(const std::string& name) const { return (std::filesystem::path(Path) / name).string(); }
    std::string Path;
};

// Points a connection at a new SQLite file in the folder.
inline void SetUpSqlite(TUniConnection& connection, const std::string& file) {
    connection.SetProviderName("SQLite");
    connection.SetDatabase(file);
    connection.SpecificOptions().SetValue("SQLite.ForceCreateDatabase", "True");
}
