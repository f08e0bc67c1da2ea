// The reading side of employment contracts and their changes of terms: lists, look-ups, the grant
// contract of a month, number proposals, the terms of a day and the warnings shown before a save.
#include <algorithm>
#include <tuple>

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/repository/uPayrollRepository.h"

using CivilContract::DayField;
using StoreQuery::DateField;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;
using StoreQuery::TParam;

namespace {

// Reads contracts and their changes of terms from the store and answers questions about them.
// QueryContracts is the single reading path for contracts: it appends the caller's condition to
// this SELECT, which ends in WHERE, maps each row with ReadContract and orders by start date and
// id, newest first. GetContracts and FindContract only supply conditions to it. GetChanges reads
// one contract's changes, oldest first, and TermsOn combines them with the contract for a given
// day. IsGrantContract picks one contract per person and month, and ContractWarnings collects
// warning texts instead of throwing.
const char* const ContractSelect =
    "SELECT u.id, u.id_firma, u.id_umowa_wykonawca, u.numer, u.rodzaj, u.data_zawarcia, u.data_rozpoczecia, "
    "u.data_zakonczenia, u.stanowisko, u.etat_licznik, u.etat_mianownik, u.sposob_wynagrodzenia, "
    "u.wynagrodzenie, u.stawka_godzinowa, u.koszty, u.prawa_autorskie, u.uwagi, u.utworzyl, u.data_utworzenia, "
    "u.zmienil, u.data_modyfikacji, u.wersja, u.ubezpieczenie_chorobowe_od, u.bez_okresu_wyczekiwania, "
    "u.dni_chorobowe_poprzednio, u.staz_przed_umowa, u.wyksztalcenie, u.pierwsza_praca, u.system_czasu_pracy, "
    "u.okres_rozliczeniowy, u.praca_nocna_8, u.kod_zawodu, u.rozwiazanie_tryb, u.rozwiazanie_podstawa, "
    "u.rozwiazanie_podstawa_opis, u.rozwiazanie_strona, u.warunki_szczegolne, u.zwolnienie_fp_do, "
    "u.miejsce_pracy, w.nazwisko, w.imie FROM umowa_o_prace u JOIN umowa_wykonawca w ON "
    "w.id = u.id_umowa_wykonawca WHERE ";

// The same order as the key in QueryContracts: start date descending, then id descending.
const char* const ContractOrder = " ORDER BY u.data_rozpoczecia DESC, u.id DESC";

const char* const ChangeSelect =
    "SELECT id, id_umowa_o_prace, obowiazuje_od, stanowisko, etat_licznik, etat_mianownik, wynagrodzenie, "
    "stawka_godzinowa, uwagi, utworzyl, data_utworzenia FROM umowa_o_prace_zmiana WHERE id_umowa_o_prace = :id "
    "ORDER BY obowiazuje_od, id";

// A flag is set only by a stored 1.
bool IsOne(const TUniQuery& Q, std::string_view AName) {
    return IntField(Q, AName) == 1;
}

// Maps one row of ContractSelect; each field read here must be named in that column list.
TEmploymentContract ReadContract(const TUniQuery& Q) {
    TEmploymentContract c;
    c.Id = IntField(Q, "id");
    c.CompanyId = IntField(Q, "id_firma");
    c.PersonId = IntField(Q, "id_umowa_wykonawca");
    c.Number = TextField(Q, "numer");
    c.Kind = EmploymentKindFromCode(IntField(Q, "rodzaj"));
    c.ConclusionDate = DayField(Q, "data_zawarcia");
    c.StartDate = DayField(Q, "data_rozpoczecia");
    c.EndDate = DayField(Q, "data_zakonczenia");
    c.Position = TextField(Q, "stanowisko");
    c.WorkTimeNumerator = IntField(Q, "etat_licznik");
    c.WorkTimeDenominator = IntField(Q, "etat_mianownik");
    c.PayKind = EmploymentPayKindFromCode(IntField(Q, "sposob_wynagrodzenia"));
    c.MonthlySalary = MoneyField(Q, "wynagrodzenie");
    c.HourlyRate = MoneyField(Q, "stawka_godzinowa");
    c.CostsKind = EmploymentCostsKindFromCode(IntField(Q, "koszty"));
    c.CopyrightPercent = IntField(Q, "prawa_autorskie");
    c.Notes = TextField(Q, "uwagi");
    c.CreatedBy = TextField(Q, "utworzyl");
    c.CreatedAt = DateField(Q, "data_utworzenia");
    c.ModifiedBy = TextField(Q, "zmienil");
    c.ModifiedAt = DateField(Q, "data_modyfikacji");
    c.Version = IntField(Q, "wersja");
    c.SicknessInsuredFrom = DayField(Q, "ubezpieczenie_chorobowe_od");
    c.NoWaitingPeriod = IsOne(Q, "bez_okresu_wyczekiwania");
    c.PreviousSickDays = IntField(Q, "dni_chorobowe_poprzednio");
    c.PriorExperienceMonths = IntField(Q, "staz_przed_umowa");
    c.Education = EducationLevelFromCode(IntField(Q, "wyksztalcenie"));
    c.FirstJob = IsOne(Q, "pierwsza_praca");
    c.WorkTimeSystem = WorkTimeSystemFromCode(IntField(Q, "system_czasu_pracy"));
    c.SettlementMonths = IntField(Q, "okres_rozliczeniowy");
    c.LimitedNightWork = IsOne(Q, "praca_nocna_8");
    c.OccupationCode = TextField(Q, "kod_zawodu");
    c.TerminationModeCode = TextField(Q, "rozwiazanie_tryb");
    c.TerminationLegalCode = TextField(Q, "rozwiazanie_podstawa");
    c.TerminationLegalText = TextField(Q, "rozwiazanie_podstawa_opis");
    c.TerminationInitiatedBy = IntField(Q, "rozwiazanie_strona");
    c.SpecialConditions = IsOne(Q, "warunki_szczegolne");
    c.FundsExemptTo = DayField(Q, "zwolnienie_fp_do");
    c.WorkPlace = TextField(Q, "miejsce_pracy");
    // The name is last name then first name; Trim drops the joining space when either part is
    // empty.
    c.PersonName = Trim(TextField(Q, "nazwisko") + " " + TextField(Q, "imie"));
    return c;
}

TEmploymentChange ReadChange(const TUniQuery& Q) {
    TEmploymentChange c;
    c.Id = IntField(Q, "id");
    c.ContractId = IntField(Q, "id_umowa_o_prace");
    c.ValidFrom = DayField(Q, "obowiazuje_od");
    c.Position = TextField(Q, "stanowisko");
    c.WorkTimeNumerator = IntField(Q, "etat_licznik");
    c.WorkTimeDenominator = IntField(Q, "etat_mianownik");
    c.MonthlySalary = MoneyField(Q, "wynagrodzenie");
    c.HourlyRate = MoneyField(Q, "stawka_godzinowa");
    c.Notes = TextField(Q, "uwagi");
    c.CreatedBy = TextField(Q, "utworzyl");
    c.CreatedAt = DateField(Q, "data_utworzenia");
    return c;
}

// The lowest id among the contracts that pass; 0 when none does.
template <class TPred>
int32_t LowestId(const std::vector<TEmploymentContract>& AContracts, TPred APass) {
    // For example, if contracts 7 and 3 pass and 9 does not, the result is 3.
    int32_t result = 0;
    for (const TEmploymentContract& c : AContracts)
        if (APass(c) && (result == 0 || c.Id < result)) result = c.Id;
    return result;
}

}  // namespace

