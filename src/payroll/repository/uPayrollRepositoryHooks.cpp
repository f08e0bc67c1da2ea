// The person register's hooks into the payroll side: where a person is used; a changed personal statement
// and a change of civil-law bills, each recalculating the person (the bills under the approved-results
// guard) and raising a payroll refusal again as the register's own error; and the sources of a bill's
// employment income and enforcement deductions.
#include "payroll/repository/uPayrollContractIncome.h"
#include "payroll/repository/uPayrollRepository.h"

namespace {

// A payroll refusal reaches the register's caller as the register's error, with the same message.
template <class TProc>
void AsCivilContractError(TProc AProc) {
    try {
        AProc();
    } catch (const EPayrollError& e) {
        throw ECivilContractError(e.what());
    }
}

}  // namespace

std::string TPayrollRepository::PayrollPersonUsage(int32_t APersonId) {
    const std::vector<std::pair<std::string_view, int32_t>> params{{"id_osoby", APersonId}};
    if (!QueryContracts("u.id_umowa_wykonawca = :id_osoby", params).empty()) return "umowy o pracę";
    if (!QueryPpkMembers("c.id_umowa_wykonawca = :id_osoby", params).empty()) return "wpisy PPK";
    if (!QueryDeductionTitles("t.id_umowa_wykonawca = :id_osoby", params, false).empty())
        return "tytuły potrąceń";
    return "";
}

void TPayrollRepository::WirePersonRegisterHooks() {
    FPersons->SetPersonUsage([this](int32_t APersonId) { return PayrollPersonUsage(APersonId); });
    FPersons->SetStatementChanged([this](int32_t APersonId, TDate AFromDate) {
        AsCivilContractError([&] { RecalculatePerson(APersonId, AFromDate, false); });
    });
    // The bill calculation's view of the person's payroll data, read through this repository.
    FPersons->SetOtherIncome(std::make_shared<TPayrollContractIncome>(*this));
    FPersons->SetBillDeductions(std::make_shared<TPayrollBillDeductions>(*this));
    FPersons->SetBillsChanging([this](int32_t APersonId) -> TContractBillsChangedProc {
        std::vector<TApprovedResult> before;
        AsCivilContractError([&] { before = ApprovedResults(APersonId); });
        return [this, APersonId, before](TDate AFromDate) {
            AsCivilContractError([&] {
                const TRatesScope rates(*this);
                RecalculatePerson(APersonId, AFromDate, false);
                CheckApprovedResults(APersonId, before);
            });
        };
    });
}
