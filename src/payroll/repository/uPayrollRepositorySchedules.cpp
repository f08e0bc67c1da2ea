// The reading side of schedules, work records and the night start of TPayrollRepository.
#include <algorithm>

#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Date;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::TextField;
using StoreQuery::TParam;

namespace {

// The person's days of the range, by date; there is no company condition, the person decides. A day may be
// stored as a bare date, with a time of day or a "T", or by another program as a Julian day number, which
// on SQLite sorts before any text, and a time in a day's last half millisecond is the next day (the
// reader's rounding): the range is a day wider at each end, on SQLite the numbers are found in a range of
// their own, and InRange decides after reading. Both halves walk the person's index.
std::string PersonDaysSql(bool ASqlServer, std::string_view ASelect) {
    const std::string select(ASelect);
    if (ASqlServer)
        return select + " WHERE id_umowa_wykonawca = :id AND data >= :od AND data < :do ORDER BY data";
    return select + " WHERE id_umowa_wykonawca = :id AND data >= :od AND data < :do UNION ALL " + select +
           " WHERE id_umowa_wykonawca = :id AND data >= julianday(:od) AND data < julianday(:do)" +
           " ORDER BY data";
}

std::vector<TParam> PersonDayParams(int32_t APersonId, TDate AFrom, TDate ATo) {
    return {Int("id", APersonId), Date("od", AFrom - 1), Date("do", ATo + 1)};
}

bool InRange(TDate ADay, TDate AFrom, TDate ATo) {
    return ADay >= AFrom && ADay <= ATo;
}

// In the order of the days: on SQLite the numbers come before the texts, whatever their days.
template <class TDay>
void SortByDay(std::vector<TDay>& ADays) {
    std::stable_sort(ADays.begin(), ADays.end(),
                     [](const TDay& A, const TDay& B) { return A.Date < B.Date; });
}

template <class TDay>
void ReadPersonDay(const TUniQuery& AQuery, TDay& ADay) {
    ADay.Id = IntField(AQuery, "id");
    ADay.CompanyId = IntField(AQuery, "id_firma");
    ADay.PersonId = IntField(AQuery, "id_umowa_wykonawca");
    ADay.StartMinute = IntField(AQuery, "poczatek");
    ADay.Minutes = IntField(AQuery, "minuty");
    ADay.Notes = TextField(AQuery, "uwagi");
}

}  // namespace

bool TPayrollRepository::SettingsOn(const std::vector<TEmploymentContract>& AContracts, TDate ADate,
                                    TScheduleSettings& ASettings) {
    ASettings = TScheduleSettings::Default();
    bool found = false;
    // Newest first and every match overwrites: the earliest start (then the lowest id) wins.
    for (const TEmploymentContract& contract : AContracts) {
        if (!contract.ActiveOn(ADate)) continue;
        const TEmploymentTerms terms = TermsOn(contract, ADate);
        ASettings.System = contract.WorkTimeSystem;
        ASettings.PeriodMonths = contract.SettlementMonths;
        ASettings.WorkTimeNumerator = terms.WorkTimeNumerator;
        ASettings.WorkTimeDenominator = terms.WorkTimeDenominator;
        ASettings.LimitedNightWork = contract.LimitedNightWork;
        ASettings.NightStartMinute = NightStartMinute(contract.CompanyId);
        ASettings.DailyNormMinutes = DailyNormMinutes(contract.Id, ADate);
        found = true;
    }
    return found;
}

std::vector<TScheduleDay> TPayrollRepository::GetSchedule(int32_t APersonId, TDate AFrom, TDate ATo) {
    std::vector<TScheduleDay> days;
    const TDate from = DateOf(AFrom), to = DateOf(ATo);
    if (from == 0 || to == 0) return days;  // a bound of 0 matches nothing
    const auto query = StoreQuery::Open(
        Connection(),
        PersonDaysSql(
            IsSqlServer(),
            "SELECT id, id_firma, id_umowa_wykonawca, data, rodzaj, poczatek, minuty, uwagi, utworzyl, "
            "data_utworzenia, zmienil, data_modyfikacji FROM harmonogram_dzien"),
        PersonDayParams(APersonId, from, to));
    for (; !query->Eof(); query->Next()) {
        const TDate date = ReadDate(*query, "data");
        if (!InRange(date, from, to)) continue;
        TScheduleDay& day = days.emplace_back();
        ReadPersonDay(*query, day);
        ReadAuditColumns(*query, day);
        day.Date = date;
        day.Kind = ScheduleDayKindFromCode(IntField(*query, "rodzaj"));
    }
    SortByDay(days);
    return days;
}

