#pragma once
// The company's dictionary of pay components (mervish_skladnik) and the fixed components attached to
// employment contracts (umowa_o_prace_skladnik), as the payroll calculation and the leave pay read them.
// The desktop program maintains both tables; here they are only read, and a deleted contract's components
// are removed. Stateless routines over the given connection; a database without the tables (not yet
// migrated that far) reads as one whose contracts have no components.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/model/uEmploymentContract.h"
#include "payroll/model/uPayroll.h"
#include "payroll/model/uPayrollContractComponents.h"
#include "platform/db/UniConnection.h"

// One fixed component of a contract with its dictionary entry.
struct TContractPayComponent {
    int32_t Id = 0;
    int32_t ContractId = 0;
    int32_t TemplateId = 0;
    Money Amount;
    TDate ValidFrom = 0;  // 0: unbounded
    TDate ValidTo = 0;    // 0: unbounded
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    // From the dictionary.
    int32_t CompanyId = 0;
    std::string Name;
    TPayComponentKind Kind = pckBonus;
    bool Fixed = false;
    bool Zus = false;
    bool Pit = false;
    bool SicknessBase = false;

    // Some day of AFrom..ATo (whole days) lies within the validity.
    bool Overlaps(TDate AFrom, TDate ATo) const;
    bool ValidOn(TDate ADate) const;
    // The component as the calculation receives it: automatic, SourceId = Id, the dictionary's name and flags.
    TPayrollContractComponent ToPayrollComponent() const;
};

namespace TPayComponentCatalog {

// The components matching ACondition (on the aliases s and k, with the one integer parameter :id),
// sorted by name ignoring case in Polish, then ValidFrom, then Id. A kind code outside the enumeration
// raises EPayrollError; database errors propagate.
std::vector<TContractPayComponent> QueryContractComponents(TUniConnection* AConnection, std::string_view ACondition,
                                                           int32_t AId);
// The contract's components overlapping its part of the month, converted, in the sorted order; empty
// without querying for contract 0, year 0, a month outside 1..12 or a contract outside the month.
std::vector<TPayrollContractComponent> ComponentsForMonth(TUniConnection* AConnection,
                                                          const TEmploymentContract& AContract, int32_t AYear,
                                                          int32_t AMonth);
// The contract's components valid on the day, in the sorted order.
std::vector<TContractPayComponent> ComponentsOn(TUniConnection* AConnection, int32_t AContractId, TDate ADate);
// Removes the contract's components; runs in the caller's transaction.
void DeleteContractComponents(TUniConnection* AConnection, int32_t AContractId);

}  // namespace TPayComponentCatalog
