// The leave year of TPayrollRepository: leave contracts from the employment contracts, the manual leave
// adjustments, the year's entitlement and balance, and the yearly limits an absence must keep.
#include "core/Format.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::DateField;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;
using StoreQuery::TParam;

namespace {

// The text ends in "WHERE " so that each caller appends its own condition. The person join
// supplies the surname and first name for ReadPersonName.
const char* const AdjustmentSelect =
    "SELECT k.id, k.id_firma, k.id_umowa_wykonawca, k.rok, k.godziny, k.opis, k.utworzyl, k.data_utworzenia, "
    "w.nazwisko, w.imie FROM urlop_korekta k JOIN umowa_wykonawca w ON w.id = k.id_umowa_wykonawca WHERE ";

std::string HoursText(Money AHours) {
    return FormatFloat("0.##", AHours.ToDouble());
}

// Only these kinds are checked by CheckLeaveLimits; any other kind returns at once.
bool HasYearlyLimit(TAbsenceKind AKind) {
    return AKind == akLeave || AKind == akLeaveOnDemand || AKind == akChildCare || AKind == akForceMajeure ||
           AKind == akCarerLeave;
}

}  // namespace

// Computes the leave year from the person's stored absences as they are now.
TLeaveYear TPayrollRepository::LeaveYear(int32_t APersonId, int32_t AYear) {
    const std::vector<TPayrollItem> items = GetPersonItems(APersonId);
    return LeaveYearOf(APersonId, AYear, items, ComputeAbsenceDays(APersonId, items, PersonAbsences(APersonId)));
}

// Adds the normalized absence to what OtherAbsences returns, but only when it has a start date not
// after its end date. Without a person, it returns a default TLeaveYear.
TLeaveYear TPayrollRepository::PreviewLeaveYear(const TAbsence& AAbsence, int32_t AYear) {
    const TAbsence a = AAbsence.Normalized();
    if (a.PersonId == 0) return TLeaveYear();
    std::vector<TAbsence> list = OtherAbsences(a);
    if (a.DateFrom != 0 && a.DateFrom <= a.DateTo) list.push_back(a);
    const std::vector<TPayrollItem> items = GetPersonItems(a.PersonId);
    return LeaveYearOf(a.PersonId, AYear, items, ComputeAbsenceDays(a.PersonId, items, list));
}

// The first data year is computed from the same items and days the balance uses, together with the
// person's adjustments.
TLeaveYear TPayrollRepository::LeaveYearOf(int32_t APersonId, int32_t AYear, const std::vector<TPayrollItem>& AItems,
                                           const std::vector<TAbsenceDay>& ADays) {
    const std::vector<TLeaveAdjustment> adjustments = PersonLeaveAdjustments(APersonId);
    const std::vector<TLeaveContract> contracts = LeaveContracts(PersonContracts(APersonId));
    return ComputeLeaveYear(contracts, ADays, adjustments, AYear, FirstDataYear(AItems, ADays, adjustments));
}

// Produces one leave contract per employment contract, and the optional LeaveContractRule may
// adjust each one after its fields are filled.
std::vector<TLeaveContract> TPayrollRepository::LeaveContracts(const std::vector<TEmploymentContract>& AContracts) {
    std::vector<TLeaveContract> result;
    for (const TEmploymentContract& contract : AContracts) {
        TLeaveContract leave;
        leave.StartDate = contract.StartDate;
        leave.EndDate = contract.EndDate;
        leave.PriorMonths = contract.PriorExperienceMonths;
        leave.EducationYears = EducationLevelYears(contract.Education);
        leave.FirstJob = contract.FirstJob;
        // Terms are taken on the end date, or on 2099-12-31 for an open-ended contract, which
        // gives the latest terms. The daily norm is taken on the end date or today.
        const TEmploymentTerms terms =
            TermsOn(contract, contract.EndDate != 0 ? contract.EndDate : EncodeDate(2099, 12, 31));
        leave.WorkTimeNumerator = terms.WorkTimeNumerator;
        leave.WorkTimeDenominator = terms.WorkTimeDenominator;
        leave.DailyNormMinutes = DailyNormMinutes(contract.Id, contract.EndDate != 0 ? contract.EndDate : Today());
        if (const TPayrollLeaveContractProc rule = LeaveContractRule()) rule(*this, contract, leave);
        result.push_back(leave);
    }
    return result;
}

// Takes the smallest year among items with a positive Year, absence days and adjustments. For
// example, items of 2022 and 2023, a day in 2021 and an adjustment of 2024 give 2021. With all
// three empty, it returns 9999.
int32_t TPayrollRepository::FirstDataYear(const std::vector<TPayrollItem>& AItems,
                                          const std::vector<TAbsenceDay>& ADays,
                                          const std::vector<TLeaveAdjustment>& AAdjustments) {
    int32_t result = 9999;
    for (const TPayrollItem& item : AItems)
        if (item.Year > 0) result = std::min(result, item.Year);
    for (const TAbsenceDay& day : ADays) result = std::min(result, YearOf(day.Date));
    for (const TLeaveAdjustment& adjustment : AAdjustments) result = std::min(result, adjustment.Year);
    return result;
}

