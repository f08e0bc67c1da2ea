// The reading side of schedules, work records and the night start of TPayrollRepository.
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Date;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::TextField;
using StoreQuery::TParam;

namespace {

// The person's days of the range; there is no company condition, the person decides. A bound of 0 goes as
// NULL and so matches nothing.
std::vector<TParam> PersonDayParams(int32_t APersonId, TDate AFrom, TDate ATo) {
    return {Int("id", APersonId), Date("od", DateOf(AFrom)), Date("do", DateOf(ATo))};
}

const char* const PersonDayRange =
    " WHERE id_umowa_wykonawca = :id AND data >= :od AND data <= :do ORDER BY data";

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

std::vector<TScheduleDay> TPayrollRepository::GetSchedule(int32_t APersonId, TDate AFrom, TDate ATo) {
    std::vector<TScheduleDay> days;
    const auto query = StoreQuery::Open(
        Connection(),
        std::string(
            "SELECT id, id_firma, id_umowa_wykonawca, data, rodzaj, poczatek, minuty, uwagi, utworzyl, "
            "data_utworzenia, zmienil, data_modyfikacji FROM harmonogram_dzien") +
            PersonDayRange,
        PersonDayParams(APersonId, AFrom, ATo));
    for (; !query->Eof(); query->Next()) {
        TScheduleDay& day = days.emplace_back();
        ReadPersonDay(*query, day);
        ReadAuditColumns(*query, day);
        day.Date = ReadDate(*query, "data");
        day.Kind = ScheduleDayKindFromCode(IntField(*query, "rodzaj"));
    }
    return days;
}

std::vector<TWorkRecordDay> TPayrollRepository::GetWorkRecords(int32_t APersonId, TDate AFrom, TDate ATo) {
    std::vector<TWorkRecordDay> records;
    const auto query = StoreQuery::Open(
        Connection(),
        std::string("SELECT id, id_firma, id_umowa_wykonawca, data, poczatek, minuty, uwagi, utworzyl, "
                    "data_utworzenia, zmienil, data_modyfikacji FROM ewidencja_dzien") +
            PersonDayRange,
        PersonDayParams(APersonId, AFrom, ATo));
    for (; !query->Eof(); query->Next()) {
        TWorkRecordDay& record = records.emplace_back();
        ReadPersonDay(*query, record);
        ReadAuditColumns(*query, record);
        record.Date = ReadDate(*query, "data");
    }
    return records;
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
