// Writing schedules, work records and the company's night start. Every check runs before the transaction;
// the write and the recalculation of the persons concerned share it under the approved-results guard.
#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Date;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::TextOrNull;

namespace {

// The day as it is stored: a whole day, trimmed notes, and times only on a working day.
TScheduleDay NormalizedScheduleDay(const TScheduleDay& ADay) {
    // Keeps only the date part. Non-working kinds lose their times, so SameWorkTime then compares
    // only the kind for such days.
    TScheduleDay day = ADay;
    day.Date = DateOf(day.Date);
    day.Notes = Trim(day.Notes);
    if (day.Kind != sdkWork) {
        day.StartMinute = 0;
        day.Minutes = 0;
    }
    return day;
}

// Whether two stored or new days of one date give the same working time; notes and audit do not count.
bool SameWorkTime(const TScheduleDay* A, const TScheduleDay* B) {
    // Two missing days are equal, but one missing day is a change. Adding or removing a day
    // therefore counts as changing the working time.
    if (!A || !B) return !A && !B;
    return A->Kind == B->Kind && A->StartMinute == B->StartMinute && A->Minutes == B->Minutes;
}

// Returns the first day whose date part equals ADate, or null. The search is linear, so checking a
// year of days is quadratic, at most about 367 squared comparisons.
template <class TDay>
const TDay* DayOn(const std::vector<TDay>& ADays, TDate ADate) {
    const auto found =
        std::find_if(ADays.begin(), ADays.end(), [&](const TDay& d) { return DateOf(d.Date) == ADate; });
    return found == ADays.end() ? nullptr : &*found;
}

}  // namespace

// Throws on the first approved item of the same year and month as ADate. Items that are not
// approved, or belong to other months, never block.
void TPayrollRepository::CheckWorkTimeChangeAllowed(const std::vector<TPayrollItem>& AItems, TDate ADate) {
    for (const TPayrollItem& item : AItems)
        if (item.PayrollStatus == prsApproved && item.Year == YearOf(ADate) && item.Month == MonthOf(ADate))
            throw EPayrollError(Format(
                "Zmiana czasu pracy w dniu %s zmienia wyliczenie zatwierdzonej listy płac %s - najpierw "
                "cofnij zatwierdzenie listy %s.",
                DateText(ADate), item.PayrollNumber, item.PayrollNumber));
}

// Refuses a person who is not found or who belongs to another company. Recalculation starts at the
// first day of AFrom's year, so a change in any month recalculates from that year's beginning.
void TPayrollRepository::ChangeWorkTime(int32_t ACompanyId, int32_t APersonId, TDate AFrom,
                                        const std::function<void()>& AProc) {
    TContractPerson person;
    if (!FPersons->FindPerson(APersonId, person) || person.CompanyId != ACompanyId)
        throw EPayrollError("Pracownik nie należy do firmy.");
    ChangeAndRecalculate({APersonId}, AProc, StartOfTheYear(AFrom));
}

