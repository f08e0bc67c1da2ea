/*
 * Implements ILeavePayroll for the leave tests. Persons, contracts, changes, schedule days and
 * leave years live in public containers that each test fills. Absences go to the table nieobecnosc
 * through the connection passed in, so they belong to whatever transaction that connection has
 * open. The reads filter the containers by company, person or day. GetAbsences builds its SQL with
 * a window one day wider at the start, then filters the rows again in C++. SaveAbsence and
 * DeleteAbsence run their statement first and throw EPayrollError afterwards when
 * RefusalAfterWrite is non-empty, so only the caller's rollback undoes the write.
 */
#pragma once
// The payroll seam for the leave tests: persons, contracts, changes and schedule days held in memory;
// absences kept in the stand-in table nieobecnosc on the leave repositories' own connection, so they
// commit and roll back with the caller's transaction. A write can be told to refuse after it has written,
// as the payroll repository does when its recalculation fails.
#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/uStoreQuery.h"
#include "leave/uLeavePayroll.h"
#include "payroll/model/uPayroll.h"

class TLeavePayrollFake : public ILeavePayroll {
public:
    // The connection is not owned and must outlive this object; every absence read and write goes
    // through it.
    explicit TLeavePayrollFake(TUniConnection* AConnection) : FConnection(AConnection) {}

    // The stand-in table's statement, for the stand-in payroll schema module.
    static std::string AbsenceTableSql() {
        // Its columns are the ones SaveAbsence inserts and GetAbsences selects, and the ids come
        // from AUTOINCREMENT.
        return "CREATE TABLE nieobecnosc (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, id_firma INTEGER "
               "NOT "
               "NULL, id_umowa_wykonawca INTEGER NOT NULL, rodzaj SMALLINT NOT NULL, data_od TIMESTAMP NOT "
               "NULL, "
               "data_do TIMESTAMP NOT NULL, autor VARCHAR(100))";
    }

