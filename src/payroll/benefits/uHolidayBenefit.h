#pragma once
// The holiday benefit that an employer without a social benefits fund pays once a year per person: its two
// tables (step 25 of schema module "Place") and the stored benefits as pay components of the payroll items
// they are paid with. The rows are entered outside this system; nothing here writes them.
#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "foundation/uDbMigrator.h"
#include "payroll/model/uEmploymentContract.h"
#include "payroll/model/uPayroll.h"
#include "payroll/model/uPayrollItem.h"
#include "platform/db/UniConnection.h"

class TPayrollRepository;

// One holiday benefit of one person (a row of swiadczenie_urlopowe). The component builder reads only Id,
// Year and Amount.
struct THolidayBenefit {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t PersonId = 0;
    int32_t Year = 0;  // the year the benefit is for
    TDate LeaveFrom = 0;
    Money Amount;
    int32_t PayYear = 0;
    int32_t PayMonth = 0;
    int32_t PayrollId = 0;  // 0: not bound to a list
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;
    // Not columns.
    std::string PersonName;
    std::string PayrollNumber;
    Money PaidAmount;
    bool Approved = false;
    TDate PaymentDate = 0;
};

// "Świadczenie urlopowe za <year> r.", the amount to the grosz, taxed and free of contributions, keeping the
// benefit's id as its source.
TPayComponent HolidayBenefitComponent(const THolidayBenefit& ABenefit);

// The person's holiday benefits paid with the item: those bound to its list and, for the main item of the
// contract in its pay month (AMain), those bound to no list or to one that no longer exists whose pay month
// is the item's. Only on items of the person's grant contract; rows of no positive amount give nothing. A
// database error (the tables missing) propagates.
std::vector<TPayComponent> HolidayBenefitComponentsForItem(TPayrollRepository& ARepository,
                                                           const TPayrollItem& AItem,
                                                           const TEmploymentContract& AContract, bool AMain);

// The two CREATE TABLE statements of step 25 for the connection's kind: yearly settings, then benefits.
std::vector<std::string> HolidayBenefitTablesV25Sql(const TUniConnection* AConnection);
// Runs them on the connection, inside the step's transaction.
void CreateHolidayBenefitTablesV25(TUniConnection* AConnection);
// Registers step 25 with its description. Called once by the process-wide registration of modules.
void RegisterHolidayBenefitMigrations(TDbMigrator& AMigrator);
