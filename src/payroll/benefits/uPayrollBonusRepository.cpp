// The bonus store's frame: creation and the checks its stores share (paid components, approved lists, the
// contract a grant is computed on).
#include "payroll/benefits/uPayrollBonusRepository.h"

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;

TPayrollBonusRepository::TPayrollBonusRepository(TPayrollRepository* APayroll)
    : TBenefitStoreFrame(APayroll, "Premie i nagrody jubileuszowe wymagają repozytorium Mervish.") {}

bool TPayrollBonusRepository::FindPaidComponent(TPayComponentKind AKind, int32_t ASourceId, std::string& AListNumber,
                                                bool& AApproved, Money& AAmount) {
    // The outputs are cleared first, so a false return leaves an empty list number, not approved
    // and a zero amount.
    AListNumber.clear();
    AApproved = false;
    AAmount = Money();
    // Sorting by list state descending puts the row of the highest state first, and only that
    // first row is read, so a component on several lists reports just one of them.
    const auto q = StoreQuery::Open(Connection(),
                                    "SELECT s.kwota, l.numer, l.stan FROM lista_plac_skladnik s JOIN lista_plac_pozycja "
                                    "p ON p.id = s.id_lista_plac_pozycja JOIN lista_plac l ON l.id = p.id_lista_plac "
                                    "WHERE s.rodzaj = :rodzaj AND s.id_zrodla = :id_zrodla ORDER BY l.stan DESC",
                                    {Int("rodzaj", PayComponentKindCode(AKind)), Int("id_zrodla", ASourceId)});
    if (q->Eof()) return false;
    AAmount = MoneyField(*q, "kwota");
    AListNumber = TextField(*q, "numer");
    // Only state 2 counts as approved; any other state leaves AApproved false.
    AApproved = IntField(*q, "stan") == 2;
    return true;
}

void TPayrollBonusRepository::FillPaidGrants(int32_t ACompanyId, std::vector<TBonusGrant>& AGrants) {
    // Grants and jubilee awards share one fill routine and differ only in the component kind and
    // in the lookup that matches a component row to its element.
    FillPaidRows(Connection(), ACompanyId, pckBonusGrant, AGrants, IndexOfBonusGrant);
}

void TPayrollBonusRepository::FillPaidJubileeAwards(int32_t ACompanyId, std::vector<TJubileeAward>& AAwards) {
    FillPaidRows(Connection(), ACompanyId, pckJubilee, AAwards, IndexOfJubileeAward);
}

void TPayrollBonusRepository::RequireNotOnApprovedList(TPayComponentKind AKind, int32_t ASourceId,
                                                       std::string_view AWhat) {
    std::string number;
    bool approved = false;
    Money amount;
    // A component that exists but lies on a list that is not approved passes, as does a row with
    // no component at all.
    if (FindPaidComponent(AKind, ASourceId, number, approved, amount) && approved)
        throw EPayrollError(
            Format("%s jest na zatwierdzonej liście płac %s - najpierw cofnij zatwierdzenie listy.", AWhat, number));
}

void TPayrollBonusRepository::ResolvePayrollTarget(int32_t ACompanyId, int32_t APersonId, int32_t& APayrollId,
                                                   int32_t& APayYear, int32_t& APayMonth, std::string_view AWhat) {
    // With an explicit list, the pay year and month come from that list, so the caller's values
    // are overwritten on this path.
    if (APayrollId != 0) {
        TPayroll list;
        // A list of another company gets the same refusal as a missing one.
        if (!Payroll().FindPayroll(APayrollId, list) || list.CompanyId != ACompanyId)
            throw EPayrollError("Nie znaleziono listy płac do wypłaty - wybierz listę jeszcze raz.");
        // Any status other than draft refuses, not only an approved one.
        if (list.Status != prsDraft)
            throw EPayrollError(Format("Lista płac %s jest zatwierdzona - %s można wypłacić na liście roboczej.",
                                       list.Number, PolishLowerCase(AWhat)));
        APayYear = list.Year;
        APayMonth = list.Month;
        return;
    }
    // Without a list, only the person's items in the given pay month are checked: an approved one
    // refuses, while open items and other months pass, and the month stays as given.
    for (const TPayrollItem& item : Payroll().GetPersonItems(APersonId))
        if (item.Year == APayYear && item.Month == APayMonth && item.PayrollStatus == prsApproved)
            throw EPayrollError(Format("Lista płac %s za %s z pracownikiem jest zatwierdzona - wskaż listę roboczą (np. "
                                       "listę premii) albo cofnij zatwierdzenie.",
                                       item.PayrollNumber, MonthYearText(APayYear, APayMonth)));
}

bool TPayrollBonusRepository::GrantContract(int32_t APersonId, TDate ADate, TEmploymentContract& AContract) {
    // The contract is cleared first so that both false returns leave a default contract.
    AContract = TEmploymentContract();
    TContractPerson person;
    if (!Payroll().Persons().FindPerson(APersonId, person)) return false;
    const std::vector<TEmploymentContract> contracts = Payroll().GetContracts(person.CompanyId, APersonId);
    if (contracts.empty()) return false;
    // When no contract is active on the day, the first one in GetContracts order is kept, so the
    // result is true whenever the person has any contract.
    AContract = contracts.front();
    for (const TEmploymentContract& contract : contracts)
        if (contract.ActiveOn(ADate)) {
            AContract = contract;
            break;
        }
    return true;
}

void TPayrollBonusRepository::RecalculatePersons(const std::vector<int32_t>& APersonIds) {
    // People are recalculated one at a time in the given order; a refusal for one person stops the
    // loop before the rest.
    for (const int32_t person : APersonIds) Payroll().RecalculatePerson(person, 0, true);
}
