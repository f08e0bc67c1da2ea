#pragma once
// Named program parameters in the table parametr_programu, shared with the desktop programs: text values,
// integers in decimal, Booleans as "1"/"0". Used on the thread that owns the connection; no lock.
#include <string>
#include <vector>

#include "core/Exception.h"
#include "foundation/uDbMigrator.h"
#include "platform/db/UniConnection.h"

QUILL_DECLARE_EXCEPTION(EProgramParameterError, Exception);

class TProgramParameters {
public:
    // Raises EProgramParameterError for a nil connection. The connection is not owned.
    explicit TProgramParameters(TUniConnection* AConnection);

    TUniConnection* Connection() const { return FConnection; }

    bool Exists(const std::string& AName);
    std::string GetString(const std::string& AName, const std::string& ADefault);
    int GetInteger(const std::string& AName, int ADefault);
    bool GetBoolean(const std::string& AName, bool ADefault);
    // Update, or insert when no row changed; no transaction of its own.
    void SetString(const std::string& AName, const std::string& AValue);
    void SetInteger(const std::string& AName, int AValue);
    void SetBoolean(const std::string& AName, bool AValue);
    void Delete(const std::string& AName);
    // The names beginning with APrefix exactly (letter case included), in the database's order.
    std::vector<std::string> Names(const std::string& APrefix);

private:
    static void CheckName(const std::string& AName);
    bool TryRead(const std::string& AName, std::string& AValue);

    TUniConnection* FConnection;
};

// The CREATE statement of parametr_programu for the connection's kind (it need not be connected).
std::string ProgramParameterTableSql(TUniConnection* AConnection);
// Registers the module "ParametryProgramu" (table parametr_programu).
void RegisterProgramParameterMigrations(TDbMigrator& AMigrator);
