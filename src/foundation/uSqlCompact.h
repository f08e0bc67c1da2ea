#pragma once
// SQL Server Compact 4.0: whether it can be used, making it usable on a thread, creating an empty database
// file, and telling a Compact connection from its options. Its OLE DB provider exists only on Windows, so
// here it is never installed and no private runtime is found: every operation answers with its
// "not available" text.
#include <string>

#include "platform/db/DbOptions.h"

// Whether the OLE DB provider is registered (never on this platform).
bool IsSqlCompactInstalled(bool AUse64BitView);
// The private runtime folder, or empty (always empty on this platform).
std::string FindSqlCompactRuntimeFolder();
// A runtime folder is found or the provider is installed.
bool IsSqlCompactUsable();
// Makes SQL Server Compact usable on the calling thread; false with the reason in AError.
bool EnsureSqlCompactRuntime(std::string& AError);
// Creates an empty database file with the given locale; false with the reason in AError.
bool CreateSqlCompactDatabase(const std::string& AFileName, std::string& AError, int ALocale);
// "SQL Server.Provider", trimmed, is "prCompact" (any case), or failing that "Provider" is.
bool IsSqlCompactOptions(const TNameValueList& AOptions);