// Checks every calendar year the absence touches: 2023-12-28 to 2024-01-03 checks both 2023 and
// 2024. Each year's balance comes from ADays as given, and the first limit exceeded for the
// absence's own kind throws.
void TPayrollRepository::CheckLeaveLimits(const TAbsence& AAbsence, const std::vector<TPayrollItem>& AItems,
                                          const std::vector<TAbsenceDay>& ADays) {
    if (!HasYearlyLimit(AAbsence.Kind)) return;
    for (int32_t year = YearOf(AAbsence.DateFrom); year <= YearOf(AAbsence.DateTo); ++year) {
        const TLeaveYear leave = LeaveYearOf(AAbsence.PersonId, year, AItems, ADays);
        // Only a negative remainder fails; using the whole entitlement exactly is allowed.
        if (IsAnnualLeaveAbsence(AAbsence.Kind) && leave.RemainingHours() < Money())
            throw EPayrollError(Format(
                "Urlop wypoczynkowy w %d r. przekracza wymiar: do wykorzystania %s godz. (wymiar %s, zaległy %s, "
                "korekty %s), wykorzystano by %s godz. Urlop zaległy sprzed programu wpisz jako korektę urlopu.",
                year, HoursText(leave.TotalHours()), HoursText(leave.EntitlementHours), HoursText(leave.CarryHours),
                HoursText(leave.AdjustHours), HoursText(leave.UsedHours)));
        // Limits are compared strictly: 4 on-demand days, 16 hours or 5 carer days still pass.
        if (AAbsence.Kind == akLeaveOnDemand && leave.OnDemandDays > 4)
            throw EPayrollError(Format("Urlop na żądanie w %d r.: najwyżej %d dni (art. 167² KP).", year, 4));
        if (AAbsence.Kind == akChildCare && leave.ChildCareHours > Money(16))
            throw EPayrollError(
                Format("Opieka nad dzieckiem (art. 188 KP) w %d r.: najwyżej 2 dni albo %d godz.", year, 16));
        if (AAbsence.Kind == akForceMajeure && leave.ForceMajeureHours > Money(16))
            throw EPayrollError(Format(
                "Zwolnienie z powodu siły wyższej (art. 148¹ KP) w %d r.: najwyżej 2 dni albo %d godz.", year, 16));
        if (AAbsence.Kind == akCarerLeave && leave.CarerDays > 5)
            throw EPayrollError(Format("Urlop opiekuńczy (art. 173¹ KP) w %d r.: najwyżej %d dni.", year, 5));
    }
}

// Reads the query's current row and does not advance it.
TLeaveAdjustment TPayrollRepository::ReadLeaveAdjustment(const TUniQuery& AQuery) {
    TLeaveAdjustment adjustment;
    adjustment.Id = IntField(AQuery, "id");
    adjustment.CompanyId = IntField(AQuery, "id_firma");
    adjustment.PersonId = IntField(AQuery, "id_umowa_wykonawca");
    adjustment.Year = IntField(AQuery, "rok");
    adjustment.Hours = MoneyField(AQuery, "godziny");
    adjustment.Description = TextField(AQuery, "opis");
    adjustment.CreatedBy = TextField(AQuery, "utworzyl");
    adjustment.CreatedAt = DateField(AQuery, "data_utworzenia");
    adjustment.PersonName = ReadPersonName(AQuery);
    return adjustment;
}

// The company filter always applies. A person or year of 0 drops that filter, so it returns every
// person or year. Results are sorted by year, surname, first name and id.
std::vector<TLeaveAdjustment> TPayrollRepository::GetLeaveAdjustments(int32_t ACompanyId, int32_t APersonId,
                                                                      int32_t AYear) {
    std::string sql = std::string(AdjustmentSelect) + "k.id_firma = :id_firma";
    std::vector<TParam> params = {Int("id_firma", ACompanyId)};
    if (APersonId != 0) {
        sql += " AND k.id_umowa_wykonawca = :id_osoby";
        params.push_back(Int("id_osoby", APersonId));
    }
    if (AYear != 0) {
        sql += " AND k.rok = :rok";
        params.push_back(Int("rok", AYear));
    }
    sql += " ORDER BY k.rok, w.nazwisko, w.imie, k.id";
    std::vector<TLeaveAdjustment> result;
    const auto query = StoreQuery::Open(Connection(), sql, params);
    for (; !query->Eof(); query->Next()) result.push_back(ReadLeaveAdjustment(*query));
    return result;
}

// An unknown person gives an empty list. Otherwise the person's own company is used, with year 0
// meaning all years.
std::vector<TLeaveAdjustment> TPayrollRepository::PersonLeaveAdjustments(int32_t APersonId) {
    TContractPerson person;
    if (!FPersons->FindPerson(APersonId, person)) return {};
    return GetLeaveAdjustments(person.CompanyId, APersonId, 0);
}

bool TPayrollRepository::FindLeaveAdjustment(int32_t AId, TLeaveAdjustment& AAdjustment) {
    const auto query = StoreQuery::Open(Connection(), std::string(AdjustmentSelect) + "k.id = :id", {Int("id", AId)});
    // With no row, the adjustment is reset to a default one and false is returned.
    AAdjustment = query->Eof() ? TLeaveAdjustment() : ReadLeaveAdjustment(*query);
    return !query->Eof();
}