std::vector<TWorkRecordDay> TPayrollRepository::GetWorkRecords(int32_t APersonId, TDate AFrom, TDate ATo) {
    std::vector<TWorkRecordDay> records;
    const TDate from = DateOf(AFrom), to = DateOf(ATo);
    if (from == 0 || to == 0) return records;  // a bound of 0 matches nothing
    const auto query = StoreQuery::Open(
        Connection(),
        PersonDaysSql(IsSqlServer(),
                      "SELECT id, id_firma, id_umowa_wykonawca, data, poczatek, minuty, uwagi, utworzyl, "
                      "data_utworzenia, zmienil, data_modyfikacji FROM ewidencja_dzien"),
        PersonDayParams(APersonId, from, to));
    for (; !query->Eof(); query->Next()) {
        const TDate date = ReadDate(*query, "data");
        if (!InRange(date, from, to)) continue;
        TWorkRecordDay& record = records.emplace_back();
        ReadPersonDay(*query, record);
        ReadAuditColumns(*query, record);
        record.Date = date;
    }
    SortByDay(records);
    return records;
}

std::vector<int32_t> TPayrollRepository::StoredDayIds(const char* ATable, int32_t APersonId, TDate AFrom,
                                                      TDate ATo) {
    std::vector<int32_t> ids;
    const auto query = StoreQuery::Open(
        Connection(), PersonDaysSql(IsSqlServer(), std::string("SELECT id, data FROM ") + ATable),
        PersonDayParams(APersonId, AFrom, ATo));
    for (; !query->Eof(); query->Next())
        if (InRange(ReadDate(*query, "data"), AFrom, ATo)) ids.push_back(IntField(*query, "id"));
    return ids;
}

int32_t TPayrollRepository::NightStartMinute(int32_t ACompanyId) {
    const auto query = StoreQuery::Open(
        Connection(), "SELECT pora_nocna_od FROM mervish_ustawienia WHERE id_firma = :id_firma",
        {Int("id_firma", ACompanyId)});
    return query->Eof() ? 1320 : IntField(*query, "pora_nocna_od");
}

bool TPayrollRepository::HasSchedule(int32_t APersonId, int32_t AYear, int32_t AMonth) {
    const TDate first = EncodeDate(AYear, AMonth, 1);
    return !GetSchedule(APersonId, first, EndOfTheMonth(first)).empty();
}

bool TPayrollRepository::ScheduleSettingsOn(int32_t APersonId, TDate ADate, TScheduleSettings& ASettings) {
    return SettingsOn(PersonContracts(APersonId), DateOf(ADate), ASettings);
}

TWorkTimeCard TPayrollRepository::WorkTimeCardWith(int32_t APersonId, int32_t AYear, int32_t AMonth,
                                                   const std::vector<TAbsenceDay>& AAbsenceDays) {
    const TDate first = EncodeDate(AYear, AMonth, 1);
    const std::vector<TEmploymentContract> contracts = PersonContracts(APersonId);
    TScheduleSettings settings = TScheduleSettings::Default();
    for (TDate day = EndOfTheMonth(first); day >= first; --day)
        if (SettingsOn(contracts, day, settings)) break;
    const TSettlementPeriod period = TSettlementPeriod::Containing(first, settings.PeriodMonths);

    // Gaps between the contracts that touch the period count as employment.
    TDate employedFrom = 0, employedTo = 0;
    for (const TEmploymentContract& contract : contracts) {
        const TDate end = contract.EndDate != 0 ? contract.EndDate : period.DateTo;
        if (contract.StartDate > period.DateTo || end < period.DateFrom) continue;
        if (employedFrom == 0 || contract.StartDate < employedFrom) employedFrom = contract.StartDate;
        if (employedTo == 0 || end > employedTo) employedTo = end;
    }
    std::vector<TAbsenceDay> absenceDays;
    for (const TAbsenceDay& day : AAbsenceDays)
        if (period.Contains(day.Date)) absenceDays.push_back(day);

    TBreastfeedingFunc breastfeeding;
    if (const TPayrollBreastfeedingProvider provider = BreastfeedingProvider())
        breastfeeding = provider(*this, APersonId, period.DateFrom, period.DateTo);
    TDutyMinutesFunc duty;
    if (const TPayrollDutyMinutesProvider provider = DutyMinutesProvider())
        duty = provider(*this, APersonId, period.DateFrom, period.DateTo);
    return BuildWorkTimeCard(settings, APersonId, AYear, AMonth,
                             GetSchedule(APersonId, period.DateFrom, period.DateTo),
                             GetWorkRecords(APersonId, period.DateFrom, period.DateTo), absenceDays,
                             employedFrom, employedTo, breastfeeding, duty);
}

TWorkTimeCard TPayrollRepository::WorkTimeCard(int32_t APersonId, int32_t AYear, int32_t AMonth) {
    return WorkTimeCardWith(APersonId, AYear, AMonth, AbsenceDays(APersonId));
}
