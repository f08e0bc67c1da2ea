#pragma once
// The seven leave tables (schema module "MervishWnioski", one step, deferred): employee account links,
// supervisor entries, standing substitutes, dated substitutions, requests, their history and the
// per-company settings; and the check that tells the user repository where a user is still referred to.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/uDbMigrator.h"
#include "platform/db/UniConnection.h"

// The module's name in the migration registry and the user-usage check's name.
inline constexpr const char* LeaveRequestSchemaModule = "MervishWnioski";

// The statements of step 1 for the connection's kind, in run order: each table followed by its indexes.
std::vector<std::string> LeaveRequestTablesSql(const TUniConnection* AConnection);
// The body of step 1: runs those statements on the open connection, inside the step's transaction.
void CreateLeaveRequestTablesV1(TUniConnection* AConnection);

// Brings "Firmy", "Umowy", "Place", "Uzytkownicy" and then "MervishWnioski" up to date with the registry.
// Raises EArgumentNilException for a nil connection, ELeaveRequestError for a provider other than SQL
// Server or SQLite (before any module is touched) and ELeaveRequestError with the registry's text when a
// module fails (the later ones are not tried).
void MigrateLeaveRequestSchema(TUniConnection* AConnection, TDbMigrator& ARegistry = TDbMigrator::Global());

// The seven table names in creation order.
const std::vector<std::string>& LeaveRequestTableNames();
// Every one of the seven tables exists (asked in order, stopping at the first missing one).
bool LeaveRequestTablesExist(TUniConnection* AConnection);
// "jest używany we wnioskach urlopowych (<labels>)" naming where the leave tables refer to the user;
// empty when nowhere, for a user id that is not positive, without a connection or without the tables.
std::string LeaveRequestUserUsage(TUniConnection* AConnection, int32_t AUserId);

// The load-time registrations, in this order: the step, the module's deferral, the usage check (which is
// process-wide whatever registry is given).
void RegisterLeaveRequestModule(TDbMigrator& AMigrator);
// At the program's end: removes the usage check.
void UnregisterLeaveRequestModule();
