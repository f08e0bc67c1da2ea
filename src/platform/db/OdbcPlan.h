#pragma once
// The pure parts of the "SQL Server" provider (ODBC over FreeTDS): the connection string, how each
// parameter value is bound, and the provider's own statement texts. Kept apart so they can be checked
// without a server.
#include <cstdint>
#include <string>

#include "platform/db/DbProvider.h"

// One parameter as SQLBindParameter receives it (ODBC type codes).
struct TOdbcBind {
    int16_t CType = 0;
    int16_t SqlType = 0;
    uint64_t ColumnSize = 0;
    int16_t DecimalDigits = 0;
    std::string Data;       // the bytes the driver reads (text, integer or structure)
    int64_t Indicator = 0;  // byte length of Data, or SQL_NULL_DATA
};

TOdbcBind PlanOdbcBind(const TUniParam& param);

// "DRIVER=...;SERVER=...;..." for FreeTDS. Windows authentication ("auWindows") needs a Kerberos ticket
// cache; without one it raises EDatabaseError saying so.
std::string OdbcConnectionString(const TConnectSettings& settings);
// Whether this process can present a Kerberos ticket (KRB5CCNAME set, or the default ticket cache exists).
bool KerberosTicketCacheExists();

extern const char* const OdbcTableNamesSql;
extern const char* const OdbcDatabaseNamesSql;
