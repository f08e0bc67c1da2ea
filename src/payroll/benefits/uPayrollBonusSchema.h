#pragma once
// The bonus units' steps of schema module "Place": bonus types and grants, and the bonus fields of the pay
// components of payroll items (step 13).
#include <string>
#include <vector>

#include "foundation/uDbMigrator.h"
#include "platform/db/UniConnection.h"

// Registers step 13 with its description. Called once by the process-wide registration of modules, after
// the payroll repository's steps.
void RegisterPayrollBonusMigrations(TDbMigrator& AMigrator);
// The statements of step 13 for the connection's kind, in run order.
std::vector<std::string> BonusTablesV13Sql(const TUniConnection* AConnection);
// Runs them on the connection, inside the step's transaction.
void CreateBonusTablesV13(TUniConnection* AConnection);