std::vector<TEmploymentContract> TPayrollRepository::QueryContracts(
    std::string_view ACondition, const std::vector<std::pair<std::string_view, int32_t>>& AParams) {
    // Only integer parameters are bound; the condition text is placed into the SQL right after
    // WHERE.
    std::vector<StoreQuery::TParam> params = StoreQuery::IntParams(AParams);
    std::vector<TEmploymentContract> result;
    auto q = StoreQuery::Open(Connection(), std::string(ContractSelect) + std::string(ACondition) + ContractOrder,
                              params);
    for (; !q->Eof(); q->Next()) result.push_back(ReadContract(*q));
    // The key negates start date and id, matching the descending ORDER BY of the query.
    StoreQuery::OrderAsRead(result,
                            [](const TEmploymentContract& c) { return std::tuple(-c.StartDate, -c.Id); });
    return result;
}

TContractPersons TPayrollRepository::GetEmployees(int32_t ACompanyId, bool AIncludeInactive) {
    return Persons().GetPersons(ACompanyId, AIncludeInactive);
}

// A person id of 0 returns every contract of the company.
std::vector<TEmploymentContract> TPayrollRepository::GetContracts(int32_t ACompanyId, int32_t APersonId) {
    if (APersonId != 0)
        return QueryContracts("u.id_firma = :id_firma AND u.id_umowa_wykonawca = :id_osoby",
                              {{"id_firma", ACompanyId}, {"id_osoby", APersonId}});
    return QueryContracts("u.id_firma = :id_firma", {{"id_firma", ACompanyId}});
}

// On a miss the output is reset to a default contract, so it never keeps the caller's earlier
// data.
bool TPayrollRepository::FindContract(int32_t AId, TEmploymentContract& AContract) {
    std::vector<TEmploymentContract> found = QueryContracts("u.id = :id", {{"id", AId}});
    AContract = found.empty() ? TEmploymentContract() : std::move(found.front());
    return !found.empty();
}

