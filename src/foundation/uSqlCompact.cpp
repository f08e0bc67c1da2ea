#include "foundation/uSqlCompact.h"

#include <filesystem>

#include "core/Format.h"
#include "core/Text.h"

namespace {

constexpr const char* RuntimeSubfolder = "SQLCompact";
constexpr const char* PlatformFolder = "amd64";

}  // namespace

bool IsSqlCompactInstalled(bool) {
    return false;
}

std::string FindSqlCompactRuntimeFolder() {
    return {};
}

bool IsSqlCompactUsable() {
    return !FindSqlCompactRuntimeFolder().empty() || IsSqlCompactInstalled(true);
}

bool EnsureSqlCompactRuntime(std::string& AError) {
    AError.clear();
    // No private runtime can be found here, so only an installed provider could serve.
    if (IsSqlCompactInstalled(true)) return true;
    AError = Format(
        "Brak bibliotek SQL Server Compact 4.0 (katalog %s obok programu) i SQL Server Compact nie jest "
        "zainstalowany.",
        std::string(RuntimeSubfolder) + "\\" + PlatformFolder);
    return false;
}

bool CreateSqlCompactDatabase(const std::string& AFileName, std::string& AError, int) {
    AError.clear();
    if (Trim(AFileName).empty()) {
        AError = "Podaj plik bazy danych SQL Server Compact.";
        return false;
    }
    std::error_code ec;
    if (std::filesystem::exists(AFileName, ec)) {
        AError = Format("Plik bazy danych %s już istnieje.", AFileName);
        return false;
    }
    // The provider that writes the file exists only on Windows; the runtime check says so.
    EnsureSqlCompactRuntime(AError);
    return false;
}

bool IsSqlCompactOptions(const TNameValueList& AOptions) {
    return SameText(Trim(AOptions.Value("SQL Server.Provider")), "prCompact") ||
           SameText(Trim(AOptions.Value("Provider")), "prCompact");
}
