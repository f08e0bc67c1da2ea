/*
 * TLeaveRequestsDb builds its members in declaration order: Db (after the global registration),
 * then the base migration, Now, Clock, Approvers, Repository and Company. Clock captures this and
 * reads Now on every call, so a test moves time by assigning Now. Approvers must exist before
 * Repository, which takes its resolver.
 */
#pragma once
// The leave-request repository over a TLeaveDb with a real approver resolver and a fixed clock, its inner
// operations in reach, and helpers that seed request and history rows with SQL. The repository migrates
// through the process-wide registry, so the same stand-in modules are registered there once.
#include <mutex>
#include <string>

#include "leave/LeaveTestDb.h"
#include "leave/uLeaveApproverRepository.h"
#include "leave/uLeaveRequestRepository.h"
#include "leave/uLeaveRights.h"

namespace LeaveTest {

// Adds no behaviour; the using-declarations expose protected members and inherit the constructors
// so tests can call the inner steps directly.
class TOpenRequestRepository : public TLeaveRequestRepository {
public:
    using TLeaveRequestRepository::AddEvent;
    using TLeaveRequestRepository::AuthorName;
    using TLeaveRequestRepository::CanSubmitFor;
    using TLeaveRequestRepository::CanView;
    using TLeaveRequestRepository::CanViewPerson;
    using TLeaveRequestRepository::ConflictMessage;
    using TLeaveRequestRepository::Exec;
    using TLeaveRequestRepository::FillWorkDays;
    using TLeaveRequestRepository::FindRequest;
    using TLeaveRequestRepository::HoursParam;
    using TLeaveRequestRepository::InsertedId;
    using TLeaveRequestRepository::IsOwnPerson;
    using TLeaveRequestRepository::LoadRequest;
    using TLeaveRequestRepository::PendingLeaves;
    using TLeaveRequestRepository::QueryRequests;
    using TLeaveRequestRepository::RequireSubmitFor;
    using TLeaveRequestRepository::SeesAllRequests;
    using TLeaveRequestRepository::TLeaveRequestRepository;
    using TLeaveRequestRepository::UpdateState;
    using TLeaveRequestRepository::UserNameOf;
};

// The registry lives for the whole process while each test builds a new fixture, so call_once
// keeps the modules from being registered again.
inline void RegisterGlobalLeaveModulesOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        TDbMigrator& global = TDbMigrator::Global();
        RegisterCompanyMigrations(global);
        RegisterUserMigrations(global);
        RegisterStandInPayrollModules(global);
        RegisterLeaveRequestModule(global);
    });
}

// Copies the function name into an owned string, so a temporary view may be passed.
inline TFunctionPermission Right(std::string_view AFunction, TUserPermissions APermissions) {
    return {std::string(AFunction), APermissions};
}

// A request row to seed; the number follows the sequence.
struct TSeedRequest {
    int32_t PersonId = 0;
    // A To of 0 seeds a one-day request ending on From.
    TDate From = 0;
    TDate To = 0;
    TLeaveRequestState State = lrsSubmitted;
    TAbsenceKind Kind = akLeave;
    TLeaveRequestKind RequestKind = lrkLeave;
    // Zero ids here are stored as NULL, not 0.
    int32_t CancelledId = 0;
    int32_t DecidedBy = 0;
    int32_t AbsenceId = 0;
};

class TLeaveRequestsDb {
public:
    // Without ALeaveTables every module but the leave one is migrated.
    explicit TLeaveRequestsDb(bool ALeaveTables = true)
        : Db((RegisterGlobalLeaveModulesOnce(), ALeaveTables)), FBaseReady(MigrateBase(ALeaveTables)) {}

    // The result of FindById is ignored; an unknown id gives back the default user unless the
    // lookup filled it.
    TUser User(int32_t AId) {
        TUser user;
        Db.Users.FindById(AId, user);
        return user;
    }
    // A user linked to a new person of the company, with the employee's own-requests rights.
    int32_t Employee(const std::string& ALogin, const std::string& ALastName, int32_t& APersonId) {
        APersonId = Db.AddPerson(Company, ALastName, "Jan");
        const int32_t user = Db.AddUser(ALogin, ALastName + " Jan", true, false,
                                        {Right(LeaveOwnRequestsFunction, {upView, upAdd, upPrint})});
        Db.Link(Company, APersonId, user);
        return user;
    }
    // The sequence counts every row of the table regardless of company or year. The year comes
    // from From. Each row is stored with version 1 and a filing time of 1 June 2025 09:00.
    int32_t AddRequest(const TSeedRequest& ARequest, int32_t ACompanyId = 0) {
        const int32_t company = ACompanyId ? ACompanyId : Company;
        const int32_t year = YearOf(ARequest.From);
        const int32_t sequence = static_cast<int32_t>(Db.Scalar("SELECT COUNT(*) FROM mervish_wniosek")) + 1;
        return StoreQuery::InsertReturningId(
            &Db.Connection, false,
            "INSERT INTO mervish_wniosek (id_firma, numer, rok, numer_w_roku, id_umowa_wykonawca, "
            "rodzaj_nieobecnosci, data_od, data_do, rodzaj_wniosku, id_mervish_wniosek_anulowany, stan, "
            "data_zlozenia, id_uzytkownik_decyzja, id_nieobecnosc, wersja) VALUES (:f, :n, :r, :s, :p, :k, "
            ":od, :do, :rw, :an, :st, :zl, :dec, :nb, 1)",
            {StoreQuery::Int("f", company), StoreQuery::Text("n", FormatLeaveRequestNumber(sequence, year)),
             StoreQuery::Int("r", year), StoreQuery::Int("s", sequence),
             StoreQuery::Int("p", ARequest.PersonId), StoreQuery::Int("k", AbsenceKindCode(ARequest.Kind)),
             StoreQuery::Date("od", ARequest.From),
             StoreQuery::Date("do", ARequest.To ? ARequest.To : ARequest.From),
             StoreQuery::Int("rw", LeaveRequestKindCode(ARequest.RequestKind)),
             StoreQuery::IntOrNull("an", ARequest.CancelledId),
             StoreQuery::Int("st", LeaveRequestStateCode(ARequest.State)),
             StoreQuery::Date("zl", EncodeDateTime(2025, 6, 1, 9, 0, 0, 0)),
             StoreQuery::IntOrNull("dec", ARequest.DecidedBy),
             StoreQuery::IntOrNull("nb", ARequest.AbsenceId)});
    }

    TLeaveDb Db;

private:
    // With ALeaveTables set nothing happens here. Otherwise each named module is migrated, and a
    // failure is reported through ADD_FAILURE without stopping the build of the fixture.
    bool MigrateBase(bool ALeaveTables) {
        std::string error;
        if (!ALeaveTables)
            for (const char* module : {"Firmy", "Umowy", "Place", "Uzytkownicy"})
                if (!Db.Migrator.MigrateModule(&Db.Connection, module, error)) ADD_FAILURE() << error;
        return true;
    }
    bool FBaseReady;

public:
    // The clock starts at 1 July 2025 10:00.
    TDateTime Now = EncodeDateTime(2025, 7, 1, 10, 0, 0, 0);
    TClock Clock = [this] { return Now; };
    TLeaveApproverRepository Approvers{Db.Payroll, &Db.Users, Clock};
    TOpenRequestRepository Repository{Db.Payroll, Approvers.Resolver(), Clock};
    // Added last, after the repositories exist.
    int32_t Company = Db.AddCompany("Firma");
};

}  // namespace LeaveTest