// Replaces the whole stored range. A stored day in from..to that is absent from ADays is deleted,
// not kept.
void TPayrollRepository::SaveSchedule(int32_t ACompanyId, int32_t APersonId, TDate AFrom, TDate ATo,
                                      const std::vector<TScheduleDay>& ADays, const std::string& AUser) {
    const TDate from = DateOf(AFrom);
    const TDate to = DateOf(ATo);
    // A from of 0 is taken as no date given.
    if (from == 0 || from > to) throw EPayrollError("Podaj okres harmonogramu.");
    // A difference of exactly 366 still passes, so one save covers at most 367 days.
    if (to - from > 366) throw EPayrollError("Harmonogram zapisuje się najwyżej na rok.");

    std::vector<TScheduleDay> days;
    for (const TScheduleDay& given : ADays) {
        const TScheduleDay day = NormalizedScheduleDay(given);
        // Checked after normalising, so a time of day on the given date does not push it out of
        // the range.
        if (day.Date < from || day.Date > to)
            throw EPayrollError(
                Format("Dzień harmonogramu %s jest poza zapisywanym okresem.", DateText(day.Date)));
        if (DayOn(days, day.Date))
            throw EPayrollError(Format("Dzień %s jest w harmonogramie dwa razy.", DateText(day.Date)));
        // Only working days need times: Minutes 1 to 1440 and StartMinute 0 to 1439. A shift may
        // run past midnight, for example StartMinute 1320 with Minutes 480.
        if (day.Kind == sdkWork &&
            (day.Minutes < 1 || day.Minutes > 1440 || day.StartMinute < 0 || day.StartMinute > 1439))
            throw EPayrollError(
                Format("Dzień %s: podaj godzinę rozpoczęcia i czas pracy (do 24 godz.).", DateText(day.Date)));
        // Counted in UTF-16 units, not bytes. Polish letters then count as one each.
        if (Utf16Length(day.Notes) > 200)
            throw EPayrollError(Format("Dzień %s: uwagi - najwyżej 200 znaków.", DateText(day.Date)));
        days.push_back(day);
    }
    // All approval checks run before the transaction, one for each day of the range whose working
    // time differs. A change only to notes, or to an unchanged day, passes even when the month's
    // list is approved.
    const std::vector<TScheduleDay> stored = GetSchedule(APersonId, from, to);
    const std::vector<TPayrollItem> items = GetPersonItems(APersonId);
    for (TDate day = from; day <= to; ++day)
        if (!SameWorkTime(DayOn(stored, day), DayOn(days, day))) CheckWorkTimeChangeAllowed(items, day);

    // One stamp for every row of the save, so all inserted days share the same modification time.
    const TDateTime stamp = FClock();
    const std::string user = Trim(AUser);
    ChangeWorkTime(ACompanyId, APersonId, from, [&] {
        // Delete-then-insert in the same transaction as the recalculation. If any insert fails,
        // the old days stay.
        DeleteStoredDays("harmonogram_dzien", APersonId, from, to);
        for (const TScheduleDay& day : days) {
            // A day that already carries a creator and a creation time keeps them across the
            // rewrite. A new day gets the saving user and the stamp.
            const std::string createdBy = Trim(day.CreatedBy);
            StoreQuery::Exec(
                FConnection,
                "INSERT INTO harmonogram_dzien (id_firma, id_umowa_wykonawca, data, rodzaj, poczatek, "
                "minuty, "
                "uwagi, utworzyl, data_utworzenia, zmienil, data_modyfikacji) VALUES (:id_firma, :id_osoby, "
                ":data, :rodzaj, :poczatek, :minuty, :uwagi, :utworzyl, :data_utworzenia, :zmienil, "
                ":data_modyfikacji)",
                {Int("id_firma", ACompanyId), Int("id_osoby", APersonId), Date("data", day.Date),
                 Int("rodzaj", ScheduleDayKindCode(day.Kind)), Int("poczatek", day.StartMinute),
                 Int("minuty", day.Minutes), TextOrNull("uwagi", day.Notes),
                 TextOrNull("utworzyl", createdBy.empty() ? user : createdBy),
                 Date("data_utworzenia", day.CreatedAt != 0 ? day.CreatedAt : stamp),
                 TextOrNull("zmienil", user), Date("data_modyfikacji", stamp)});
        }
    });
}

