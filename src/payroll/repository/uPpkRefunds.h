#pragma once
// Returns of PPK contributions as the payroll reads them (ppk_zwrot): the refunds of a person or a company
// with the list that already pays each, the payroll items and bills whose contributions count as returned,
// and the pay component that pays a refund out with wages. Nothing here writes; the desktop program records
// refunds. A database without the table (not yet migrated that far) reads as one without refunds.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/model/uEmploymentContract.h"
#include "payroll/model/uPayroll.h"
#include "payroll/model/uPayrollItem.h"
#include "payroll/model/uPayrollPpk.h"
#include "platform/db/UniConnection.h"

class TPayrollRepository;

// One refund with its person's name and the list that pays it out.
struct TPpkRefund {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t PersonId = 0;
    int32_t DocumentId = 0;
    int32_t ItemId = 0;  // the payroll item whose contributions are returned; 0 none
    int32_t BillId = 0;  // the civil-law bill whose contributions are returned; 0 none
    // The source document's number, marked " (pozycja usunięta)" or " (rachunek usunięty)" when the source
    // is gone; trimmed.
    std::string SourceNumber;
    TDate SourcePaymentDate = 0;
    Money EmployeeBasic;
    Money EmployeeExtra;
    Money EmployerBasic;
    Money EmployerExtra;
    int32_t PayYear = 0;  // the payroll month it is paid out in; 0 none
    int32_t PayMonth = 0;
    int32_t PayrollId = 0;  // the list named for paying it out; 0 none
    TDate PaidOn = 0;       // paid out separately on that day
    bool Kept = false;      // not paid out to the person
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;
    std::string PersonName;
    std::string PaidPayrollNumber;  // the list whose item carries its component; an approved one wins
    bool PaidApproved = false;

    Money EmployeeTotal() const { return EmployeeBasic + EmployeeExtra; }
    bool HasPayMonth() const { return PayYear > 0; }
};
using TPpkRefunds = std::vector<TPpkRefund>;

int32_t PpkRefundCount(const TPpkRefunds& ARefunds);
void AddPpkRefund(TPpkRefunds& ARefunds, const TPpkRefund& ARefund);
// -1 when no refund has the id.
int32_t IndexOfPpkRefund(const TPpkRefunds& ARefunds, int32_t AId);

// The refunds under ACondition (on the aliases z and w) with each named parameter bound as an integer,
// their paying lists filled, newest source payment first, then the higher id. Database errors propagate.
TPpkRefunds LoadRefunds(TUniConnection* AConnection, std::string_view ACondition,
                        const std::vector<std::pair<std::string_view, int32_t>>& AParams);
// None without a connection, for person 0 or without the table.
TPpkRefunds LoadPersonRefunds(TUniConnection* AConnection, int32_t APersonId);
// None without a connection or without the table.
TPpkRefunds LoadCompanyRefunds(TUniConnection* AConnection, int32_t ACompanyId);
// The items (else the bills) whose contributions are returned: of the refunds not kept, and of all.
TPpkExclusions RefundExclusions(const TPpkRefunds& ARefunds);
TPpkExclusions AllRefundExclusions(const TPpkRefunds& ARefunds);

// The refund components of the item: a refund of the person that is paid out (not kept, with a pay month
// and an employee part) lands on the list it names, or without one (or with one since deleted) on the main
// item of the grant contract in its pay month; never when an approved other list already pays it.
std::vector<TPayComponent> PpkRefundComponents(TPayrollRepository& ARepository, const TPayrollItem& AItem,
                                               const TEmploymentContract& AContract, bool AMain);