    TUniConnection* Connection() override { return FConnection; }
    bool FindPerson(int32_t id, TContractPerson& person) override {
        const auto found = Persons.find(id);
        // A miss resets person to a default, so the caller never keeps data from an earlier
        // lookup.
        person = found == Persons.end() ? TContractPerson() : found->second;
        return found != Persons.end();
    }
    std::vector<TEmploymentContract> GetContracts(int32_t companyId, int32_t personId) override {
        std::vector<TEmploymentContract> result;
        // A personId of 0 returns every contract of the company.
        for (const TEmploymentContract& c : Contracts)
            if (c.CompanyId == companyId && (personId == 0 || c.PersonId == personId)) result.push_back(c);
        return result;
    }
    std::vector<TEmploymentChange> GetChanges(int32_t contractId) override {
        std::vector<TEmploymentChange> result;
        for (const TEmploymentChange& c : Changes)
            if (c.ContractId == contractId) result.push_back(c);
        return result;
    }
    std::vector<TScheduleDay> GetSchedule(int32_t personId, TDateTime from, TDateTime to) override {
        std::vector<TScheduleDay> result;
        // Only the day parts are compared and both ends are included, so a from of 2025-07-14
        // 10:00 still takes the day 14 July.
        for (const TScheduleDay& d : Schedule)
            if (d.PersonId == personId && d.Date >= DateOf(from) && d.Date <= DateOf(to)) result.push_back(d);
        return result;
    }
    std::vector<TAbsence> GetAbsences(int32_t companyId, int32_t personId, TDateTime from,
                                      TDateTime to) override {
        // Counts every call; tests read it through the public field.
        ++AbsenceReads;
        // The window in the statement as the payroll repository has it; the test below still decides.
        std::string sql =
            "SELECT id, id_firma, id_umowa_wykonawca, rodzaj, data_od, data_do FROM nieobecnosc WHERE " +
            std::string(personId != 0 ? "+id_firma = :f" : "id_firma = :f");
        std::vector<StoreQuery::TParam> params{StoreQuery::Int("f", companyId)};
        if (personId != 0) {
            sql += " AND id_umowa_wykonawca = :p";
            params.push_back(StoreQuery::Int("p", personId));
        }
        // The start of the window is one day early: a from of 14 July binds 13 July for the
        // data_do test, and the day checks in the loop then drop rows that end before 14 July.
        if (from != 0) {
            sql += " AND " + StoreQuery::DateOnOrAfterSql(false, "data_do", "od");
            params.push_back(StoreQuery::Date("od", DateOf(from) - 1));
        }
        if (to != 0) {
            // data_od is compared with the day after to, so any start on the to day is kept,
            // whatever its time.
            sql += " AND data_od < :do";
            params.push_back(StoreQuery::Date("do", DateOf(to) + 1));
        }
        auto query = StoreQuery::Open(FConnection, sql + " ORDER BY id", params);
        std::vector<TAbsence> result;
        for (; !query->Eof(); query->Next()) {
            TAbsence a = TAbsence::Make(
                StoreQuery::IntField(*query, "id_firma"), StoreQuery::IntField(*query, "id_umowa_wykonawca"),
                AbsenceKindFromCode(StoreQuery::IntField(*query, "rodzaj")),
                StoreQuery::DateField(*query, "data_od"), StoreQuery::DateField(*query, "data_do"));
            a.Id = StoreQuery::IntField(*query, "id");
            // The company, person and day checks repeat the filter in C++, so the result does not
            // depend on how the statement compares dates.
            if (a.CompanyId != companyId || (personId != 0 && a.PersonId != personId)) continue;
            if ((from != 0 && DateOf(a.DateTo) < DateOf(from)) ||
                (to != 0 && DateOf(a.DateFrom) > DateOf(to)))
                continue;
            result.push_back(a);
        }
        return result;
    }
    void SaveAbsence(TAbsence& absence, std::string_view user) override {
        // Id is set before RefuseIfAsked can throw, so after a refusal the absence still holds the
        // id of a row that only the caller's rollback removes.
        absence.Id = StoreQuery::InsertReturningId(
            FConnection, false,
            "INSERT INTO nieobecnosc (id_firma, id_umowa_wykonawca, rodzaj, data_od, data_do, autor) VALUES "
            "(:id_firma, :id_osoby, :rodzaj, :data_od, :data_do, :autor)",
            {StoreQuery::Int("id_firma", absence.CompanyId), StoreQuery::Int("id_osoby", absence.PersonId),
             StoreQuery::Int("rodzaj", AbsenceKindCode(absence.Kind)),
             StoreQuery::Date("data_od", absence.DateFrom), StoreQuery::Date("data_do", absence.DateTo),
             StoreQuery::TextOrNull("autor", user)});
        RefuseIfAsked();
    }
    // Deletes first and may refuse afterwards, in the same way as SaveAbsence.
    void DeleteAbsence(int32_t id) override {
        StoreQuery::Exec(FConnection, "DELETE FROM nieobecnosc WHERE id = :id", {StoreQuery::Int("id", id)});
        RefuseIfAsked();
    }
    // The year as set in LeaveYears, else a zeroed record of the year.
    TLeaveYear LeaveYear(int32_t personId, int32_t year) override {
        const auto found = LeaveYears.find({personId, year});
        if (found != LeaveYears.end()) return found->second;
        TLeaveYear empty;
        empty.Year = year;
        return empty;
    }
    TContractPersons GetEmployees(int32_t companyId, bool includeInactive) override {
        TContractPersons result;
        for (const auto& [id, person] : Persons)
            if (person.CompanyId == companyId && (includeInactive || person.Active)) result.push_back(person);
        // Sorted by last name, then first name, then id; inactive persons are left out unless
        // includeInactive is set.
        std::stable_sort(
            result.begin(), result.end(), [](const TContractPerson& a, const TContractPerson& b) {
                return std::tie(a.LastName, a.FirstName, a.Id) < std::tie(b.LastName, b.FirstName, b.Id);
            });
        return result;
    }

    std::map<int32_t, TContractPerson> Persons;
    std::vector<TEmploymentContract> Contracts;
    std::vector<TEmploymentChange> Changes;
    std::vector<TScheduleDay> Schedule;
    std::map<std::pair<int32_t, int32_t>, TLeaveYear> LeaveYears;  // by person and year
    std::string RefusalAfterWrite;  // not empty: the next writes raise EPayrollError with it after writing
    // Incremented by GetAbsences.
    int AbsenceReads = 0;

private:
    // Throws only after the statement has run, so the caller faces a written row and a failure at
    // the same time.
    void RefuseIfAsked() {
        if (!RefusalAfterWrite.empty()) throw EPayrollError(RefusalAfterWrite);
    }

    TUniConnection* FConnection;
};