// Works on a copy. ARecord is overwritten only after the transaction returns, so a failed save
// leaves the caller's record as it was.
void TPayrollRepository::SaveWorkRecord(TWorkRecordDay& ARecord, const std::string& AUser) {
    TWorkRecordDay record = ARecord;
    record.Date = DateOf(record.Date);
    record.Notes = Trim(record.Notes);
    // Breastfeeding minutes are not a column of ewidencja_dzien, so they are cleared rather than
    // kept from the caller.
    record.BreastfeedingMinutes = 0;
    if (record.Date == 0) throw EPayrollError("Podaj dzień ewidencji czasu pracy.");
    // Unlike a schedule day, 0 minutes is allowed and stands for a day without work. The time
    // limits are the same.
    if (record.Minutes < 0 || record.Minutes > 1440 || record.StartMinute < 0 || record.StartMinute > 1439)
        throw EPayrollError("Podaj godzinę rozpoczęcia i czas pracy (0 - bez pracy, najwyżej 24 godz.).");
    if (Utf16Length(record.Notes) > 200) throw EPayrollError("Uwagi - najwyżej 200 znaków.");
    CheckWorkTimeChangeAllowed(GetPersonItems(record.PersonId), record.Date);

    const TDateTime stamp = FClock();
    // The row is replaced, so the creator and creation time restart with each save.
    record.CreatedBy = record.ModifiedBy = Trim(AUser);
    record.CreatedAt = record.ModifiedAt = stamp;
    ChangeWorkTime(record.CompanyId, record.PersonId, record.Date, [&] {
        DeleteStoredDays("ewidencja_dzien", record.PersonId, record.Date, record.Date);
        record.Id = InsertAndGetId(
            std::string(
                "INSERT INTO ewidencja_dzien (id_firma, id_umowa_wykonawca, data, poczatek, minuty, uwagi, "
                "utworzyl, data_utworzenia, zmienil, data_modyfikacji)") +
                std::string(InsertIdClause()) +
                " VALUES (:id_firma, :id_osoby, :data, :poczatek, :minuty, :uwagi, :utworzyl, "
                ":data_utworzenia, "
                ":zmienil, :data_modyfikacji)",
            {Int("id_firma", record.CompanyId), Int("id_osoby", record.PersonId), Date("data", record.Date),
             Int("poczatek", record.StartMinute), Int("minuty", record.Minutes),
             TextOrNull("uwagi", record.Notes), TextOrNull("utworzyl", record.CreatedBy),
             Date("data_utworzenia", stamp), TextOrNull("zmienil", record.ModifiedBy),
             Date("data_modyfikacji", stamp)});
        // Read back inside the transaction, so that no error can follow a committed write.
        const std::vector<TWorkRecordDay> stored = GetWorkRecords(record.PersonId, record.Date, record.Date);
        // If the read-back finds nothing, the record keeps the inserted values and the new Id.
        if (!stored.empty()) record = stored.front();
    });
    ARecord = record;
}

// Deleting a day that has no record returns before any approval check or recalculation. The
// company is taken from the stored row.
void TPayrollRepository::DeleteWorkRecord(int32_t APersonId, TDate ADate) {
    const TDate day = DateOf(ADate);
    const std::vector<TWorkRecordDay> stored = GetWorkRecords(APersonId, day, day);
    if (stored.empty()) return;
    CheckWorkTimeChangeAllowed(GetPersonItems(APersonId), day);
    ChangeWorkTime(stored.front().CompanyId, APersonId, day,
                   [&] { DeleteStoredDays("ewidencja_dzien", APersonId, day, day); });
}

void TPayrollRepository::DeleteStoredDays(const char* ATable, int32_t APersonId, TDate AFrom, TDate ATo) {
    // The rows the reads give for these days, whatever form each day is stored in: the reader's day decides
    // what goes, as it decides what a read finds.
    for (const int32_t id : StoredDayIds(ATable, APersonId, AFrom, ATo))
        StoreQuery::Exec(FConnection, std::string("DELETE FROM ") + ATable + " WHERE id = :id",
                         {Int("id", id)});
}

// Accepts 1260 to 1380 minutes, that is 21:00 to 23:00. For example, 1320 is 22:00, which is also
// what NightStartMinute returns when no row exists.
void TPayrollRepository::SaveNightStartMinute(int32_t ACompanyId, int32_t AMinute) {
    if (AMinute < 1260 || AMinute > 1380)
        throw EPayrollError(
            "Pora nocna to 8 godzin między 21:00 a 7:00 - początek od 21:00 do 23:00 (art. 151⁷ § 1 KP).");
    // An unchanged value writes nothing and recalculates no one.
    if (AMinute == NightStartMinute(ACompanyId)) return;
    // Collects every person with schedule rows in the company, whatever their dates, before the
    // transaction starts.
    std::vector<int32_t> persons;
    for (const auto query = StoreQuery::Open(
             FConnection,
             "SELECT DISTINCT id_umowa_wykonawca FROM harmonogram_dzien WHERE id_firma = :id_firma",
             {Int("id_firma", ACompanyId)});
         !query->Eof(); query->Next())
        persons.push_back(IntField(*query, "id_umowa_wykonawca"));
    // Delete then insert keeps at most one settings row per company.
    ChangeAndRecalculate(persons, [&] {
        StoreQuery::Exec(FConnection, "DELETE FROM mervish_ustawienia WHERE id_firma = :id_firma",
                         {Int("id_firma", ACompanyId)});
        StoreQuery::Exec(FConnection,
                         "INSERT INTO mervish_ustawienia (id_firma, pora_nocna_od) VALUES (:id_firma, :pora)",
                         {Int("id_firma", ACompanyId), Int("pora", AMinute)});
    });
}
