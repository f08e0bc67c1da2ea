#pragma once
// The bonus units' steps of schema module "Place": bonus types and grants, and the bonus fields of the pay
// components of payroll items (step 13); jubilee thresholds, seniority and awards (14); the award-base
// setting (19); sales-based bonuses and the absence rules of bonus types (21).
#include <string>
#include <vector>

#include "foundation/uDbMigrator.h"
#include "platform/db/UniConnection.h"

// Registers steps 13, 14, 19 and 21 with their descriptions. Called once by the process-wide registration
// of modules, after the payroll repository's steps.
void RegisterPayrollBonusMigrations(TDbMigrator& AMigrator);
// The statements of step 13 for the connection's kind, in run order.
std::vector<std::string> BonusTablesV13Sql(const TUniConnection* AConnection);
// Runs them on the connection, inside the step's transaction.
void CreateBonusTablesV13(TUniConnection* AConnection);
// The statements of steps 14, 19 and 21 for the connection's kind, in run order, and the step procedures.
// Step 21 ends with TPayrollBonusRepository::ConvertSicknessFlags on the same connection.
std::vector<std::string> JubileeTablesV14Sql(const TUniConnection* AConnection);
std::vector<std::string> JubileeSettingsV19Sql(const TUniConnection* AConnection);
std::vector<std::string> SalesBonusTablesV21Sql(const TUniConnection* AConnection);
void CreateJubileeTablesV14(TUniConnection* AConnection);
void CreateJubileeSettingsV19(TUniConnection* AConnection);
void CreateSalesBonusTablesV21(TUniConnection* AConnection);
