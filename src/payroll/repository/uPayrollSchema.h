#pragma once
// The payroll repository's steps of schema module "Place" (1 to 11, 15 to 18, 20, 24, 26, 29 and 37),
// generated from one description of the tables so that every CREATE and ALTER text follows it. The bonus
// units register their own steps of the module.
#include <string>
#include <vector>

#include "foundation/uDbMigrator.h"
#include "platform/db/UniConnection.h"

// Registers the twenty steps with their descriptions. Called once by the process-wide registration of
// modules, after "Umowy".
void RegisterPayrollMigrations(TDbMigrator& AMigrator);
// The statements of a step for the connection's kind, in run order; none for a version that is not one
// of the steps. On SQLite step 29 rewrites the stored table definition in a procedure, so its list is
// empty there.
std::vector<std::string> PayrollSchemaStepSql(const TUniConnection* AConnection, int AVersion);