// Chooses the contract that carries a person's grants in the item's month: the lowest id active on
// the payment day, otherwise the lowest id overlapping the month. With contracts 5 and 8 both
// active on the payment day, only 5 answers true.
bool TPayrollRepository::IsGrantContract(const TPayrollItem& AItem, const TEmploymentContract& AContract) {
    TDate monthStart = 0;
    // A missing person, year or month, or a date that cannot be encoded, answers false.
    if (AContract.PersonId == 0 || AItem.Year == 0 || AItem.Month == 0) return false;
    if (!TryEncodeDate(AItem.Year, AItem.Month, 1, monthStart)) return false;
    const TDate monthEnd = EndOfTheMonth(monthStart);
    const std::vector<TEmploymentContract> contracts = GetContracts(AContract.CompanyId, AContract.PersonId);
    int32_t candidate = 0;
    if (AItem.PaymentDate != 0)
        candidate = LowestId(contracts, [&](const TEmploymentContract& c) { return c.ActiveOn(AItem.PaymentDate); });
    if (candidate == 0)
        candidate = LowestId(contracts, [&](const TEmploymentContract& c) {
            return DateOf(c.StartDate) <= monthEnd && (c.EndDate == 0 || DateOf(c.EndDate) >= monthStart);
        });
    // When no contract qualifies at all, the answer is true, so the item's own contract still
    // takes the grants.
    return candidate == 0 || candidate == AContract.Id;
}

// The proposal comes from NextNumber over the company's stored numbers, with the prefix and year
// given here.
std::string TPayrollRepository::NextContractNumber(int32_t ACompanyId, int32_t AYear) {
    return NextNumber("SELECT numer FROM umowa_o_prace WHERE id_firma = :id_firma", {Int("id_firma", ACompanyId)},
                      "UP/", AYear);
}

std::vector<TEmploymentChange> TPayrollRepository::GetChanges(int32_t AContractId) {
    std::vector<TEmploymentChange> result;
    // An unsaved contract (id 0) has no changes, so no query runs.
    if (AContractId == 0) return result;
    auto q = StoreQuery::Open(Connection(), ChangeSelect, {Int("id", AContractId)});
    for (; !q->Eof(); q->Next()) result.push_back(ReadChange(*q));
    StoreQuery::OrderAsRead(result, [](const TEmploymentChange& c) { return std::tuple(c.ValidFrom, c.Id); });
    return result;
}

// Changes are read from the store on each call, so the terms follow stored changes only.
TEmploymentTerms TPayrollRepository::TermsOn(const TEmploymentContract& AContract, TDate ADate) {
    return EmploymentTermsOn(GetChanges(AContract.Id), AContract, ADate);
}

std::vector<std::string> TPayrollRepository::ContractWarnings(const TEmploymentContract& AContract, TDate ADate) {
    std::vector<std::string> result;
    // The work-time warning needs no rates and is given for any pay kind.
    if (AContract.WorkTimeSystem == wtsEquivalent && AContract.SettlementMonths > 1)
        result.push_back(Format(
            "System równoważny z okresem rozliczeniowym %d mies. - tylko w szczególnie uzasadnionych przypadkach "
            "(do 3 miesięcy) albo przy pracach sezonowych lub zależnych od warunków atmosferycznych (do 4) - "
            "art. 135 § 2-3 KP.",
            AContract.SettlementMonths));
    // The minimum-wage check needs rates, monthly pay and a positive denominator; otherwise only
    // the first warning can be returned.
    if (!Rates() || AContract.PayKind != epkMonthly || AContract.WorkTimeDenominator <= 0) return result;
    // The check day defaults to the start date; with neither date there is no check.
    const TDate day = ADate != 0 ? ADate : AContract.StartDate;
    if (day == 0) return result;
    try {
        const TPayrollRates rates = Rates()->RatesOn(day);
        const TEmploymentTerms terms = TermsOn(AContract, day);
        if (terms.WorkTimeDenominator <= 0) return result;
        // The minimum is scaled by the work time of that day. A minimum of 4000.00 at 1/2 time
        // gives 2000.00, so a salary of 1999.99 warns, while a salary of zero never does.
        const Money minimum = RoundMoneyToGrosz(Money::FromDouble(
            rates.MinimumWage.ToDouble() * terms.WorkTimeNumerator / terms.WorkTimeDenominator));
        if (terms.MonthlySalary > Money() && terms.MonthlySalary < minimum)
            result.push_back(Format("Wynagrodzenie %s jest niższe niż minimalne przy etacie %s (%s).",
                                    MoneyText(terms.MonthlySalary), terms.WorkTimeText(), MoneyText(minimum)));
    } catch (const EPayrollError& e) {
        // A payroll error while reading rates or terms is returned as a warning text rather than
        // thrown.
        result.push_back(e.what());
    }
    return result;
}
