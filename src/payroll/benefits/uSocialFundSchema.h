#pragma once
// The social benefits fund's steps of schema module "Place": the fund year, its entries, benefit types with
// their income thresholds, income statements and granted benefits (step 22), and the exemption used at a
// previous program (step 35).
#include <string>
#include <vector>

#include "foundation/uDbMigrator.h"
#include "platform/db/UniConnection.h"

// Registers steps 22 and 35 with their descriptions. Called once by the process-wide registration of
// modules, after the bonus steps.
void RegisterSocialFundMigrations(TDbMigrator& AMigrator);
// The statements of step 22 for the connection's kind, in run order.
std::vector<std::string> SocialFundTablesV22Sql(const TUniConnection* AConnection);
// The statement of step 35 for the connection's kind.
std::string PreviousExemptionTableV35Sql(const TUniConnection* AConnection);
// Run them on the connection, inside the step's transaction.
void CreateSocialFundTablesV22(TUniConnection* AConnection);
void CreatePreviousExemptionTableV35(TUniConnection* AConnection);
